// The wheel program's language: which argument names the locale, where the
// translation comes from, and that a missing one stays silent.
#include "dialfixture.h"

#include <translation.h>

#include <QAction>
#include <QLocale>
#include <QTranslator>

namespace {

const QString kFixtures = QStringLiteral(DIAL_TEST_TRANSLATIONS);

// Collects every Qt message while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        // The lines outlive each log in static storage, so a new log has to empty them or the next
        // row would see the last row's messages.
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines.append(text); });
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Static because qInstallMessageHandler() takes a plain function pointer: the lambda can
    // capture nothing, not even this. Two logs alive at once would therefore share one list.
    static QStringList s_lines;
    QtMessageHandler m_previous;
};
QStringList MessageLog::s_lines;

} // namespace

TEST(WheelTranslation, OnlyTheSecondOfExactlyTwoArgumentsNamesTheLocale)
{
    const QString system = QLocale::system().name();
    const struct
    {
        // The program's name comes first, so exactly two arguments means a list of three entries,
        // and the locale is the entry at index 2.
        QStringList arguments;
        QString locale;
    } cases[] = {
        {{"orvixdial"}, system},
        {{"orvixdial", "fr_FR"}, system}, // a single argument is ignored
        {{"orvixdial", "x", "fr_FR"}, "fr_FR"},
        {{"orvixdial", "fr_FR", "de_DE"}, "de_DE"}, // the first's value does not matter
        {{"orvixdial", "x", "fr_FR", "y"}, system},
        {{"orvixdial", "x", "fr_FR", "y", "z"}, system},
    };
    for (const auto &c : cases)
        EXPECT_EQ(orvixdial::localeName(c.arguments), c.locale) << qPrintable(c.arguments.join(' '));
}

TEST(WheelTranslation, LoadsTheNamedLocaleFromTheGivenFolderSilently)
{
    // The rows with one or three arguments fall back to the system's locale and must load nothing.
    // On a fr_FR system that fallback would find the fixture, and those rows would fail.
    if (QLocale::system().name() == QLatin1String("fr_FR"))
        GTEST_SKIP() << "the fixture's locale is this system's own";
    const struct
    {
        const char *what;
        QStringList arguments;
        QString folder;
        bool loads;
    } cases[] = {
        {"two arguments", {"orvixdial", "x", "fr_FR"}, kFixtures, true},
        {"one argument", {"orvixdial", "fr_FR"}, kFixtures, false},
        {"three arguments", {"orvixdial", "x", "fr_FR", "y"}, kFixtures, false},
        {"no such locale", {"orvixdial", "x", "xx_XX"}, kFixtures, false},
        {"another folder", {"orvixdial", "x", "fr_FR"}, QCoreApplication::applicationDirPath(), false},
    };
    for (const auto &c : cases) {
        MessageLog log;
        QTranslator translator;
        EXPECT_EQ(orvixdial::loadTranslator(translator, c.arguments, c.folder), c.loads) << c.what;
        // With nothing loaded translate() returns a null string, which QString compares as equal
        // to "".
        EXPECT_EQ(translator.translate("WhMenuController", "Exit"), c.loads ? "Quitter" : "") << c.what;
        // A missing translation is no error: nothing is said about it.
        EXPECT_EQ(log.lines(), QStringList()) << c.what;
    }
}

class WheelTranslationTest : public WheelTest
{};

TEST_F(WheelTranslationTest, AnInstalledTranslationReachesTheWheelsTexts)
{
    QTranslator translator;
    ASSERT_TRUE(orvixdial::loadTranslator(translator, {"orvixdial", "x", "fr_FR"}, kFixtures));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    startWheel();
    // The translator is taken out before the text is read, so "Quitter" must have been fetched
    // while startWheel() ran and kept by the action.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_TRUE(wheel->exitAction());
    EXPECT_EQ(wheel->exitAction()->text(), "Quitter");
}
