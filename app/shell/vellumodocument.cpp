// The main window's side of native documents.

#include "shell/vellumo.h"

#include "scene/pagescene.h"
#include "tools/vltexttool.h"

QList<PageScene *> Vellumo::documentPages() const { return m_pages; }

PageScene *Vellumo::documentCurrentPage() const { return m_currentPage; }

QRectF Vellumo::documentPageRect() const { return m_pageRect; }

void Vellumo::documentDeleteAllPages()
{
    deleteAllPages();
    setCurrentPage(addPageAfterImpl());
}

void Vellumo::documentSetPageRect(const QRectF &rect) { setPageRect(rect); }

PageScene *Vellumo::documentAddPageAfter()
{
    PageScene *page = addPageAfterImpl();
    setCurrentPage(page);
    return page;
}

void Vellumo::documentSetPage(int number)
{
    if (number >= 1 && number <= m_pages.size())
        setCurrentPage(m_pages.at(number - 1));
}

void Vellumo::documentMessage(const QString &text) { displayMessage(text); }

QString Vellumo::documentFontSubstitute(const QString &family) const
{
    return const_cast<Vellumo *>(this)->getTextTool()->getMapEntry(family);
}

void Vellumo::documentPageLoaded(PageScene *)
{
    // The meeting client has no page sending yet; an opened page reaches a
    // meeting once it does.
}
