/*
 * Asks a yes or no question whose answer is the dialog's own result, accepted or rejected. setupUi
 * creates the widgets, and the constructor then adds the texts and the style. The check box works
 * apart from the answer: its click is saved at once, so it counts even when the dialog is closed
 * with No.
 */
#include "welcomedialog.h"

#include "base/constants.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Set on the dialog, the sheet also reaches its children. The type selectors limit it to the
// background and the push buttons, and the label and check box match neither rule.
const char *const kWelcomeStyle =
    "QDialog {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #C7C7C7, stop:1 #969FAB);}"
    "QPushButton { margin: 10px; padding: 5px 12px 5px 12px; color: white;border-style: outset;  "
    "border-width: 3px; border-color: #0098ff; border-radius: 8px;background-color: "
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2198c0, stop: 1 #0d5ca6);}";

} // namespace

void Ui::WelcomeDialog::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("WelcomeDialog"));
    dialog->resize(440, 209);
    dialog->setWindowTitle(QCoreApplication::translate("WelcomeDialog", "Dialog"));
    container = new QWidget(dialog);
    container->setObjectName(QStringLiteral("container"));
    // The container has a fixed place and is in no layout of the dialog, so it does not follow a
    // resize. Its 421 pixels leave 10 on the left and 9 on the right of the 440.
    container->setGeometry(10, 10, 421, 181);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    welcomeLabel = new QLabel(container);
    welcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(16);
    welcomeLabel->setFont(font);
    welcomeLabel->setWordWrap(true);
    layout->addWidget(welcomeLabel);
    doNotShowBox = new QCheckBox(container);
    doNotShowBox->setObjectName(QStringLiteral("doNotShowBox"));
    layout->addWidget(doNotShowBox);
    buttonBox = new QDialogButtonBox(container);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    layout->addWidget(buttonBox);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Connects the check box to on_doNotShowBox_clicked through its object name, so the two names
    // must be changed together.
    QMetaObject::connectSlotsByName(dialog);
}

WelcomeDialog::WelcomeDialog(QWidget *parent) : QDialog(parent), ui(new Ui::WelcomeDialog)
{
    ui->setupUi(this);
    ui->welcomeLabel->setText(tr("Welcome to Orvix!") + QLatin1Char('\n')
                              + tr("Would you like to open the Orvix Tutorial?"));
    ui->doNotShowBox->setText(tr("Do not show this dialog next time."));
    setStyleSheet(QLatin1String(kWelcomeStyle));
}

WelcomeDialog::~WelcomeDialog() = default;

void WelcomeDialog::on_doNotShowBox_clicked()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
    // The box has already changed state when clicked arrives. The value is the inverse of the
    // tick, so unticking stores true and turns the offer on again.
    settings.setValue(QStringLiteral("ShowWelcome"), !ui->doNotShowBox->isChecked());
    settings.sync();
}
