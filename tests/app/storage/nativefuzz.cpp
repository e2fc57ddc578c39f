/*
 * Feeds the same bytes to two readers, first as a native document and then as RTF. The native pass
 * goes version record, board info, pages, all from one stream, and stops at the first read that
 * fails. Objects of each loaded page then go through image inflation, font building and unscaling,
 * steps the test calls itself.
 */
#include "nativefuzz.h"

#include "storage/cnativeformat.h"
#include "storage/ovlobject.h"
#include "storage/ovlpage.h"

#include <rtfbridge.h>

#include <QString>

#include <sstream>
#include <string>

int nativeFuzzOne(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::istringstream in(bytes, std::ios::binary);
    CNativeFormat nf(CNativeFormat::CurrentVersion);
    if (nf.readVersionType2(in) && nf.m_versionType2->sVersion <= CNativeFormat::CurrentVersion) {
        nf.SetVersion(nf.m_versionType2->sVersion);
        if (nf.readBoardInfo(in)) {
            // The master page is one more page in the stream: sNumPages 3 with a master gives 4
            // loads.
            const int pages = nf.m_boardInfo->sNumPages + (nf.m_boardInfo->sHasMasterPage ? 1 : 0);
            for (int i = 0; i < pages; ++i) {
                OVLPage page;
                page.setMeetingBoardSize(static_cast<unsigned>(nf.m_boardInfo->iBoardWidth),
                                         static_cast<unsigned>(nf.m_boardInfo->iBoardHeight));
                if (!page.Load(nf, in))
                    break;
                for (OVLObject *object : page.objects()) {
                    if (auto *image = dynamic_cast<OVLImage *>(object))
                        image->inflateImageData();
                    if (auto *text = dynamic_cast<OVLText *>(object)) {
                        text->textFont();
                        text->unScale();
                    }
                }
            }
        }
    }
    RtfToHtml(QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size())));
    return 0;
}
