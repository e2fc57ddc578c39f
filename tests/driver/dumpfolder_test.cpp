#include "dumpfolder.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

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

TEST(DumpFolder, AFolderOthersCanChangeIsRefused)
{
    const QString folder = testenv::root() + "/shareddumps";
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + "/take.raw");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray native = QFile::encodeName(folder);
    QString path, error;
    for (mode_t mode : {mode_t(0777), mode_t(0775), mode_t(01777)}) {
        ASSERT_EQ(::chmod(native.constData(), mode), 0);
        EXPECT_FALSE(createDumpFile(folder, "new.raw", &path, &error)) << std::oct << mode;
        EXPECT_FALSE(findReplayFile(folder, "take.raw", &path, &error)) << std::oct << mode;
    }
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    EXPECT_TRUE(findReplayFile(folder, "take.raw", &path, &error)) << qPrintable(error);
    if (::geteuid() == 0) {
        // Another user's folder, even a private one.
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        EXPECT_FALSE(findReplayFile(folder, "take.raw", &path, &error));
        EXPECT_FALSE(createDumpFile(folder, "new.raw", &path, &error));
    }
    EXPECT_FALSE(QFile::exists(folder + "/new.raw"));
}
