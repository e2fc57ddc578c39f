#pragma once
// The process-wide document manager: opens native documents into pages and
// saves pages as native documents.

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class NativeDocumentWindow;
class OVLData;

class VellumoFileManager : public QObject
{
    Q_OBJECT
public:
    static VellumoFileManager *Instance();
    static void Destroy();

    bool Read(const QString &path, bool binary);
    bool readOVLFile(const QString &path);
    void loadOVLobjects();
    // What the user should hear about the document just loaded (a part left
    // out); empty when nothing.
    QString loadNotice() const { return m_loadNotice; }
    // A master page is drawn into a picture of the whole page; only boards
    // up to this size (either way round) get one.
    static constexpr int kLargestMasterLong = 7680;
    static constexpr int kLargestMasterShort = 4320;
    bool Write(const QString &path, bool binary);
    bool writeOVLFile(const QString &path);
    void updateOVLData();
    void clearOVLData();

    // The data-log lines of the last failed write, for the message box of a
    // save the user asked for.
    QString lastWriteError() const { return m_lastWriteError; }

    QString m_FileName;
    NativeDocumentWindow *m_Vellumo = nullptr;
    std::unique_ptr<OVLData> m_OVLData;
    int m_PageCount = 0;

private:
    VellumoFileManager() = default;
    ~VellumoFileManager() override;
    friend struct std::default_delete<VellumoFileManager>;
    void log(const QString &text);
    void writeFailed(const QString &text);

    QString m_lastWriteError;
    QString m_loadNotice;
    static std::unique_ptr<VellumoFileManager> m_ThisObj;
    static QMutex m_Mutex;
};
