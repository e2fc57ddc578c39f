// The wheel's shared blocks: files of the user's own in the private runtime
// folder, never one somebody else put there.
#include "shared/userblock.h"

#include <otheruser.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// lstat looks at a link itself, not at its target. If the path is missing the structure stays
// zeroed, so the checks on type and mode fail.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::lstat(native(path).constData(), &st);
    return st;
}

} // namespace

// The file lives as long as somebody holds the block. The creator has no special part: it leaves
// first here, and the file goes when the second holder detaches.
TEST(UserBlock, SharedBetweenHoldersAndGoneWithTheLast)
{
    UserBlock first("block-1");
    ASSERT_TRUE(first.create(8)) << qPrintable(first.errorString());
    EXPECT_EQ(first.size(), 8);
    EXPECT_EQ(statOf(first.path()).st_mode & 07777, 0600u);
    EXPECT_EQ(std::memcmp(first.constData(), "\0\0\0\0\0\0\0\0", 8), 0);
    UserBlock second("block-1");
    EXPECT_FALSE(second.create(8)) << "it exists";
    ASSERT_TRUE(second.attach());
    ASSERT_TRUE(first.lock());
    std::memcpy(first.data(), "wheel", 5);
    first.unlock();
    EXPECT_EQ(QByteArray(static_cast<const char *>(second.constData()), 5), "wheel");
    UserBlock reader("block-1");
    ASSERT_TRUE(reader.attach(UserBlock::ReadOnly));
    // A read-only holder gets no writable pointer, yet it can still take the lock.
    EXPECT_EQ(reader.data(), nullptr);
    EXPECT_TRUE(reader.lock());
    reader.unlock();
    first.detach();
    reader.detach();
    EXPECT_TRUE(QFile::exists(second.path()));
    second.detach();
    EXPECT_FALSE(QFile::exists(second.path()));
    EXPECT_FALSE(reader.attach(UserBlock::ReadOnly));
}

// The child leaves a block behind without detaching. Its file and content must survive for the
// next process, and the dead holder must not count, or the last detach would leave the file in
// place.
TEST(UserBlock, AHolderThatCrashedLeavesItsBlockForTheNext)
{
    const QString path = UserBlock("block-2").path();
    const pid_t child = ::fork();
    if (child == 0) {
        UserBlock block("block-2");
        // _exit skips destructors, so the block is not cleaned up on the way out.
        if (block.create(4))
            std::memcpy(block.data(), "dead", 4);
        ::_exit(0); // no detach, as a crash
    }
    ASSERT_GT(child, 0);
    // Waiting makes sure the child is gone, so it can neither still be writing nor count as a
    // holder.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    UserBlock next("block-2");
    EXPECT_FALSE(next.create(4));
    ASSERT_TRUE(next.attach());
    EXPECT_EQ(QByteArray(static_cast<const char *>(next.constData()), 4), "dead");
    next.detach();
    EXPECT_FALSE(QFile::exists(path));
}

// What may lie under a block's name: only the user's own private file is
// used; anything else is refused and made anew, without touching what a
// link points to.
TEST(UserBlock, AFileThatIsNotTheUsersOwnBlockIsNeverUsed)
{
    const QString target = testenv::root() + "/target";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> plant;
        bool needsRoot;
    };
    // O_EXCL makes planting fail if something is left from the case before. The umask can strip
    // bits from the mode given to open, turning 0666 into 0644 for instance, so fchmod sets it
    // again exactly.
    auto file = [](const QString &path, mode_t mode) {
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL, mode);
        const bool ok = fd >= 0 && ::write(fd, "evil", 4) == 4 && ::fchmod(fd, mode) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    const Case cases[] = {
        {"readable and writable by all", [&](const QString &p) { return file(p, 0666); }, false},
        {"readable by the group", [&](const QString &p) { return file(p, 0640); }, false},
        {"another user's, private",
         [&](const QString &p) {
             return file(p, 0600) && ::chown(native(p).constData(), otheruser::kUid, otheruser::kUid) == 0;
         },
         true},
        {"a link to a file of the user's",
         [&](const QString &p) { return ::symlink(native(target).constData(), native(p).constData()) == 0; },
         false},
        {"a folder", [&](const QString &p) { return ::mkdir(native(p).constData(), 0700) == 0; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user takes root, so that case is skipped for anyone else.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        UserBlock block("planted");
        ASSERT_TRUE(c.plant(block.path()));
        EXPECT_FALSE(block.attach());
        EXPECT_FALSE(block.isAttached());
        if (QFileInfo(block.path()).isDir()) {
            // Not removed as a file: refused, with the reason.
            EXPECT_FALSE(block.create(4));
            EXPECT_FALSE(block.errorString().isEmpty());
            ASSERT_TRUE(QDir().rmdir(block.path()));
            continue;
        }
        ASSERT_TRUE(block.create(4)) << qPrintable(block.errorString());
        const struct stat st = statOf(block.path());
        // As statOf does not follow links, this also shows that a planted link was replaced by a
        // real file.
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Zeros prove that the planted "evil" is not carried into the new block.
        EXPECT_EQ(std::memcmp(block.constData(), "\0\0\0\0", 4), 0);
        // Detaching the last holder removes the file, which frees the name for the next case.
        block.detach();
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Creating a block where the link lay must not write through it, so the target keeps its
    // content.
    EXPECT_EQ(f.readAll(), "keep");
}

// The block itself would be private, but in a folder others can write to, they could replace it.
// create refuses before leaving a file there, and the same object works once the folder is 0700
// again.
TEST(UserBlock, ARuntimeFolderOthersCanWriteHoldsNoBlock)
{
    const QByteArray folder = native(testenv::runtimeFolder());
    ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
    UserBlock block("open");
    EXPECT_FALSE(block.create(4));
    EXPECT_TRUE(block.errorString().contains("private")) << qPrintable(block.errorString());
    EXPECT_FALSE(QFile::exists(block.path()));
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    EXPECT_TRUE(block.create(4));
}

TEST(UserBlock, AnotherUserCanNeitherReadNorChangeIt)
{
    SKIP_UNLESS_OTHER_USER();
    UserBlock block("private");
    ASSERT_TRUE(block.create(4));
    std::memcpy(block.data(), "mine", 4);
    // Even with the folders on the way opened for searching.
    otheruser::letThrough(testenv::root());
    otheruser::letThrough(testenv::runtimeFolder());
    const QByteArray path = native(block.path());
    // The result names the step that went wrong: 1 is an open that succeeded, 2 an open refused
    // for a reason other than permission, 3 a deletion that worked. Deleting depends on the rights
    // to the folder, not on those to the file.
    const int result = otheruser::run([&] {
        for (int flags : {O_RDONLY, O_RDWR}) {
            const int fd = ::open(path.constData(), flags);
            if (fd >= 0)
                return 1;
            if (errno != EACCES)
                return 2;
        }
        return ::unlink(path.constData()) == 0 ? 3 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(QByteArray(static_cast<const char *>(block.constData()), 4), "mine");
}
