// The README's live-sharing recipe, followed as written as far as a test can:
// the loopback meeting server started with the README's arguments (on a free
// port instead of 8080, with --relay so that it prints the requests), the server settings written by hand before the
// first start with the README's text, vellumo started with a home, config
// and runtime folder of its own, the plain-HTTP question answered Yes. The
// sign-in goes through File > Start Sharing with the keys, on an X server of
// the test's own.
#include <childprogram.h>
#include <fakepeers.h>
#include <realinput.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// What the README has the user write into ~/.config/Kelvra/ServerSettings.ini.
QByteArray recipeSettings(quint16 port)
{
    return "[Server]\nserver=127.0.0.1\nport=" + QByteArray::number(port) + "\nprotocol=http\nurl=/pb\n";
}

// Rows below New in the File menu down to Start Sharing.
constexpr int startSharingRow = 4;

} // namespace

TEST(SharingRecipe, HandWrittenSettingsReachTheLoopbackServer)
{
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    // sleep infinity | meeting_test_server --port N --relay: stdin stays
    // open, and the server prints each request it gets.
    ChildProgram server;
    ASSERT_TRUE(server.start(QStringLiteral("meeting_test_server"),
                             {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--relay")}));
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("\n"), 30000)) << qPrintable(server.output());
    const QString first = server.output().section(QLatin1Char('\n'), 0, 0).trimmed();
    ASSERT_TRUE(first.startsWith(QLatin1String("port "))) << qPrintable(first);
    const quint16 port = first.mid(5).toUShort();

    // Written before vellumo's first start, without a "version" key.
    const QString settingsPath = testenv::configFolder() + QStringLiteral("/Kelvra/ServerSettings.ini");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).absolutePath()));
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(recipeSettings(port));
    }

    ChildProgram vellumo;
    ASSERT_TRUE(vellumo.start(QStringLiteral("vellumo")));
    RealInput input;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.windowOf(vellumo.pid()).isEmpty(); }, 60000))
        << qPrintable(vellumo.output());
    const QString log = testenv::home() + QStringLiteral("/VellumoFiles/Vellumo0.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 60000)) << qPrintable(vellumo.output());

    ASSERT_TRUE(input.focusWindowOf(vellumo.pid()));
    input.key(QKeySequence(QStringLiteral("Alt+F")));
    for (int i = 0; i < startSharingRow; ++i)
        input.key(QKeySequence(Qt::Key_Down));
    input.key(QKeySequence(Qt::Key_Return));

    // The plain-HTTP question names the hand-written server: Yes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.dialogsOf(vellumo.pid()) == 1; }, 60000))
        << qPrintable(vellumo.output());
    ASSERT_TRUE(input.focusDialogOf(vellumo.pid()));
    input.key(QKeySequence(Qt::Key_Y));

    // The server gets the sign-in and then the polls of a signed-in client.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            server.waitForOutput(QStringLiteral("request 10 "), 50);
            return server.output().contains(QStringLiteral("request 1 "))
                && server.output().contains(QStringLiteral("request 10 "));
        },
        60000))
        << qPrintable(server.output() + vellumo.output());

    // The first start kept what was written and added only what was missing.
    QFile kept(settingsPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    EXPECT_TRUE(text.contains("server=127.0.0.1")) << text.constData();
    EXPECT_TRUE(text.contains("port=" + QByteArray::number(port))) << text.constData();
    EXPECT_TRUE(text.contains("version=1")) << text.constData();

    vellumo.kill();
    server.process().closeWriteChannel();
    if (!server.waitForFinished(10000))
        server.kill();
}
