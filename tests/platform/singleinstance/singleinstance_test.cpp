/*
 * Runs singleinstance_probe as separate processes and judges by their output which one became the
 * running instance and which messages reached it. Each such test waits for "primary" before
 * starting the next process, since otherwise either could become the instance. Two tests use
 * LocalPeer directly in this process instead.
 */
#include "childprogram.h"

#include <gtest/gtest.h>

#include <localpeer.h>

TEST(SingleInstance, SecondStartDeliversItsMessage)
{
    ChildProgram first;
    ASSERT_TRUE(first.start(QStringLiteral("singleinstance_probe"), {QStringLiteral("probe.app")}));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("primary"))) << qPrintable(first.output());

    ChildProgram second;
    // The space, colon and slash check that the text arrives whole, as one message.
    ASSERT_TRUE(second.start(QStringLiteral("singleinstance_probe"),
                             {QStringLiteral("probe.app"), QStringLiteral("open C:/a b.ovl")}));
    ASSERT_TRUE(second.waitForFinished());
    EXPECT_TRUE(second.output().contains(QStringLiteral("sent: 1"))) << qPrintable(second.output());
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("received: open C:/a b.ovl")));

    // The probe leaves its event loop on the text "quit", so the first process ends by itself with
    // exit code 0.
    ChildProgram quitter;
    ASSERT_TRUE(quitter.start(QStringLiteral("singleinstance_probe"),
                              {QStringLiteral("probe.app"), QStringLiteral("quit")}));
    ASSERT_TRUE(quitter.waitForFinished());
    EXPECT_TRUE(first.waitForFinished());
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(SingleInstance, StartAfterACrashBecomesTheRunningInstance)
{
    ChildProgram crashed;
    ASSERT_TRUE(crashed.start(QStringLiteral("singleinstance_probe"), {QStringLiteral("probe.app")}));
    ASSERT_TRUE(crashed.waitForOutput(QStringLiteral("primary")));
    crashed.kill(); // leaves its lock file and socket file behind

    // Printing "primary" shows that the leftovers did not make this start a client; the message
    // sent below shows that it can also be reached.
    ChildProgram next;
    ASSERT_TRUE(next.start(QStringLiteral("singleinstance_probe"), {QStringLiteral("probe.app")}));
    EXPECT_TRUE(next.waitForOutput(QStringLiteral("primary"))) << qPrintable(next.output());

    ChildProgram sender;
    ASSERT_TRUE(sender.start(QStringLiteral("singleinstance_probe"),
                             {QStringLiteral("probe.app"), QStringLiteral("hello")}));
    ASSERT_TRUE(sender.waitForFinished());
    EXPECT_TRUE(sender.output().contains(QStringLiteral("sent: 1")));
    EXPECT_TRUE(next.waitForOutput(QStringLiteral("received: hello")));
}

TEST(SingleInstance, DifferentIdsDoNotMeet)
{
    // Both peers are alive at the same time, so neither could be the owner twice over if the ids
    // shared a lock.
    LocalPeer a(QStringLiteral("first.app"));
    LocalPeer b(QStringLiteral("second.app"));
    EXPECT_FALSE(a.isClient());
    EXPECT_FALSE(b.isClient());
    EXPECT_NE(a.socketPath(), b.socketPath());
}

TEST(SingleInstance, MessageToNoListenerFailsWithinTheTimeout)
{
    // The lock is held but nobody listens: the send gives up at its deadline.
    LocalPeer owner(QStringLiteral("deaf.app"));
    // Asked before the sender exists, which settles which of the two is the owner.
    ASSERT_FALSE(owner.isClient());
    LocalPeer sender(QStringLiteral("deaf.app"));
    ASSERT_TRUE(sender.isClient());
    // The owner's event loop never runs here, so the message is never read.
    EXPECT_FALSE(sender.sendMessage(QStringLiteral("x"), 300));
}

TEST(SingleInstance, ActivationWindowIsShownBeforeTheMessageArrives)
{
    ChildProgram first;
    // The empty message only fills its place, because the probe looks for "--window" in its third
    // argument. As the first start it sends nothing.
    ASSERT_TRUE(first.start(QStringLiteral("singleinstance_probe"),
                            {QStringLiteral("activation.app"), QString(), QStringLiteral("--window")}));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("primary")));

    ChildProgram second;
    ASSERT_TRUE(second.start(QStringLiteral("singleinstance_probe"),
                             {QStringLiteral("activation.app"), QStringLiteral("wake")}));
    ASSERT_TRUE(second.waitForFinished());
    // The probe adds "(window visible)" only if the window is already shown when its message
    // handler runs, so this text proves the order.
    EXPECT_TRUE(first.waitForOutput(QStringLiteral("received: wake (window visible)")))
        << qPrintable(first.output());
}
