#include "vltexttool.h"

#include "base/helpers.h"


VLTextTool::VLTextTool(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    m_font = defaultFont();
}

VLTextTool::~VLTextTool() = default;

QFont VLTextTool::defaultFont()
{
    return defaultTextFont();
}

// The controls of the tool window come with the tool windows; until then
// these keep only the font.
void VLTextTool::reset(bool toDefaults)
{
    if (toDefaults)
        m_font = defaultFont();
}

void VLTextTool::currentCharFormatChanged(const QTextCharFormat &) {}

void VLTextTool::currentBlockFormatChanged(const QTextBlockFormat &) {}

void VLTextTool::currentListFormatChanged(const QTextList *) {}
