/*
 * Checks which folders and file names createDumpFile and findReplayFile accept, using real
 * folders, links, modes and owners under testenv::root(). Both functions face mostly the same
 * cases, since writing a dump and reading a replay must refuse the same places. After refusals the
 * tests also look at the disk, to show that nothing was created or changed behind a false result.
 * Cases that need a second user run only where the process may switch to one or give files away.
 */
#include "dumpfolder.h"

#include <otheruser.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <atomic>
#include <cstdio>

#include <sys/mman.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(DumpFolder, OnlyPlainNamesInsideTheFolder)
{
    const QString folder = testenv::root() + "/dumps";
    QString path, error;
    // Covers an empty name, both dot names, a climb to the parent, an absolute path and a
    // subfolder.
    for (const char *bad : {"", ".", "..", "../x", "/etc/passwd", "a/b"}) {
        EXPECT_FALSE(createDumpFile(folder, bad, &path, &error)) << bad;
        EXPECT_FALSE(findReplayFile(folder, bad, &path, &error)) << bad;
    }
    ASSERT_TRUE(createDumpFile(folder, "session.raw", &path, &error)) << qPrintable(error);
    EXPECT_EQ(path, folder + "/session.raw");
    // The test does not make this folder itself, so these are the permissions createDumpFile gave
    // it.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // Dumps are created new: an existing file is never truncated.
    EXPECT_FALSE(createDumpFile(folder, "session.raw", &path, &error));
    // The dump created above now serves as the replay file, so both functions agree on where a
    // name leads.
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
    // Reading the target back shows that the refused create neither truncated it nor wrote through
    // the link.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");

    // A dump folder that is itself a link is refused.
    const QString linkedFolder = testenv::root() + "/linkeddumps";
    ASSERT_TRUE(QFile::link(testenv::root(), linkedFolder));
    EXPECT_FALSE(createDumpFile(linkedFolder, "x.raw", &path, &error));
    // The link points at root() itself, so a file created through it would appear here.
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
    // Write permission for the group alone is enough for a refusal. The sticky bit in 01777 does
    // not help the dump folder itself, although it does for a folder above it.
    for (mode_t mode : {mode_t(0777), mode_t(0775), mode_t(01777)}) {
        ASSERT_EQ(::chmod(native.constData(), mode), 0);
        EXPECT_FALSE(createDumpFile(folder, "new.raw", &path, &error)) << std::oct << mode;
        EXPECT_FALSE(findReplayFile(folder, "take.raw", &path, &error)) << std::oct << mode;
    }
    // With 0755 others may read but not write. The same file is now found, so the mode alone
    // caused the refusals above.
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    EXPECT_TRUE(findReplayFile(folder, "take.raw", &path, &error)) << qPrintable(error);
    // Only root may give a folder to another user, so other runs leave this part out.
    if (::geteuid() == 0) {
        // Another user's folder, even a private one.
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        EXPECT_FALSE(findReplayFile(folder, "take.raw", &path, &error));
        EXPECT_FALSE(createDumpFile(folder, "new.raw", &path, &error));
    }
    // Looked at last, so it covers each refused attempt to create new.raw in this test.
    EXPECT_FALSE(QFile::exists(folder + "/new.raw"));
}

TEST(DumpFolder, EveryFolderAboveMustBeOutOfOtherUsersReach)
{
    // root()/above/dumps, with "above" changed case by case.
    const QString above = testenv::root() + "/above";
    const QString folder = above + "/dumps";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The dump folder itself stays private throughout, which leaves the state of "above" to decide
    // each case.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    {
        QFile f(folder + "/take.raw");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray native = QFile::encodeName(above);
    struct Case
    {
        const char *name;
        mode_t mode;
        bool otherOwner;
        // The result expected from both the replay lookup and the dump creation.
        bool usable;
    };
    const Case cases[] = {
        {"private", 0700, false, true},
        {"readable by all", 0755, false, true},
        {"writable by all", 0777, false, false},
        {"writable by the group", 0775, false, false},
        // As /tmp: nobody else may move the folder the driver owns.
        {"sticky and writable by all", 01777, false, true},
        {"another user's", 0755, true, false},
        {"another user's, sticky", 01777, true, false},
    };
    for (const Case &c : cases) {
        if (c.otherOwner && ::geteuid() != 0)
            continue; // needs root to give the folder away
        // Owner and mode are both set for each case, so nothing carries over from the case before.
        ASSERT_EQ(::chown(native.constData(), c.otherOwner ? otheruser::kUid : ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        QString path, error;
        EXPECT_EQ(findReplayFile(folder, "take.raw", &path, &error), c.usable) << c.name;
        // The file is named after the case, for example readable_by_all, because a name used by an
        // earlier case would be refused as already existing.
        EXPECT_EQ(createDumpFile(folder, QByteArray(c.name).replace(' ', '_'), &path, &error), c.usable)
            << c.name;
        if (!c.usable) {
            // Ties the refusal to the folder above; a refusal for some other reason would fail
            // here.
            EXPECT_TRUE(error.contains("above the dump folder")) << qPrintable(error);
        }
    }
    // Back to a state that is accepted, so that the link is the only reason left for the refusals
    // below.
    ASSERT_EQ(::chown(native.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(native.constData(), 0700), 0);

    // A link anywhere on the way is not followed, even to a good folder.
    const QString linked = testenv::root() + "/linkedabove";
    ASSERT_TRUE(QFile::link(above, linked));
    QString path, error;
    EXPECT_FALSE(findReplayFile(linked + "/dumps", "take.raw", &path, &error));
    EXPECT_FALSE(createDumpFile(linked + "/dumps", "new.raw", &path, &error));
    EXPECT_FALSE(QFile::exists(folder + "/new.raw"));
}

// Another user swaps the configured folder for a link to a root-only folder
// while the driver creates dumps and looks for replay files in it.
TEST(DumpFolder, AFolderSwappedByAnotherUserNeverLeadsElsewhere)
{
    SKIP_UNLESS_OTHER_USER();
    otheruser::letThrough(testenv::root());
    const QString shared = testenv::root() + "/shared";
    const QString secret = testenv::root() + "/secret";
    ASSERT_TRUE(QDir().mkpath(shared + "/dumps"));
    ASSERT_TRUE(QDir().mkpath(secret));
    // Write permission without the sticky bit lets the other user rename "dumps", although that
    // folder is private and not theirs.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared + "/dumps").constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0700), 0);
    // Both folders hold a take.raw, so a lookup that followed the link would succeed and be
    // counted.
    for (const QString &f : {shared + "/dumps/take.raw", secret + "/take.raw"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray dumps = QFile::encodeName(shared + "/dumps");
    const QByteArray parked = QFile::encodeName(shared + "/parked");
    const QByteArray target = QFile::encodeName(secret);
    // The counter lives in a shared mapping so that increments made in the child process are
    // visible here; an ordinary variable would be a separate copy in each process.
    auto *swaps = static_cast<std::atomic<int> *>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(swaps, MAP_FAILED);
    new (swaps) std::atomic<int>(0);
    otheruser::Child swapper;
    ASSERT_TRUE(swapper.start([&] {
        // Each round parks the real folder, puts the link in its place, counts, and then puts the
        // folder back. The loop has no end of its own and runs until the child is stopped.
        for (;;) {
            if (std::rename(dumps.constData(), parked.constData()) == 0) {
                (void)!::symlink(target.constData(), dumps.constData());
                swaps->fetch_add(1);
                ::unlink(dumps.constData());
                std::rename(parked.constData(), dumps.constData());
            }
        }
        return 0;
    }));
    // The attempts start only once a swap has happened, so they really run against a busy swapper.
    ASSERT_TRUE(QTest::qWaitFor([&] { return swaps->load() > 0; }, 10000));
    int replayed = 0, created = 0;
    for (int i = 0; i < 3000; ++i) {
        QString path, error;
        if (findReplayFile(shared + "/dumps", "take.raw", &path, &error))
            ++replayed;
        // The names d0 to d2999 are all different, so no refusal can come from a file that already
        // exists.
        if (createDumpFile(shared + "/dumps", QByteArray("d") + QByteArray::number(i), &path, &error))
            ++created;
    }
    swapper.stop();
    // The count is read before the mapping goes away.
    const int swapped = swaps->load();
    ::munmap(swaps, sizeof(std::atomic<int>));
    EXPECT_GT(swapped, 0);
    // The folder sits in a folder anyone may write: refused every time, and
    // nothing appeared in the root-only folder.
    EXPECT_EQ(replayed, 0);
    EXPECT_EQ(created, 0);
    // Only the file placed by the test may be there; a dump created through the link would add a
    // name.
    EXPECT_EQ(QDir(secret).entryList(QDir::Files), QStringList{"take.raw"});
}
