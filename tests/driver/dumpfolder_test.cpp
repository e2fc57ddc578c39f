#include "dumpfolder.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(DumpFolder, OnlyPlainNamesInsideTheFolder)
{
    const QString folder = testenv::root() + "/dumps";
    QString path, error;
    for (const char *bad : {"", ".", "..", "../x", "/etc/passwd", "a/b"}) {
        EXPECT_FALSE(createDumpFile(folder, bad, &path, &error)) << bad;
        EXPECT_FALSE(findReplayFile(folder, bad, &path, &error)) << bad;
    }
    ASSERT_TRUE(createDumpFile(folder, "session.raw", &path, &error)) << qPrintable(error);
    EXPECT_EQ(path, folder + "/session.raw");
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // Dumps are created new: an existing file is never truncated.
    EXPECT_FALSE(createDumpFile(folder, "session.raw", &path, &error));
    EXPECT_TRUE(findReplayFile(folder, "session.raw", &path, &error));
    EXPECT_FALSE(findReplayFile(folder, "missing.raw", &path, &error));
}

TEST(DumpFolder, SymbolicLinksAreNeverFollowed)
{
    const QString folder = testenv::root() + "/dumps";
    QDir().mkpath(folder);
    const QString target = testenv::root() + "/outside.txt";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(QFile::link(target, folder + "/link.raw"));
    QString path, error;
    EXPECT_FALSE(createDumpFile(folder, "link.raw", &path, &error));
    EXPECT_FALSE(findReplayFile(folder, "link.raw", &path, &error));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");

    // A dump folder that is itself a link is refused.
    const QString linkedFolder = testenv::root() + "/linkeddumps";
    ASSERT_TRUE(QFile::link(testenv::root(), linkedFolder));
    EXPECT_FALSE(createDumpFile(linkedFolder, "x.raw", &path, &error));
    EXPECT_FALSE(QFile::exists(testenv::root() + "/x.raw"));
}
