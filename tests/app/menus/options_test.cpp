// The options dialog, the welcome dialog and the menu commands that run
// them: what a first open shows, clamping, the kept login, the hidden
// server tab, the welcome box and the locales that get the tutorial offer.
#include "viewfixture.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"
#include "menus/vlmenu.h"
#include "menus/vloptions.h"
#include "menus/welcomedialog.h"

#include <secretstore.h>
#include <seam.h>
#include <testenvironment.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

// What a first open must show as the server. The tests also pass it as the fallback when they read
// the server settings back.
const QString defaultMeetingServer = QStringLiteral("meeting.kelvra.com");

// Opens the user's ini file for the program. The caller owns the returned object, and each one
// here wraps it in a unique_ptr.
QSettings *appSettings()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"), programName);
}

// Gives an invalid QVariant for a key that was never written, which lets a test tell "not stored"
// from "stored as false".
QVariant storedOption(const QString &key)
{
    std::unique_ptr<QSettings> s(appSettings());
    return s->value(QStringLiteral("Options/") + key);
}

// The settings object is destroyed on return, which writes its changes out, so a dialog created
// afterwards finds the value.
void storeOption(const QString &key, const QVariant &value)
{
    std::unique_ptr<QSettings> s(appSettings());
    s->setValue(QStringLiteral("Options/") + key, value);
}

// Lists the tabs the widget holds at the moment, from left to right. A server tab that
// showTabServer(false) took out is therefore absent from the list.
QStringList tabTexts(QTabWidget *tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// Clicks the real button, so the dialog's own connections run as they would for a user. click()
// returns after the connected slots have run, so result() can be read at once.
void pressOk(VLOptions &dialog)
{
    dialog.form()->buttonBox->button(QDialogButtonBox::Ok)->click();
}

class OptionsDialog : public ::testing::Test
{
protected:
    // Must stay declared before secretsGuard. Members are destroyed in reverse order, so the guard
    // that holds its address goes first.
    MemorySecretStore secrets;
    seams::ScopedInstall<SecretStore> secretsGuard{&secrets};
};

} // namespace

TEST_F(OptionsDialog, FirstOpenShowsTheDefaultsAndStoresTheServerDefaults)
{
    VLOptions dialog;
    Ui::VLOptions *f = dialog.form();
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(tabTexts(f->tabWidget), QStringList({"Preferences", "Orvix Server", "Software Updates"}));
    EXPECT_EQ(f->tabWidget->currentIndex(), 0);
    EXPECT_FALSE(f->autoSaveOption->isChecked());
    EXPECT_EQ(f->autoSaveInterval->value(), 10);
    EXPECT_FALSE(f->autogroupOption->isChecked());
    EXPECT_TRUE(f->smoothDrawingOption->isChecked());
    EXPECT_FALSE(f->monitorSizeOption->isChecked());
    EXPECT_FALSE(f->checkForUpdates->isChecked());
    EXPECT_TRUE(f->loginEdit->text().isEmpty());
    EXPECT_TRUE(f->passwordEdit->text().isEmpty());
    EXPECT_EQ(f->passwordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f->serverEdit->text(), defaultMeetingServer);
    EXPECT_EQ(f->portEdit->text(), "80");
    EXPECT_EQ(f->urlEdit->text(), "/pb");
    EXPECT_FALSE(f->httpsOption->isChecked());
    EXPECT_EQ(f->buildVersionLabel->text(), platformVersionText());

    // Opening alone created the server settings, and nothing else.
    HttpConfiguration stored;
    // The fallbacks passed here differ from the real defaults. Had the dialog stored no server,
    // the value read back would be "elsewhere".
    stored.parseConfiguration(serverSettingsFileName, QStringLiteral("elsewhere"), QStringLiteral("1"),
                              QStringLiteral("https"), QStringLiteral("x"));
    EXPECT_EQ(stored.server, defaultMeetingServer);
    // An invalid value means the key is missing altogether; a stored false would be valid and
    // would fail here.
    EXPECT_FALSE(storedOption(QStringLiteral("AutoSave")).isValid());
}

TEST_F(OptionsDialog, OkWithoutChangesRewritesEveryKeyAndTellsTheLogin)
{
    VLOptions dialog;
    // Attached before the click, because a spy counts only the signals emitted after it was made.
    QSignalSpy login(&dialog, &VLOptions::updateLoginInfo);
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(login.count(), 1);
    EXPECT_EQ(storedOption("AutoSave").toBool(), false);
    // A missing key would read as 0, so 10 shows that Ok wrote the untouched default. The same
    // goes for SmoothDrawing below, where a missing key would read as false.
    EXPECT_EQ(storedOption("AutoSaveInterval").toInt(), 10);
    EXPECT_EQ(storedOption("AutoGroup").toBool(), false);
    EXPECT_EQ(storedOption("SmoothDrawing").toBool(), true);
    EXPECT_EQ(storedOption("UseMonitorPageSize").toBool(), false);
    EXPECT_EQ(storedOption("CheckForUpdates").toBool(), false);
}

TEST_F(OptionsDialog, CancelStoresNothing)
{
    VLOptions dialog;
    QSignalSpy login(&dialog, &VLOptions::updateLoginInfo);
    // An option, the login and the password are all changed, so that Cancel has something to drop
    // in each place the dialog stores to.
    dialog.form()->autoSaveOption->setChecked(true);
    dialog.form()->loginEdit->setText("ann");
    dialog.form()->passwordEdit->setText("secret");
    dialog.form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(login.count(), 0);
    EXPECT_FALSE(storedOption("AutoSave").isValid());
    // A new cookie reads the stored login again, independent of what the dialog still holds in its
    // fields.
    PasswordCookie cookie;
    cookie.parseConfiguration(userSettingsFileName);
    EXPECT_TRUE(cookie.user.isEmpty());
}

TEST_F(OptionsDialog, StoredIntervalIsClampedOnShowAndOnOk)
{
    struct Case
    {
        QVariant stored;
        int shown;
    };
    // The interval stays within 1 to 30: 45 comes down to 30, while 0 and -3 come up to 1. The
    // text "soon" is no number; QVariant converts it to 0, which meets the same lower limit.
    const Case cases[] = {{45, 30}, {30, 30}, {0, 1}, {-3, 1}, {7, 7}, {QStringLiteral("soon"), 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Stored before the dialog is constructed, since the constructor already fills the fields.
        storeOption("AutoSaveInterval", c.stored);
        VLOptions dialog;
        EXPECT_EQ(dialog.form()->autoSaveInterval->value(), c.shown);
        pressOk(dialog);
        // Ok writes the clamped value back, so a stored 45 is 30 from then on, even if the user
        // touched nothing.
        EXPECT_EQ(storedOption("AutoSaveInterval").toInt(), c.shown);
    }
}

TEST_F(OptionsDialog, ClearedLoginFieldsKeepTheStoredLogin)
{
    struct Case
    {
        const char *name;
        const char *login;
        const char *password;
        const char *storedUser;
        const char *storedPassword;
    };
    // Login and password are stored only as a pair. An empty field on either side keeps the whole
    // old pair, so "bob" with no password still leaves ann and old, never bob and old.
    const Case cases[] = {
        {"login cleared", "", "new", "ann", "old"},
        {"password cleared", "bob", "", "ann", "old"},
        {"both cleared", "", "", "ann", "old"},
        {"both given", "bob", "new", "bob", "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts ann and old back, so that no case depends on what the one before stored.
        PasswordCookie().postCredentials(userSettingsFileName, QStringLiteral("ann"), QStringLiteral("old"));
        VLOptions dialog;
        // The fields show the stored login first; the texts set below therefore count as a user's
        // edit of it.
        EXPECT_EQ(dialog.form()->loginEdit->text(), "ann");
        EXPECT_EQ(dialog.form()->passwordEdit->text(), "old");
        dialog.form()->loginEdit->setText(c.login);
        dialog.form()->passwordEdit->setText(c.password);
        pressOk(dialog);
        PasswordCookie cookie;
        cookie.parseConfiguration(userSettingsFileName);
        EXPECT_EQ(cookie.user, c.storedUser);
        EXPECT_EQ(cookie.password, c.storedPassword);
    }
    // The password never lands in the settings file.
    QFile file(QDir(testenv::configFolder()).filePath("Kelvra/UserSettings.ini"));
    // By now the last case has stored the password "new", which is the text searched for. Without
    // a readable settings file the check is skipped.
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("new"));
    }
}

TEST_F(OptionsDialog, HiddenServerTabStillWritesTheServerBackUnchanged)
{
    HttpConfiguration first;
    first.parseConfiguration(serverSettingsFileName, defaultMeetingServer, QStringLiteral("80"),
                             QStringLiteral("http"), QStringLiteral("index.html"));
    // Each value differs from the fallbacks used in this test, so a field that Ok reset or left
    // out would show in the checks below.
    HttpConfiguration::postConfiguration(serverSettingsFileName, QStringLiteral("meet.example"),
                                         QStringLiteral("8443"), QStringLiteral("https"),
                                         QStringLiteral("/svc"));
    VLOptions dialog;
    // Only the tab goes. Its widgets live on with the loaded values, as the https check shows, and
    // Ok writes the server settings from them.
    dialog.showTabServer(false);
    EXPECT_EQ(tabTexts(dialog.form()->tabWidget), QStringList({"Preferences", "Software Updates"}));
    EXPECT_TRUE(dialog.form()->httpsOption->isChecked());
    pressOk(dialog);
    HttpConfiguration stored;
    stored.parseConfiguration(serverSettingsFileName, defaultMeetingServer, QStringLiteral("80"),
                              QStringLiteral("http"), QStringLiteral("index.html"));
    EXPECT_EQ(stored.server, "meet.example");
    EXPECT_EQ(stored.port, 8443);
    EXPECT_EQ(stored.protocol, "https");
    EXPECT_EQ(stored.url, "/svc");

    // A second dialog, because the first one has already given up its tab; asking to show the tab
    // leaves all three in place.
    VLOptions shown;
    shown.showTabServer(true);
    EXPECT_EQ(shown.form()->tabWidget->count(), 3);
}

TEST_F(OptionsDialog, PortIsStoredAsTypedAndANonNumberReadsBackAsZero)
{
    {
        VLOptions dialog;
        dialog.form()->portEdit->setText("eighty");
        dialog.form()->httpsOption->setChecked(true);
        pressOk(dialog);
    }
    // Reads the keys directly, because HttpConfiguration holds the port as a number and would hide
    // the typed text.
    std::unique_ptr<QSettings> raw(Helpers::findSettings(serverSettingsFileName));
    EXPECT_EQ(raw->value("Server/port").toString(), "eighty");
    EXPECT_EQ(raw->value("Server/protocol").toString(), "https");
    VLOptions again;
    // The stored "eighty" is turned into a number when the settings are read, which gives 0, and
    // that is what the field then shows.
    EXPECT_EQ(again.form()->portEdit->text(), "0");
}

// --- the welcome dialog ------------------------------------------------------

TEST(WelcomeBox, ClicksStoreTheOfferAtOnce)
{
    struct Case
    {
        const char *name;
        int clicks;
        bool yes;
        const char *stored; // "" for nothing stored
    };
    // The stored value is the opposite of the tick: one click stores "false", a second one stores
    // "true". Yes and No make no difference to it, and without a click the key stays missing.
    const Case cases[] = {
        {"untouched, Yes", 0, true, ""},           {"untouched, No", 0, false, ""},
        {"ticked, Yes", 1, true, "false"},         {"ticked, No", 1, false, "false"},
        {"ticked and unticked", 2, false, "true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::unique_ptr<QSettings> s(appSettings());
            // Removed for every case, otherwise the value of the case before would pass for one
            // stored by this dialog.
            s->remove("ShowWelcome");
        }
        WelcomeDialog dialog;
        EXPECT_FALSE(dialog.form()->doNotShowBox->isChecked());
        // click() toggles the box as a user would, so two clicks end unticked but still leave a
        // stored value behind.
        for (int i = 0; i < c.clicks; ++i)
            dialog.form()->doNotShowBox->click();
        dialog.form()->buttonBox->button(c.yes ? QDialogButtonBox::Yes : QDialogButtonBox::No)->click();
        EXPECT_EQ(dialog.result(), c.yes ? QDialog::Accepted : QDialog::Rejected);
        std::unique_ptr<QSettings> s(appSettings());
        // A missing key reads as an empty string, which matches the "" of the untouched cases.
        EXPECT_EQ(s->value("ShowWelcome").toString().toStdString(), c.stored);
    }
}

TEST(WelcomeBox, ClosingTheWindowIsNoAndKeepsWhatTheBoxStored)
{
    WelcomeDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.form()->welcomeLabel->text(),
              "Welcome to Orvix!\nWould you like to open the Orvix Tutorial?");
    // QDialog turns a close into reject() while it is visible, so the dialog is shown first.
    dialog.show();
    // The box stores at the click itself, so the rejection that follows cannot take the value
    // back.
    dialog.form()->doNotShowBox->click();
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    std::unique_ptr<QSettings> s(appSettings());
    EXPECT_EQ(s->value("ShowWelcome").toBool(), false);
}

// --- the menu commands -------------------------------------------------------

class OptionsCommands : public ViewFixture
{
protected:
    // Borrowed from the window, which keeps the ownership.
    VLMenu *menus() const { return window->m_menus.get(); }
    // As in OptionsDialog, the store has to outlive its guard, so this order must be kept.
    MemorySecretStore secrets;
    seams::ScopedInstall<SecretStore> secretsGuard{&secrets};
};

TEST_F(OptionsCommands, ReadOptionsWithoutSettingsGivesTheDefaults)
{
    // The four fields start with values other than the defaults, so the checks pass only if
    // readOptions() overwrites them when no key is stored.
    window->options.autoSave = true;
    window->options.autoSaveInterval = 99;
    window->options.smoothDrawing = false;
    window->options.checkForUpdates = true;
    menus()->readOptions();
    const WindowOptions &o = window->options;
    EXPECT_FALSE(o.autoSave);
    EXPECT_EQ(o.autoSaveInterval, 10);
    EXPECT_FALSE(o.autoGroup);
    EXPECT_TRUE(o.smoothDrawing);
    EXPECT_FALSE(o.useMonitorPageSize);
    EXPECT_FALSE(o.checkForUpdates);
    EXPECT_EQ(o.autoGroupTimeout, 2000);
    EXPECT_DOUBLE_EQ(o.autoGroupDistance, 150.0);
}

TEST_F(OptionsCommands, AcceptedOptionsRestartTheAutosaveTimerEvenWithAutosaveOff)
{
    int tabs = 0;
    // Queued before setOptions() is called, since that call runs the dialog and takes this answer
    // in place of a user's. Capturing by reference works because the answer runs while this test
    // is still in progress.
    questions.dialogAnswers.enqueue([&](QDialog *d) {
        auto *dialog = qobject_cast<VLOptions *>(d);
        // EXPECT_NE with an explicit return, because ASSERT_NE would return nothing from a lambda
        // that must return an int.
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        tabs = dialog->form()->tabWidget->count();
        dialog->form()->autoSaveInterval->setValue(3);
        dialog->form()->autoSaveOption->setChecked(false);
        pressOk(*dialog);
        return dialog->result();
    });
    // Stopped first, so that an active timer afterwards can only be the work of setOptions().
    window->autosaveTimer->stop();
    menus()->setOptions();
    EXPECT_EQ(tabs, isSharingAvailable() ? 3 : 2);
    EXPECT_EQ(window->options.autoSaveInterval, 3);
    EXPECT_FALSE(window->options.autoSave);
    EXPECT_TRUE(window->autosaveTimer->isActive());
    // The option counts minutes and the timer milliseconds: 3 * 60000 is 180000.
    EXPECT_EQ(window->autosaveTimer->interval(), 3 * 60000);

    // Cancel changes nothing.
    window->autosaveTimer->stop();
    // No answer is queued this time, so the dialog counts as cancelled and the stopped timer must
    // stay stopped.
    menus()->setOptions();
    EXPECT_FALSE(window->autosaveTimer->isActive());
}

TEST_F(OptionsCommands, ServerTabHiddenWhereSharingIsNot)
{
    const QByteArray lang = qgetenv("LANG");
    // Whether sharing is available depends on the language in the environment. The variable
    // belongs to the whole process, so it is put back as soon as the command returns, before the
    // check.
    qputenv("LANG", "ru_RU.UTF-8");
    // Starts at -1, a count no widget can give, so the test also fails if the dialog never runs.
    int tabs = -1;
    questions.dialogAnswers.enqueue([&](QDialog *d) {
        tabs = qobject_cast<VLOptions *>(d)->form()->tabWidget->count();
        return int(QDialog::Rejected);
    });
    menus()->setOptions();
    qputenv("LANG", lang);
    EXPECT_EQ(tabs, 2);
}

TEST_F(OptionsCommands, WelcomeIsOfferedOnlyForEnglishOrUnnamedLocales)
{
    const QString gallery = testenv::workFolder() + "/gallery";
    ASSERT_TRUE(QDir().mkpath(gallery + "/Tips & Tricks"));
    // Points the program at the test's gallery. The tutorial path below is built from the same
    // folder, so the file saved there is the one the command looks for.
    qputenv("VELLUMO_GALLERY_DIR", QFile::encodeName(gallery));
    const QString tutorial = VLMenu::tutorialPath(gallery);
    struct Case
    {
        const char *locale;
        bool offered;
    };
    // The locale must be empty or begin with "en_" in exactly that case: "EN_us" has the wrong
    // case, "en" lacks the underscore and "C" is not treated as unnamed.
    const Case cases[] = {{"en_US", true},  {"en_GB", true}, {"", true},  {"de_DE", false},
                          {"EN_us", false}, {"en", false},   {"C", false}};

    // Without the tutorial nothing is offered, whatever the locale.
    menus()->showWelcomeFor(QStringLiteral("en_US"));
    EXPECT_TRUE(questions.dialogsRun.isEmpty());

    // Saves a real document under the tutorial's name, because the later part of the test opens
    // it.
    ASSERT_TRUE(window->saveDataFile(tutorial));
    for (const Case &c : cases) {
        // Cleared for each locale, so the size is 1 or 0 for this call alone.
        questions.dialogsRun.clear();
        menus()->showWelcomeFor(QString::fromLatin1(c.locale)); // answered No
        EXPECT_EQ(questions.dialogsRun.size(), c.offered ? 1 : 0) << c.locale;
    }

    // Yes opens the tutorial; afterwards the turned-off offer stays off.
    questions.dialogsRun.clear();
    questions.dialogAnswers.enqueue([](QDialog *d) {
        auto *w = qobject_cast<WelcomeDialog *>(d);
        w->form()->doNotShowBox->click();
        w->form()->buttonBox->button(QDialogButtonBox::Yes)->click();
        return w->result();
    });
    // Emptied so that the tutorial's name can only come from opening it, not from the save above.
    window->documentName.clear();
    menus()->showWelcomeFor(QStringLiteral("en_US"));
    EXPECT_TRUE(window->documentName.contains("Vellumo_Tutorial")) << window->documentName.toStdString();
    // The tick made in the first dialog has turned the offer off, so no second dialog joins the
    // list and its size stays 1.
    menus()->showWelcomeFor(QStringLiteral("en_US"));
    EXPECT_EQ(questions.dialogsRun.size(), 1);
    // The variable would otherwise reach the tests that run later in the same process.
    qunsetenv("VELLUMO_GALLERY_DIR");
}

namespace {
// Catches the addresses the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "open" at run time, so it must remain a slot that
    // takes a QUrl, in a class with Q_OBJECT.
    void open(const QUrl &url) { opened << url; }
};
} // namespace

TEST_F(OptionsCommands, HelpOpensALocalFileAddress)
{
    const QString folder = testenv::workFolder() + "/prog";
    ASSERT_TRUE(QDir().mkpath(folder + "/help_fr_FR"));
    // The file itself is created as well as its folder, so the French page is really there to be
    // found.
    QFile page(folder + "/help_fr_FR/Help.htm");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    EXPECT_EQ(VLMenu::helpUrl(folder, "fr_FR"), QUrl::fromLocalFile(folder + "/help_fr_FR/Help.htm"));
    // There is no German folder, so the address falls back to en_US. That page does not exist here
    // either, which shows that the fallback is given without a check.
    EXPECT_EQ(VLMenu::helpUrl(folder, "de_DE"), QUrl::fromLocalFile(folder + "/help_en_US/Help.htm"));
    EXPECT_EQ(VLMenu::helpUrl(folder, "de_DE").toString(), "file://" + folder + "/help_en_US/Help.htm");

    UrlCatcher catcher;
    // The handler stands in for the desktop, so nothing is launched and the address can be
    // examined.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    menus()->launchHelp();
    menus()->openUpdateUrl(QStringLiteral("https://www.kelvra.com/get"));
    // Taken off before the ASSERT below, which may leave the test early, and before the catcher
    // they point to is destroyed.
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_TRUE(catcher.opened.at(0).isLocalFile());
    EXPECT_FALSE(catcher.opened.at(0).toString().startsWith("file:////"));
    EXPECT_TRUE(catcher.opened.at(0).toLocalFile().endsWith("/Help.htm"));
    EXPECT_EQ(catcher.opened.at(1), QUrl("https://www.kelvra.com/get"));
}

TEST_F(OptionsCommands, HelpThatNoProgramOpensIsNamedInTheWindow)
{
    // Nothing takes file addresses here (no launcher, no handler), as on a
    // desktop without xdg-open or a browser: the window names the page.
    questions.asked.clear();
    menus()->launchHelp();
    // An ASSERT, because at(0) below needs an entry.
    ASSERT_EQ(questions.asked.size(), 1);
    // Built from the program's folder and the system locale, so the expected page follows the
    // machine the test runs on.
    const QString page = VLMenu::helpUrl(QCoreApplication::applicationDirPath(), QLocale::system().name())
                             .toLocalFile();
    EXPECT_TRUE(questions.asked.at(0).text.contains(page)) << qPrintable(questions.asked.at(0).text);
    EXPECT_EQ(questions.asked.at(0).title, QStringLiteral("Help"));

    // Opened, it asks nothing.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    menus()->launchHelp();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(catcher.opened.size(), 1);
    // Still the one question from the first launch; the list was not cleared in between.
    EXPECT_EQ(questions.asked.size(), 1);
}

#include "options_test.moc"
