// The main window's side of native documents.

#include "shell/vellumo.h"

#include "meeting/statemanager.h"
#include "scene/pagescene.h"
#include "tools/vltexttool.h"

QList<PageScene *> Vellumo::documentPages() const
{
    const QVector<PageScene *> pages = getPageScenes();
    return QList<PageScene *>(pages.begin(), pages.end());
}

PageScene *Vellumo::documentCurrentPage() const
{
    return m_currentPage;
}

QRectF Vellumo::documentPageRect() const
{
    return m_pageRect;
}

void Vellumo::documentDeleteAllPages()
{
    // Leaves one empty page, the one the document's first page is drawn on.
    deleteAllPages();
}

void Vellumo::documentSetPageRect(const QRectF &rect)
{
    setPageRect(rect);
}

PageScene *Vellumo::documentAddPageAfter()
{
    addPageAfter(QString());
    return m_currentPage;
}

void Vellumo::documentSetPage(int number)
{
    if (number >= 1 && number <= getPageScenes().size())
        setPage(number);
}

void Vellumo::documentMessage(const QString &text)
{
    displayMessage(text);
}

QString Vellumo::documentFontSubstitute(const QString &family) const
{
    return const_cast<Vellumo *>(this)->getTextTool()->getMapEntry(family);
}

void Vellumo::documentPageLoaded(PageScene *page)
{
    // An opened page reaches a running meeting once, with all its items.
    if (m_stateManager && page)
        m_stateManager->sendPage(page);
}
