// Two real programs, each on an X server of its own and with settings of its
// own, share through the loopback meeting server run as a child, which keeps
// both in one meeting. Everything goes in as a user's keys and pointer would
// (XTest); what one draws is read back from the other's X server.
#include <childprogram.h>
#include <fakepeers.h>
#include <ownxserver.h>
#include <realinput.h>
#include <testenvironment.h>

#include "meeting/httpconfiguration.h"
#include "meeting/passwordcookie.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QVector>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Message and request kinds as the meeting server names them.
enum RequestType { Login = 1, Logout = 2, Document = 3, Pull = 10 };
enum DocumentKind { DocumentDelete = 1, Unshare = 3 };

struct Request
{
    int type = 0;
    int kind = -1;
    QString session;
};

// Sets environment variables for the children started meanwhile and puts
// the old values back.
class EnvironmentScope
{
public:
    void set(const char *name, const QString &value)
    {
        m_saved.push_back({name, qgetenv(name)});
        qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            qputenv(it->first, it->second);
    }

private:
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

struct Participant
{
    QString name;
    QString home;
    QString display;
    ChildProgram program;
    std::unique_ptr<RealInput> input;
    QRect window;

    QString logPath() const { return home + QStringLiteral("/VellumoFiles/Vellumo0.log"); }
    QString logText() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForLog(const QString &line) const
    {
        return QTest::qWaitFor([&] { return logText().contains(line); }, 60000);
    }
    QString failure() const { return name + QStringLiteral(":\n") + program.output() + logText(); }
    QPoint centre() const { return window.center(); }
    QRgb pixel(QPoint p) const { return input->pixelAt(p); }
};

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 48 && qAbs(qGreen(a) - qGreen(b)) <= 48
        && qAbs(qBlue(a) - qBlue(b)) <= 48;
}

class ProgramSharing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wheel.listen());
        ASSERT_TRUE(server.start(
            QStringLiteral("meeting_test_server"),
            QStringList{QStringLiteral("--relay"), QStringLiteral("--hold"), QStringLiteral("300")}
                + extraServerArguments()));
        ASSERT_TRUE(server.waitForOutput(QStringLiteral("\n"), 30000)) << qPrintable(server.output());
        const QString first = server.output().section(QLatin1Char('\n'), 0, 0).trimmed();
        ASSERT_TRUE(first.startsWith(QLatin1String("port "))) << qPrintable(first);
        port = first.mid(5).toUShort();
        m_serverText = server.output().section(QLatin1Char('\n'), 1);

        a.name = QStringLiteral("A");
        a.display = qEnvironmentVariable("DISPLAY");
        b.name = QStringLiteral("B");
        b.display = secondServer.start();
        ASSERT_FALSE(b.display.isEmpty()) << "cannot start a second Xvfb";
        for (Participant *p : {&a, &b})
            start(*p);
        if (HasFatalFailure())
            return;
        for (Participant *p : {&a, &b}) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !p->input->windowOf(p->program.pid()).isEmpty(); }, 60000))
                << qPrintable(p->failure());
            // The data log exists once the window is built.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(p->logPath()); }, 60000))
                << qPrintable(p->failure());
            p->window = p->input->windowOf(p->program.pid());
        }
        // Both screens are alike and both windows fresh: the same place of
        // the page is the same place of either screen.
        ASSERT_EQ(a.window, b.window);
    }

    virtual QStringList extraServerArguments() const { return {}; }

    void TearDown() override
    {
        for (Participant *p : {&a, &b})
            p->program.kill();
        server.process().closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
    }

    void start(Participant &p)
    {
        const QString root = testenv::workFolder() + QLatin1Char('/') + p.name;
        p.home = root + QStringLiteral("/home");
        const QString config = root + QStringLiteral("/config");
        const QString runtime = root + QStringLiteral("/runtime");
        for (const QString &folder : {p.home, config, runtime})
            ASSERT_TRUE(QDir().mkpath(folder));
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The server, a user name and the plain-HTTP confirmation, stored in
        // this participant's own settings as the Options dialog would. The
        // password goes to this process's secret store, not the child's: the
        // child signs in without one, which the loopback server takes.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        HttpConfiguration configuration;
        configuration.parseConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("80"), QStringLiteral("http"),
                                         QStringLiteral("index.html"));
        HttpConfiguration::postConfiguration(QStringLiteral("ServerSettings"), QStringLiteral("127.0.0.1"),
                                             QString::number(port), QStringLiteral("http"),
                                             QStringLiteral("/pb"));
        HttpConfiguration::confirmPlainHttp(QStringLiteral("ServerSettings"));
        PasswordCookie().postCredentials(QStringLiteral("UserSettings"), p.name.toLower(),
                                         QStringLiteral("pa55"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testenv::configFolder());

        EnvironmentScope environment;
        environment.set("HOME", p.home);
        environment.set("XDG_CONFIG_HOME", config);
        environment.set("XDG_RUNTIME_DIR", runtime);
        environment.set("DISPLAY", p.display);
        p.program.process().setWorkingDirectory(p.home);
        ASSERT_TRUE(p.program.start(QStringLiteral("vellumo"))) << qPrintable(p.name);
        // The injector opens its display on first use: open it now, on this
        // participant's server.
        p.input = std::make_unique<RealInput>();
        ASSERT_FALSE(p.input->screenSize().isEmpty()) << qPrintable(p.display);
    }

    // --- the server's record ----------------------------------------------------------

    QList<Request> requests()
    {
        m_serverText += QString::fromLocal8Bit(server.process().readAll());
        QList<Request> out;
        // Whole lines only: the last one may still be arriving.
        const QString whole = m_serverText.left(m_serverText.lastIndexOf(QLatin1Char('\n')) + 1);
        for (const QString &line : whole.split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() == 4 && f.at(0) == QLatin1String("request"))
                out.append({f.at(1).toInt(), f.at(2).toInt(), f.at(3)});
        }
        return out;
    }

    bool waitForRequests(const std::function<bool(const QList<Request> &)> &condition, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                server.process().waitForReadyRead(20);
                return condition(requests());
            },
            timeoutMs);
    }

    // The session of a participant whose pulls are the only ones not in `others`.
    QString pullingSession(const QStringList &others)
    {
        QString session;
        waitForRequests([&](const QList<Request> &list) {
            for (const Request &r : list)
                if (r.type == Pull && !others.contains(r.session)) {
                    session = r.session;
                    return true;
                }
            return false;
        });
        return session;
    }

    // --- user input ---------------------------------------------------------------------

    // File > Start Sharing or Stop Sharing, through the menu bar's keys.
    void fileMenuItem(Participant &p, int downs)
    {
        ASSERT_TRUE(p.input->focusWindowOf(p.program.pid()));
        p.input->key(QKeySequence(QStringLiteral("Alt+F")));
        for (int i = 0; i < downs; ++i)
            p.input->key(QKeySequence(Qt::Key_Down));
        p.input->key(QKeySequence(Qt::Key_Return));
    }

    void stroke(Participant &p, QPoint from, QPoint to)
    {
        p.input->moveTo(from);
        p.input->press();
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            p.input->moveTo(from + (to - from) * i / steps);
        p.input->release();
    }

    // The pixels of a short segment across a stroke.
    static QVector<QPoint> across(QPoint middle, bool vertical)
    {
        QVector<QPoint> out;
        for (int d = -8; d <= 8; ++d)
            out << (vertical ? middle + QPoint(0, d) : middle + QPoint(d, 0));
        return out;
    }
    static QVector<QRgb> colours(const Participant &p, const QVector<QPoint> &points)
    {
        QVector<QRgb> out;
        for (const QPoint &pt : points)
            out << p.pixel(pt);
        return out;
    }

    // Draws a stroke in A and returns where it changed A's screen, with the
    // colours it shows there.
    QVector<QPair<QPoint, QRgb>> drawInA(QPoint from, QPoint to, QPoint probe, bool probeVertical)
    {
        const QVector<QPoint> points = across(probe, probeVertical);
        const QVector<QRgb> before = colours(a, points);
        stroke(a, from, to);
        QVector<QPair<QPoint, QRgb>> changed;
        // Empty when nothing changed in time; the caller reports it.
        (void)QTest::qWaitFor(
            [&] {
                changed.clear();
                const QVector<QRgb> now = colours(a, points);
                for (int i = 0; i < points.size(); ++i)
                    if (!near(now.at(i), before.at(i)))
                        changed.append({points.at(i), now.at(i)});
                return !changed.isEmpty();
            },
            10000);
        return changed;
    }

    bool showsInB(const QVector<QPair<QPoint, QRgb>> &ink)
    {
        return QTest::qWaitFor(
            [&] {
                for (const auto &dot : ink)
                    if (!near(b.pixel(dot.first), dot.second))
                        return false;
                return true;
            },
            30000);
    }

    FakeWheel wheel;
    ChildProgram server;
    quint16 port = 0;
    OwnXServer secondServer;
    Participant a, b;

private:
    QString m_serverText;
};

// Rows below the first (New) that the keys pass; disabled rows are skipped,
// so Stop Sharing, once Start Sharing is disabled, takes its row.
constexpr int startSharingRow = 4;
constexpr int stopSharingRow = 4;
// The Page menu, right of File, Edit, Insert and View; on a page with a
// stroke, Delete Page comes after New, Duplicate and Clear Page.
constexpr int pageMenuRights = 4;
constexpr int deletePageRow = 3;

TEST_F(ProgramSharing, StrokesAndPagesOfOneReachTheOtherAndStoppingEndsTheSession)
{
    fileMenuItem(a, startSharingRow);
    const QString sessionA = pullingSession({});
    ASSERT_FALSE(sessionA.isEmpty()) << qPrintable(a.failure());
    fileMenuItem(b, startSharingRow);
    const QString sessionB = pullingSession({sessionA});
    ASSERT_FALSE(sessionB.isEmpty()) << qPrintable(b.failure());

    // A stroke across the middle of A's page shows in B's page at the same
    // place of B's screen.
    const QPoint c = a.centre();
    const QVector<QPoint> blankB = across(c, true);
    const QVector<QRgb> pageB = colours(b, blankB);
    const auto first = drawInA(c - QPoint(80, 0), c + QPoint(80, 0), c, true);
    ASSERT_FALSE(first.isEmpty()) << "the stroke left no ink in A\n" << qPrintable(a.failure());
    EXPECT_TRUE(showsInB(first)) << qPrintable(b.failure());

    // A new page in A appears in B, and a stroke drawn on it there too; B
    // now shows that page, without the first stroke.
    a.input->key(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    ASSERT_TRUE(a.waitForLog(QStringLiteral("Added page 2"))) << qPrintable(a.failure());
    ASSERT_TRUE(b.waitForLog(QStringLiteral("Added page 2"))) << qPrintable(b.failure());
    const QPoint right = c + QPoint(100, 0);
    const auto second = drawInA(right - QPoint(0, 60), right + QPoint(0, 60), right, false);
    ASSERT_FALSE(second.isEmpty()) << qPrintable(a.failure());
    EXPECT_TRUE(showsInB(second)) << qPrintable(b.failure());
    EXPECT_EQ(colours(b, blankB), pageB);

    // Deleting that page in A (Page > Delete Page, and Yes to the question)
    // removes it from B, which shows the first page again.
    ASSERT_TRUE(a.input->focusWindowOf(a.program.pid()));
    a.input->key(QKeySequence(QStringLiteral("Alt+F")));
    for (int i = 0; i < pageMenuRights; ++i)
        a.input->key(QKeySequence(Qt::Key_Right));
    for (int i = 0; i < deletePageRow; ++i)
        a.input->key(QKeySequence(Qt::Key_Down));
    a.input->key(QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.input->dialogsOf(a.program.pid()) == 1; }, 30000))
        << qPrintable(a.failure());
    ASSERT_TRUE(a.input->focusDialogOf(a.program.pid()));
    a.input->key(QKeySequence(Qt::Key_Y));
    EXPECT_TRUE(showsInB(first)) << qPrintable(b.failure());
    for (const auto &dot : second)
        EXPECT_FALSE(near(b.pixel(dot.first), dot.second)) << "the deleted page's stroke still shows in B";

    // Stop Sharing in A: A polls no more, then unshares, deletes and logs
    // out, in that order; B goes on polling.
    fileMenuItem(a, stopSharingRow);
    int logoutAt = -1;
    ASSERT_TRUE(waitForRequests([&](const QList<Request> &list) {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).type == Logout && list.at(i).session == sessionA)
                logoutAt = i;
        if (logoutAt < 0)
            return false;
        int pullsOfB = 0;
        for (int i = logoutAt + 1; i < list.size(); ++i)
            pullsOfB += list.at(i).type == Pull && list.at(i).session == sessionB;
        return pullsOfB >= 2;
    })) << qPrintable(a.failure());
    const QList<Request> list = requests();
    QList<int> endingOfA;
    int lastPullOfA = -1;
    for (int i = 0; i < list.size(); ++i) {
        const Request &r = list.at(i);
        if (r.session != sessionA)
            continue;
        if (r.type == Pull)
            lastPullOfA = i;
        else if ((r.type == Document && (r.kind == Unshare || r.kind == DocumentDelete)) || r.type == Logout)
            endingOfA.append(i);
    }
    ASSERT_EQ(endingOfA.size(), 3);
    EXPECT_EQ(list.at(endingOfA.at(0)).kind, int(Unshare));
    EXPECT_EQ(list.at(endingOfA.at(1)).kind, int(DocumentDelete));
    EXPECT_EQ(list.at(endingOfA.at(2)).type, int(Logout));
    EXPECT_LT(lastPullOfA, endingOfA.at(0)) << "A polled after it stopped sharing";
}

// The server answers page requests only after 4 s.
class SlowPageAnswers : public ProgramSharing
{
protected:
    QStringList extraServerArguments() const override
    {
        return {QStringLiteral("--delay"), QStringLiteral("6:4000")};
    }
};

TEST_F(SlowPageAnswers, AWindowWaitingForItsNewPageStillTakesThePen)
{
    fileMenuItem(a, startSharingRow);
    const QString sessionA = pullingSession({});
    ASSERT_FALSE(sessionA.isEmpty()) << qPrintable(a.failure());
    fileMenuItem(b, startSharingRow);
    ASSERT_FALSE(pullingSession({sessionA}).isEmpty()) << qPrintable(b.failure());

    // New Page in A: the page's request waits 4 s for its answer, and A's
    // pen goes on drawing meanwhile.
    a.input->key(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    ASSERT_TRUE(a.waitForLog(QStringLiteral("Added page 2"))) << qPrintable(a.failure());
    QElapsedTimer clock;
    clock.start();
    const QPoint c = a.centre();
    const auto ink = drawInA(c - QPoint(80, 0), c + QPoint(80, 0), c, true);
    const qint64 shownAfter = clock.elapsed();
    ASSERT_FALSE(ink.isEmpty()) << qPrintable(a.failure());
    std::printf("a stroke drawn while New Page waits 4 s: on A's screen %lld ms after it began\n",
                static_cast<long long>(shownAfter));
    EXPECT_LT(shownAfter, 2500) << "the stroke waited for the page request";

    // B hears of the new page once the server answers, and both go on.
    EXPECT_TRUE(b.waitForLog(QStringLiteral("Added page 2"))) << qPrintable(b.failure());
    EXPECT_EQ(a.program.process().state(), QProcess::Running) << qPrintable(a.failure());
    EXPECT_EQ(b.program.process().state(), QProcess::Running) << qPrintable(b.failure());
}

} // namespace
