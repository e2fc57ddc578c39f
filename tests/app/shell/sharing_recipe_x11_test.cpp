// The README's live-sharing recipe, followed as written as far as a test can,
// on an X server of the test's own: the loopback meeting server started with
// the README's arguments (on a free port instead of 8080, with --relay so
// that it prints the requests), the server settings written by hand before
// vellumo's first start with the README's text, vellumo started as a user
// starts it, and the sign-in through the connect panel with the real pointer
// and keys: e-mail, password, "Start Session", Yes to the plain-HTTP question.
// Then the second window of the recipe, with folders and settings of its own:
// it is asked the plain-HTTP question itself and signs in as another device.
#include "shell/vellumo.h"

#include <childprogram.h>
#include <fakepeers.h>
#include <realinput.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// What the README has the user write into ~/.config/Kelvra/ServerSettings.ini.
QByteArray recipeSettings(quint16 port)
{
    return "[Server]\nserver=127.0.0.1\nport=" + QByteArray::number(port) + "\nprotocol=http\nurl=/pb\n";
}

// Where the connect button, the two fields and "Start Session" lie in a
// fresh window, relative to its top-left corner.
struct PanelPlaces
{
    QPoint connect, email, password, start;
};

// Reads the places from a window built in this process on the same X server,
// in folders of its own so that the program's first start stays its first.
PanelPlaces panelPlaces()
{
    PanelPlaces places;
    const QString root = testenv::root() + QStringLiteral("/reference");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + QStringLiteral("/config"));
    {
        auto window = std::make_unique<Vellumo>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return places;
        const auto centre = [&](QWidget *w) { return w->mapTo(window.get(), w->rect().center()); };
        for (QToolButton *button : window->findChildren<QToolButton *>())
            if (button->defaultAction() == window->m_connectAction)
                places.connect = centre(button);
        window->showConnect();
        QWidget *page = window->findChild<QWidget *>(QStringLiteral("page1"));
        auto *start = page ? page->findChild<QPushButton *>(QStringLiteral("startSession")) : nullptr;
        const QList<QLineEdit *> fields = page ? page->findChildren<QLineEdit *>() : QList<QLineEdit *>();
        if (start && fields.size() == 2) {
            // The panel slides in: its place once it has stopped.
            QPoint last(-1, -1);
            (void)QTest::qWaitFor(
                [&] {
                    const QPoint now = centre(start);
                    const bool still = now == last && window->rect().contains(now);
                    last = now;
                    QTest::qWait(100);
                    return still;
                },
                30000);
            places.email = centre(fields.at(0));
            places.password = centre(fields.at(1));
            places.start = centre(start);
        }
    }
    qputenv("HOME", home);
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, testenv::configFolder());
    return places;
}

bool isOrange(QRgb c)
{
    return qAbs(qRed(c) - 238) <= 40 && qAbs(qGreen(c) - 177) <= 40 && qAbs(qBlue(c) - 17) <= 40;
}

// The recipe's settings file, written where a vellumo will read it.
bool writeRecipeSettings(const QString &configFolder, quint16 port)
{
    const QString path = configFolder + QStringLiteral("/Kelvra/ServerSettings.ini");
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(recipeSettings(port)) > 0;
}

QSettings serverSettings(const QString &configFolder)
{
    return QSettings(configFolder + QStringLiteral("/Kelvra/ServerSettings.ini"), QSettings::IniFormat);
}

} // namespace

// Signs in through the connect panel with the real pointer and keys and
// answers Yes to the plain-HTTP question, which must come.
void signInThroughThePanel(ChildProgram &vellumo, const PanelPlaces &places, RealInput &input,
                           const std::function<QString()> &failure)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.windowOf(vellumo.pid()).isEmpty(); }, 60000))
        << qPrintable(failure());
    const QPoint origin = input.windowOf(vellumo.pid()).topLeft();

    // Tool bar "Connect": the panel slides in until "Start Session" shows.
    ASSERT_TRUE(input.focusWindowOf(vellumo.pid()));
    input.moveTo(origin + places.connect);
    input.press();
    input.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOrange(input.pixelAt(origin + places.start)); }, 30000))
        << qPrintable(failure());
    RealInput::settle(500);

    for (const auto &[place, text] : {std::make_pair(places.email, QStringLiteral("teacher@example.org")),
                                      std::make_pair(places.password, QStringLiteral("pa55word"))}) {
        input.moveTo(origin + place);
        input.press();
        input.release();
        RealInput::settle(200);
        input.type(text);
    }
    input.moveTo(origin + places.start);
    input.press();
    input.release();

    // The plain-HTTP question names the hand-written server: Yes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input.dialogsOf(vellumo.pid()) == 1; }, 60000))
        << qPrintable(failure());
    ASSERT_TRUE(input.focusDialogOf(vellumo.pid()));
    input.key(QKeySequence(Qt::Key_Y));
}

TEST(SharingRecipe, HandWrittenSettingsAndThePanelSignInToTheLoopbackServer)
{
    FakeWheel wheel;
    ASSERT_TRUE(wheel.listen());
    const PanelPlaces places = panelPlaces();
    ASSERT_FALSE(places.connect.isNull());
    ASSERT_FALSE(places.start.isNull());

    // sleep infinity | meeting_test_server --port N: stdin stays open.
    ChildProgram server;
    ASSERT_TRUE(server.start(QStringLiteral("meeting_test_server"),
                             {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--relay")}));
    ASSERT_TRUE(server.waitForOutput(QStringLiteral("\n"), 30000)) << qPrintable(server.output());
    const QString first = server.output().section(QLatin1Char('\n'), 0, 0).trimmed();
    ASSERT_TRUE(first.startsWith(QLatin1String("port "))) << qPrintable(first);
    const quint16 port = first.mid(5).toUShort();

    // Written before vellumo's first start, without a "version" key.
    ASSERT_TRUE(writeRecipeSettings(testenv::configFolder(), port));

    ChildProgram vellumo;
    ASSERT_TRUE(vellumo.start(QStringLiteral("vellumo")));
    ChildProgram second;
    const auto failure = [&] {
        vellumo.waitForOutput(QStringLiteral("\x01"), 0);
        second.waitForOutput(QStringLiteral("\x01"), 0);
        return server.output() + vellumo.output() + second.output();
    };
    RealInput input;
    const QString log = testenv::home() + QStringLiteral("/VellumoFiles/Vellumo0.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 60000)) << qPrintable(failure());
    signInThroughThePanel(vellumo, places, input, failure);
    if (HasFatalFailure())
        return;

    // The server gets the sign-in and then the polls of a signed-in client.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            server.waitForOutput(QStringLiteral("request 10 "), 50);
            return server.output().contains(QStringLiteral("request 1 "))
                && server.output().contains(QStringLiteral("request 10 "));
        },
        60000))
        << qPrintable(failure());

    // The first start kept what was written and added only what was missing.
    {
        QFile kept(testenv::configFolder() + QStringLiteral("/Kelvra/ServerSettings.ini"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray text = kept.readAll();
        EXPECT_TRUE(text.contains("server=127.0.0.1")) << text.constData();
        EXPECT_TRUE(text.contains("port=" + QByteArray::number(port))) << text.constData();
        EXPECT_TRUE(text.contains("version=1")) << text.constData();
    }

    // The second window on the same desktop: a home, configuration and
    // runtime folder of its own (mkdir -m 700 "$two/run") and the same
    // settings written afresh, not copied: the first window's file holds
    // its device id and its plain-HTTP confirmation.
    const QString two = testenv::root() + QStringLiteral("/two");
    ASSERT_TRUE(QDir().mkpath(two + QStringLiteral("/home")));
    ASSERT_TRUE(QDir().mkpath(two + QStringLiteral("/run")));
    ASSERT_TRUE(QFile::setPermissions(two + QStringLiteral("/run"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(writeRecipeSettings(two + QStringLiteral("/config"), port));
    const QByteArray kept[] = {qgetenv("HOME"), qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_RUNTIME_DIR")};
    qputenv("HOME", QFile::encodeName(two + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(two + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(two + QStringLiteral("/run")));
    const bool started = second.start(QStringLiteral("vellumo"));
    qputenv("HOME", kept[0]);
    qputenv("XDG_CONFIG_HOME", kept[1]);
    qputenv("XDG_RUNTIME_DIR", kept[2]);
    ASSERT_TRUE(started);
    const QString secondLog = two + QStringLiteral("/home/VellumoFiles/Vellumo0.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(secondLog); }, 60000)) << qPrintable(failure());
    EXPECT_EQ(vellumo.process().state(), QProcess::Running) << "the second start found the first";
    // Asked about plain HTTP itself, it signs in as a device of its own.
    signInThroughThePanel(second, places, input, failure);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            server.waitForOutput(QStringLiteral("\x01"), 50);
            return server.output().count(QStringLiteral("request 1 ")) >= 2;
        },
        60000))
        << qPrintable(failure());
    const QString firstDevice = serverSettings(testenv::configFolder()).value(QStringLiteral("Server/duuid")).toString();
    const QString secondDevice =
        serverSettings(two + QStringLiteral("/config")).value(QStringLiteral("Server/duuid")).toString();
    EXPECT_FALSE(firstDevice.isEmpty());
    EXPECT_FALSE(secondDevice.isEmpty());
    EXPECT_NE(firstDevice, secondDevice);

    second.kill();
    vellumo.kill();
    server.process().closeWriteChannel();
    if (!server.waitForFinished(10000))
        server.kill();
}
