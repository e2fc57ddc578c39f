// The opening every hand-written native test document shares: the version
// block, a 1024 x 768 board of one page, and that page's header.
#pragma once

#include "storage/cnativeformat.h"

#include <ostream>

inline void writeOnePageStart(CNativeFormat &nf, std::ostream &out, int version, int elements)
{
    nf.prepareVersionType2("Original Creator: test\r\n");
    nf.m_versionType2->sVersion = decltype(nf.m_versionType2->sVersion)(version);
    nf.writeVersionType2(out);
    nf.m_boardInfo->iBoardWidth = 1024;
    nf.m_boardInfo->iBoardHeight = 768;
    nf.m_boardInfo->sNumPages = 1;
    nf.writeBoardInfo(out);
    nf.m_page->sNumElements = decltype(nf.m_page->sNumElements)(elements);
    nf.m_page->writePageHeader(out);
}
