#pragma once
// A small block of memory that one user's programs share (the wheel's owner,
// place and "active" flag): a file in the user's private runtime folder,
// mapped into memory. Only the user can reach it; a file found there that is
// not a regular file of the user, kept to the user (0600), is never used.
// The file goes with the last program that detaches from it; one left by a
// program that crashed stays, as its contents say who wrote them.
#include <QString>

class UserBlock
{
public:
    enum Access { ReadOnly, ReadWrite };

    explicit UserBlock(const QString &key = QString());
    ~UserBlock();
    UserBlock(const UserBlock &) = delete;
    UserBlock &operator=(const UserBlock &) = delete;

    // Detaches first.
    void setKey(const QString &key);
    QString key() const { return m_key; }
    // The file: the key inside the runtime folder.
    QString path() const;

    // Creates a new zero-filled block of size bytes and attaches to it; false
    // when one exists (attach to it then) or on failure. A file in its place
    // that is not the user's own block is removed first.
    bool create(int size);
    bool attach(Access access = ReadWrite);
    bool detach();
    bool isAttached() const { return m_data != nullptr; }
    int size() const { return m_size; }
    void *data() { return m_access == ReadWrite ? m_data : nullptr; }
    const void *constData() const { return m_data; }

    // Excludes the user's other programs from the block (waits for them).
    bool lock();
    bool unlock();

    QString errorString() const { return m_error; }

private:
    bool openFolder();
    bool useOpened(int fd, Access access);
    bool fail(const QString &what);

    QString m_key;
    QString m_error;
    int m_fd = -1;
    void *m_data = nullptr;
    int m_size = 0;
    Access m_access = ReadWrite;
};
