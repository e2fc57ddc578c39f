/*
 * Serves as the meeting point of record layer and main window: values pass in and out through a
 * CNativeFormat, and the window supplies what is still unset. It owns its pages and keeps them in
 * the order they were added.
 */
#pragma once
// A native document in memory: file header, board information, pages and
// master page.

#include "storage/cnativeformat.h"

#include <QObject>

#include <memory>
#include <vector>

class NativeDocumentWindow;
class OVLPage;

class OVLData : public QObject
{
    Q_OBJECT
public:
    explicit OVLData(uint16_t version);
    // Defined in the source file, since deleting the pages needs the complete OVLPage.
    ~OVLData() override;

    void SetVersion(uint16_t version);
    void reset();
    void setOVLPage(std::unique_ptr<OVLPage> page);

    bool updateVersionType2();
    bool updateUserMeetingBoardInfo();
    bool loadVersionType2(const CNativeFormat &nf) const;
    bool setOVLVersionType2(const CNativeFormat &nf);
    bool loadUserMeetingBoardInfo(const CNativeFormat &nf) const;
    bool setOVLUserMeetingBoardInfo(const CNativeFormat &nf);

    int32_t m_reserved3 = 0;
    int32_t m_boardWidth = 0;
    int32_t m_boardHeight = 0;
    int32_t m_reserved4 = 0;
    int32_t m_hasMasterPage = 0;
    uint16_t m_version = 0;
    const std::unique_ptr<CNativeFormat::VersionType2> m_versionType2 =
        std::make_unique<CNativeFormat::VersionType2>();
    const std::unique_ptr<CNativeFormat::UserMeetingBoardInfo> m_boardInfo =
        std::make_unique<CNativeFormat::UserMeetingBoardInfo>();
    std::vector<std::unique_ptr<OVLPage>> m_pages;
    std::unique_ptr<OVLPage> m_masterPage;
    // Not owned. It must be set before updateUserMeetingBoardInfo is called, and reset leaves it
    // alone.
    NativeDocumentWindow *m_Parent = nullptr;
};
