// Debug lines are the developers': a user's build hides them unless logging
// rules are set, a developer's build shows them; warnings always show.
#include <shared/debuglines.h>

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>
#include <QtGlobal>

namespace {

// A message handler is a plain function that cannot capture, so it passes lines to the test
// through this list.
QStringList shown;
void keep(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    shown << (type == QtDebugMsg ? QStringLiteral("debug ") : QStringLiteral("other ")) + text;
}

} // namespace

TEST(DebugLines, HiddenInAUsersBuildUnlessLoggingRulesAreSet)
{
    struct Case
    {
        bool developerBuild;
        const char *variable; // set to "default.debug=true", or unset when null
        bool debugShown;
    };
    const Case cases[] = {
        {true, nullptr, true},
        {false, nullptr, false},
        {false, "QT_LOGGING_RULES", true},
        {false, "QT_LOGGING_CONF", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.developerBuild ? "developer" : "user") + " " + (c.variable ? c.variable : "-"));
        // Clears rules left by the round before, which could otherwise decide this one.
        QLoggingCategory::setFilterRules(QString());
        if (c.variable)
            qputenv(c.variable, "default.debug=true");
        // The variable has to be in place by now: a set variable must keep the user's build from
        // hiding debug lines.
        debuglines::applyDefault(c.developerBuild);
        shown.clear();
        QtMessageHandler previous = qInstallMessageHandler(keep);
        qDebug("Socket Error: ");
        qWarning("a warning");
        // The handler goes back before the checks, so later messages do not land in the list.
        qInstallMessageHandler(previous);
        if (c.variable)
            qunsetenv(c.variable);
        const QStringList expected = c.debugShown
            ? QStringList{QStringLiteral("debug Socket Error: "), QStringLiteral("other a warning")}
            : QStringList{QStringLiteral("other a warning")};
        EXPECT_EQ(shown, expected) << qPrintable(shown.join('\n'));
    }
    // Filter rules belong to the whole process and would carry over into other tests.
    QLoggingCategory::setFilterRules(QString());
}
