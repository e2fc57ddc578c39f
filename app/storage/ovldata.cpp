/*
 * Keeps the header, board information and pages of a document and exchanges the first two with the
 * record layer. The update methods fill fields that are still empty or zero, the load methods copy
 * out to a CNativeFormat, and the setOVL methods copy in from one. Board information travels
 * without its version, which each side keeps as its own.
 */
#include "ovldata.h"

#include "base/shapemode.h"
#include "base/helpers.h"
#include "storage/nativedocumentwindow.h"
#include "storage/ovlpage.h"

#include <cstring>

OVLData::OVLData(uint16_t version)
{
    // The order matters: reset sets the versions in the document and its header to 0, and
    // SetVersion then puts the wanted one in.
    reset();
    SetVersion(version);
}

OVLData::~OVLData() = default;

void OVLData::SetVersion(uint16_t version)
{
    m_version = version;
    m_versionType2->sVersion = version;
    m_boardInfo->version = version;
}

void OVLData::reset()
{
    // Everything but the Mac flag of the header.
    const bool mac = m_versionType2->lastModifierWasMac;
    *m_versionType2 = CNativeFormat::VersionType2();
    m_versionType2->lastModifierWasMac = mac;
    // Of the board information just the text is cleared here; its sizes, page count and version
    // stay until they are overwritten.
    m_boardInfo->strInfo.clear();
    m_reserved3 = m_boardWidth = m_boardHeight = m_reserved4 = m_hasMasterPage = 0;
    m_version = 0;
    m_pages.clear();
    m_masterPage.reset();
}

void OVLData::setOVLPage(std::unique_ptr<OVLPage> page)
{
    m_pages.push_back(std::move(page));
}

bool OVLData::updateVersionType2()
{
    const QString creator = QStringLiteral("Original Creator: ") + editionName() + QStringLiteral(" - ")
        + platformVersionText() + QStringLiteral(" \r\n");
    if (m_versionType2->strOriginalCreator.empty()) {
        const QByteArray b = creator.toLatin1();
        m_versionType2->strOriginalCreator.assign(b.constData(), static_cast<size_t>(b.size()));
    }
    // A first byte of 0 marks a signature not yet set. The target holds 18 bytes and the constant
    // 19, so the last byte of the constant is not copied.
    if (m_versionType2->strSignature[0] == 0)
        std::memcpy(m_versionType2->strSignature, CNativeFormat::Signature, 18);
    if (m_versionType2->strLastModifier.empty())
        m_versionType2->strLastModifier = "Last Modified By: vellumo.exe (Windows) \r\n";
    if (m_versionType2->sVersion == 0)
        m_versionType2->sVersion = CNativeFormat::CurrentVersion;
    m_versionType2->lastModifierWasMac = false;
    return true;
}

bool OVLData::updateUserMeetingBoardInfo()
{
    Q_ASSERT(m_Parent);
    if (!m_Parent)
        return true;
    const QRectF rect = m_Parent->documentPageRect();
    if (m_boardInfo->iBoardWidth == 0)
        m_boardInfo->iBoardWidth = static_cast<int32_t>(rect.width());
    if (m_boardInfo->iBoardHeight == 0)
        m_boardInfo->iBoardHeight = static_cast<int32_t>(rect.height());
    // The page count is a 16-bit field, so 70000 pages would be stored as 65535. A count already
    // set is kept.
    if (m_boardInfo->sNumPages == 0)
        m_boardInfo->sNumPages = static_cast<uint16_t>(qMin(m_Parent->documentPages().size(), 65535));
    if (m_boardInfo->version == 0)
        m_boardInfo->version = CNativeFormat::CurrentVersion;
    return true;
}

bool OVLData::loadVersionType2(const CNativeFormat &nf) const
{
    CNativeFormat::VersionType2 &t = *nf.m_versionType2;
    t.sVersion = m_versionType2->sVersion;
    // Unset texts are skipped, so the defaults already in the record layer survive; version and
    // Mac flag are copied regardless.
    if (m_versionType2->strSignature[0] != 0)
        std::memcpy(t.strSignature, m_versionType2->strSignature, 18);
    if (!m_versionType2->strOriginalCreator.empty())
        t.strOriginalCreator = m_versionType2->strOriginalCreator;
    if (!m_versionType2->strLastModifier.empty())
        t.strLastModifier = m_versionType2->strLastModifier;
    t.lastModifierWasMac = m_versionType2->lastModifierWasMac;
    return true;
}

bool OVLData::setOVLVersionType2(const CNativeFormat &nf)
{
    *m_versionType2 = *nf.m_versionType2;
    return true;
}

bool OVLData::loadUserMeetingBoardInfo(const CNativeFormat &nf) const
{
    const uint16_t v = nf.m_boardInfo->version;
    *nf.m_boardInfo = *m_boardInfo;
    nf.m_boardInfo->version = v;
    // The size is taken from the text itself, as the copied iInfoSize may no longer match it.
    nf.m_boardInfo->iInfoSize = static_cast<int32_t>(m_boardInfo->strInfo.size());
    return true;
}

bool OVLData::setOVLUserMeetingBoardInfo(const CNativeFormat &nf)
{
    const uint16_t v = m_boardInfo->version;
    *m_boardInfo = *nf.m_boardInfo;
    m_boardInfo->version = v;
    // These members repeat values of the board information and are refreshed here, after the copy.
    m_reserved3 = m_boardInfo->iReserved3;
    m_boardWidth = m_boardInfo->iBoardWidth;
    m_boardHeight = m_boardInfo->iBoardHeight;
    m_reserved4 = m_boardInfo->iReserved4;
    m_hasMasterPage = m_boardInfo->sHasMasterPage;
    return true;
}
