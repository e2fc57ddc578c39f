/*
 * Builds a tabbed settings dialog, fills it from three separate stores and writes all three back
 * on OK. The constructor creates the widgets first, because the read methods put their values
 * straight into them. OK is connected twice: QDialog::accept runs first, then
 * on_buttonBox_accepted, found by its name, does the writing. Cancel reaches reject alone, so
 * edits are dropped with the dialog. Stored autosave intervals pass through one function that
 * brings them into the allowed range.
 */
#include "vloptions.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"
#include "meeting/remoter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ui::VLOptions is no QObject and has no tr of its own. This one looks texts up under the context
// "VLOptions".
QString tr(const char *text)
{
    return QCoreApplication::translate("VLOptions", text);
}

// The caller owns the result. Both callers hold it in a unique_ptr, and its destruction at the end
// of the method writes pending changes out.
QSettings *optionsSettings()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
}

} // namespace

// Turns whatever the file holds into 1 to 30 minutes: nothing stored gives 10, "abc" gives 1, "-2"
// gives 1, "7.9" gives 7 and "99999999999" gives 30.
int autoSaveIntervalFrom(const QVariant &stored)
{
    // An invalid QVariant means that the key is absent, since readOptions asks for it without a
    // default.
    if (!stored.isValid())
        return kAutoSaveIntervalDefault;
    bool ok = false;
    // As a double, so that a huge number is not taken for no number; what is
    // no number counts as 0, as the dialog's field has always shown it.
    const double minutes = stored.toString().trimmed().toDouble(&ok);
    // The text "nan" parses successfully and compares false with everything, so without its own
    // test it would pass both limits and reach the int cast, where the result is undefined.
    if (!ok || std::isnan(minutes) || minutes < kAutoSaveIntervalMin)
        return kAutoSaveIntervalMin;
    if (minutes > kAutoSaveIntervalMax)
        return kAutoSaveIntervalMax;
    // The value lies between 1 and 30 here, so the cast cannot overflow; it drops the fraction.
    return int(minutes);
}

// Creates the widgets under the dialog, which deletes them. The pointers in the form only refer to
// them and must not be deleted separately.
void Ui::VLOptions::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("VLOptions"));
    dialog->resize(434, 359);
    dialog->setWindowTitle(tr("Options"));
    auto *outer = new QVBoxLayout(dialog);
    tabWidget = new QTabWidget(dialog);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    outer->addWidget(tabWidget);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonBox = new QDialogButtonBox(dialog);
    // This name is half of the slot name on_buttonBox_accepted. If the two stop matching, OK still
    // closes the dialog but nothing is saved.
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttonRow->addWidget(buttonBox);
    outer->addLayout(buttonRow);

    // Preferences.
    preferences_Tab = new QWidget;
    preferences_Tab->setObjectName(QStringLiteral("preferences_Tab"));
    auto *prefLayout = new QVBoxLayout(preferences_Tab);
    auto *saving = new QGroupBox(tr("File Saving"), preferences_Tab);
    auto *savingRow = new QHBoxLayout(saving);
    autoSaveOption = new QCheckBox(tr("Save recovery file every:"), saving);
    autoSaveOption->setObjectName(QStringLiteral("autoSaveOption"));
    autoSaveInterval = new QSpinBox(saving);
    autoSaveInterval->setObjectName(QStringLiteral("autoSaveInterval"));
    autoSaveInterval->setRange(kAutoSaveIntervalMin, kAutoSaveIntervalMax);
    // Holds just until readOptions sets the stored interval.
    autoSaveInterval->setValue(10);
    savingRow->addWidget(autoSaveOption);
    savingRow->addWidget(autoSaveInterval);
    savingRow->addWidget(new QLabel(tr("minutes"), saving));
    prefLayout->addWidget(saving);
    auto *features = new QGroupBox(tr("Features"), preferences_Tab);
    auto *featureRows = new QVBoxLayout(features);
    autogroupOption = new QCheckBox(tr("Autogroup pen and highlighter strokes"), features);
    autogroupOption->setObjectName(QStringLiteral("autogroupOption"));
    smoothDrawingOption = new QCheckBox(tr("Smooth drawing"), features);
    smoothDrawingOption->setObjectName(QStringLiteral("smoothDrawingOption"));
    monitorSizeOption = new QCheckBox(tr("Always use monitor size for page size"), features);
    monitorSizeOption->setObjectName(QStringLiteral("monitorSizeOption"));
    featureRows->addWidget(autogroupOption);
    featureRows->addWidget(smoothDrawingOption);
    featureRows->addWidget(monitorSizeOption);
    prefLayout->addWidget(features);
    prefLayout->addStretch();
    // The page was made without a parent. Adding it puts it under the tab widget, which makes its
    // children part of the dialog, both for deletion and for the search by name below.
    tabWidget->addTab(preferences_Tab, tr("Preferences"));

    // Meeting server.
    server_Tab = new QWidget;
    server_Tab->setObjectName(QStringLiteral("server_Tab"));
    auto *grid = new QGridLayout(server_Tab);
    // Adds one label and its field as a grid row and returns the field, so that the caller can
    // keep it in the form.
    auto addRow = [&](int row, const char *label, const char *name, bool buddy) {
        auto *edit = new QLineEdit(server_Tab);
        edit->setObjectName(QLatin1String(name));
        auto *text = new QLabel(tr(label), server_Tab);
        if (buddy)
            text->setBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    loginEdit = addRow(0, "Login Name", "loginEdit", true);
    passwordEdit = addRow(1, "Password", "passwordEdit", true);
    passwordEdit->setEchoMode(QLineEdit::Password);
    serverEdit = addRow(2, "Server", "serverEdit", true);
    portEdit = addRow(3, "Port", "portEdit", true);
    urlEdit = addRow(4, "Url", "urlEdit", false);
    httpsOption = new QCheckBox(tr("Use https"), server_Tab);
    httpsOption->setObjectName(QStringLiteral("httpsOption"));
    grid->addWidget(httpsOption, 5, 0, 1, 2);
    // The empty row below the last widget takes the spare height, which keeps the fields together
    // at the top.
    grid->setRowStretch(6, 1);
    tabWidget->addTab(server_Tab, tr("Orvix Server"));

    // Software updates.
    updates_Tab = new QWidget;
    updates_Tab->setObjectName(QStringLiteral("updates_Tab"));
    auto *updLayout = new QVBoxLayout(updates_Tab);
    auto *status = new QGroupBox(tr("Current Status"), updates_Tab);
    auto *statusLayout = new QVBoxLayout(status);
    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel(tr("You are currently using version:"), status));
    buildVersionLabel = new QLabel(status);
    buildVersionLabel->setObjectName(QStringLiteral("buildVersionLabel"));
    versionRow->addWidget(buildVersionLabel);
    statusLayout->addLayout(versionRow);
    checkForUpdates = new QCheckBox(tr("Check for updates when application starts"), status);
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    statusLayout->addWidget(checkForUpdates);
    updLayout->addWidget(status);
    updLayout->addStretch();
    tabWidget->addTab(updates_Tab, tr("Software Updates"));

    tabWidget->setCurrentIndex(0);
    // Comes after the pages were added, because setTabOrder needs both widgets to be in the same
    // window.
    QWidget::setTabOrder(tabWidget, autoSaveOption);
    QWidget::setTabOrder(autoSaveOption, autoSaveInterval);
    QWidget::setTabOrder(autoSaveInterval, autogroupOption);
    QWidget::setTabOrder(autogroupOption, smoothDrawingOption);
    QWidget::setTabOrder(smoothDrawingOption, monitorSizeOption);
    QWidget::setTabOrder(monitorSizeOption, buttonBox);

    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Has to stay at the end: it searches the children that exist now. Coming after the accept
    // connection also fixes the order on OK, first accept and then the slot that saves. An exec
    // call still returns after the saving, since both run within the same signal.
    QMetaObject::connectSlotsByName(dialog);
}

// setupUi must come before the three reads, because until then the form's pointers are null.
VLOptions::VLOptions(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::VLOptions>())
{
    ui->setupUi(this);
    ui->buildVersionLabel->setText(platformVersionText());
    readOptions();
    readUserData();
    readServerData();
}

VLOptions::~VLOptions() = default;

// Works in one direction: true does not bring back a tab that was removed earlier.
void VLOptions::showTabServer(bool show)
{
    if (show)
        return;
    // Looks the page up instead of assuming its position. A second call gets -1 and changes
    // nothing.
    const int index = ui->tabWidget->indexOf(ui->server_Tab);
    // removeTab takes the page out without deleting it, so the server fields stay valid for
    // writeServerData.
    if (index >= 0)
        ui->tabWidget->removeTab(index);
}

// The second argument of value is what a missing key shows. Smooth drawing is the one box that
// starts ticked.
void VLOptions::readOptions()
{
    std::unique_ptr<QSettings> settings(optionsSettings());
    settings->beginGroup(QStringLiteral("Options"));
    ui->autoSaveOption->setChecked(settings->value(QStringLiteral("AutoSave"), false).toBool());
    // The spin box clamps a stored interval into its range.
    ui->autoSaveInterval->setValue(autoSaveIntervalFrom(settings->value(QStringLiteral("AutoSaveInterval"))));
    ui->autogroupOption->setChecked(settings->value(QStringLiteral("AutoGroup"), false).toBool());
    ui->smoothDrawingOption->setChecked(settings->value(QStringLiteral("SmoothDrawing"), true).toBool());
    ui->monitorSizeOption->setChecked(settings->value(QStringLiteral("UseMonitorPageSize"), false).toBool());
    ui->checkForUpdates->setChecked(settings->value(QStringLiteral("CheckForUpdates"), false).toBool());
    settings->endGroup();
}

// Uses the same group and keys as readOptions, and the two must stay in step. The interval is
// stored even while autosave is off, so the chosen number is still there when it is turned on
// again.
void VLOptions::writeOptions()
{
    std::unique_ptr<QSettings> settings(optionsSettings());
    settings->beginGroup(QStringLiteral("Options"));
    settings->setValue(QStringLiteral("AutoSave"), ui->autoSaveOption->isChecked());
    settings->setValue(QStringLiteral("AutoSaveInterval"), ui->autoSaveInterval->value());
    settings->setValue(QStringLiteral("AutoGroup"), ui->autogroupOption->isChecked());
    settings->setValue(QStringLiteral("SmoothDrawing"), ui->smoothDrawingOption->isChecked());
    settings->setValue(QStringLiteral("UseMonitorPageSize"), ui->monitorSizeOption->isChecked());
    settings->setValue(QStringLiteral("CheckForUpdates"), ui->checkForUpdates->isChecked());
    settings->endGroup();
}

void VLOptions::readUserData()
{
    PasswordCookie cookie;
    cookie.parseConfiguration(userSettingsFileName);
    ui->loginEdit->setText(cookie.user);
    ui->passwordEdit->setText(cookie.password);
}

// Login and password are stored as a pair or not at all. A new login typed with an empty password
// changes nothing, and clearing both fields does not remove the stored pair.
void VLOptions::writeUserData()
{
    // A cleared field keeps the sign-in stored before.
    if (ui->loginEdit->text().isEmpty() || ui->passwordEdit->text().isEmpty())
        return;
    PasswordCookie().postCredentials(userSettingsFileName, ui->loginEdit->text(), ui->passwordEdit->text());
}

void VLOptions::readServerData()
{
    // The same defaults as the meeting client's.
    const HttpConfiguration configuration = Remoter::serverConfiguration();
    ui->serverEdit->setText(configuration.server);
    ui->portEdit->setText(QString::number(configuration.port));
    ui->urlEdit->setText(configuration.url);
    // The comparison is exact and case matters: another spelling leaves the box unticked, and OK
    // then stores http.
    ui->httpsOption->setChecked(configuration.protocol == QLatin1String("https"));
}

void VLOptions::writeServerData()
{
    const QString protocol = ui->httpsOption->isChecked() ? QStringLiteral("https") : QStringLiteral("http");
    HttpConfiguration::postConfiguration(serverSettingsFileName, ui->serverEdit->text(), ui->portEdit->text(),
                                         protocol, ui->urlEdit->text());
}

void VLOptions::on_buttonBox_accepted()
{
    writeOptions();
    writeUserData();
    writeServerData();
    // Sent after the three writes, so a receiver that reads the stores again finds the new values.
    emit updateLoginInfo();
}
