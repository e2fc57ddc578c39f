// The real program in two processes: the first start runs the window, later
// starts hand it a document path or end silently.
#include "programlog.h"

#include <childprogram.h>
#include <fakepeers.h>
#include <localpeer.h>

#include <gtest/gtest.h>

#include <QDataStream>
#include <QLocalSocket>
#include <QRandomGenerator>

namespace {

const QString kAppId = QStringLiteral("Orvix Vellumo");

class ProgramEndToEnd : public ::testing::Test
{
protected:
    // A wheel answers, so that vellumo starts no real one.
    void SetUp() override { ASSERT_TRUE(wheel.listen()); }

    void startFirst(const QStringList &arguments = {})
    {
        ASSERT_TRUE(first.start(QStringLiteral("vellumo"), arguments));
        // The data log exists once the window is built.
        ASSERT_TRUE(QTest::qWaitFor([] { return QFile::exists(programlog::path()); }, 60000))
            << qPrintable(first.output());
    }

    // Runs a later start to its end; returns its output.
    QString runSecond(const QStringList &arguments)
    {
        ChildProgram second;
        EXPECT_TRUE(second.start(QStringLiteral("vellumo"), arguments));
        EXPECT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString();
        return second.output();
    }

    FakeWheel wheel;
    ChildProgram first;
};

TEST_F(ProgramEndToEnd, LaterStartsForwardOnlyPathsEndingInOvl)
{
    startFirst();
    const struct
    {
        QStringList arguments;
        bool sent;
    } cases[] = {
        {{QStringLiteral("C:/docs/Lesson.OVL")}, true},
        {{QStringLiteral("x.ovl.txt")}, false},
        {{QStringLiteral("MsgSnapshot")}, false},
        {{QStringLiteral("-f"), QStringLiteral("x.ovl")}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        const QString output = runSecond(c.arguments);
        EXPECT_FALSE(output.contains(QStringLiteral("did not take")));
        if (c.sent) {
            EXPECT_TRUE(
                programlog::waitFor(QStringLiteral("\nUnexpected file format. C:/docs/Lesson.OVL\n")));
        }
    }
    // Messages arrive in order: once this marker is handled, anything the
    // earlier starts had sent would have been handled too.
    runSecond({QStringLiteral("marker.ovl")});
    ASSERT_TRUE(programlog::waitFor(QStringLiteral("\nUnexpected file format. marker.ovl\n")));
    const QString log = programlog::text();
    EXPECT_EQ(log.count(QStringLiteral("Unexpected file format.")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("x.ovl.txt")));
    EXPECT_FALSE(log.contains(QStringLiteral("Snapshots")));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST_F(ProgramEndToEnd, FirstStartHandsItsArgumentToTheOpenCommand)
{
    startFirst({QStringLiteral("x.ovl")});
    EXPECT_TRUE(programlog::waitFor(QStringLiteral("\nUnexpected file format. x.ovl\n")));
}

TEST_F(ProgramEndToEnd, AForwardThatIsNotTakenIsReportedAndStillExitsZero)
{
    // This test holds the running instance's place and never answers.
    LocalPeer silent(kAppId);
    ASSERT_FALSE(silent.isClient());
    const QString output = runSecond({QStringLiteral("Lesson.ovl")});
    EXPECT_TRUE(output.contains(QStringLiteral("did not take \"Lesson.ovl\""))) << qPrintable(output);
}

// Writes one framed message (length, then bytes) and waits until the running
// instance answers or drops the connection.
void sendRaw(const QString &socketPath, const QByteArray &frame, bool complete = true)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(30000)) << qPrintable(socket.errorString());
    socket.write(frame);
    socket.waitForBytesWritten(30000);
    if (!complete) {
        socket.abort();
        return;
    }
    const bool answered = QTest::qWaitFor(
        [&] {
            socket.waitForReadyRead(50);
            return socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState;
        },
        30000);
    EXPECT_TRUE(answered);
    socket.abort();
}

QByteArray framed(const QByteArray &bytes)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << bytes;
    return frame;
}

TEST_F(ProgramEndToEnd, OutsideMessagesNeverCrashAndOnlyExactNamesAct)
{
    startFirst();
    const QString socketPath = LocalPeer(kAppId).socketPath();

    QList<QByteArray> frames;
    QRandomGenerator random(4711);
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(int(random.bounded(2000)), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        frames << framed(bytes);
    }
    frames << framed(QByteArray(200000, 'M'));
    frames << framed(QByteArray("\xff\xfe\xc3\x28MsgSnapshot\xa0\xa1", 17));
    for (const char *nearMiss : {"msgsnapshot", "MsgSnapshot ", " MsgSnapshot", "MSGSNAPSHOT",
                                 "msgannotation", "MsgAnnotation ", "MsgAnnotation\n", "MsgSnap"})
        frames << framed(QByteArray(nearMiss));
    frames << QByteArray::fromHex("fffffff0") + "MsgSnapshot"; // a length no one sends
    for (const QByteArray &frame : frames)
        sendRaw(socketPath, frame);
    sendRaw(socketPath, QByteArray::fromHex("00000064") + "MsgSnap", false); // cut short
    sendRaw(socketPath, QByteArray::fromHex("00"), false); // not even a length

    // Messages are handled in order: once this marker is, none of the near
    // misses started a snapshot (which selects the pointer on the wheel).
    const QString pointer = QStringLiteral("activate ItemTools4");
    sendRaw(socketPath, framed("marker.ovl"));
    ASSERT_TRUE(programlog::waitFor(QStringLiteral("\nUnexpected file format. marker.ovl\n")));
    EXPECT_EQ(wheel.count(pointer), 0);

    // The exact names act, once each.
    sendRaw(socketPath, framed("MsgSnapshot"));
    sendRaw(socketPath, framed("MsgAnnotation"));
    sendRaw(socketPath, framed("end.ovl"));
    ASSERT_TRUE(programlog::waitFor(QStringLiteral("\nUnexpected file format. end.ovl\n")));
    EXPECT_EQ(first.process().state(), QProcess::Running);
    EXPECT_TRUE(wheel.waitForCommand(pointer, 1, 30000));
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("\"MsgAnnotation\""), 30000));
    EXPECT_EQ(first.output().count(QStringLiteral("MsgAnnotation")), 1) << qPrintable(first.output());
}

} // namespace
