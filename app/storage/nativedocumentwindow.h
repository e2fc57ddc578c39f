#pragma once
// What the native document code needs of the main window. The main window
// implements it; the storage layer sits below the window and reaches it only
// through this interface.

#include <QList>
#include <QRectF>
#include <QString>

class PageScene;

class NativeDocumentWindow
{
public:
    virtual ~NativeDocumentWindow() = default;

    // The document's pages in order, and the current one.
    virtual QList<PageScene *> documentPages() const = 0;
    virtual PageScene *documentCurrentPage() const = 0;
    virtual QRectF documentPageRect() const = 0;
    // Deletes every page without a question; one empty page remains and is
    // current, and the item-id counter restarts.
    virtual void documentDeleteAllPages() = 0;
    virtual void documentSetPageRect(const QRectF &rect) = 0;
    // Inserts an empty page after the current one and makes it current.
    virtual PageScene *documentAddPageAfter() = 0;
    // Makes the page with this 1-based number current.
    virtual void documentSetPage(int number) = 0;
    // A progress or result line of a document operation (the data log).
    virtual void documentMessage(const QString &text) = 0;
    // The text tool's substitute for a font family; empty when none.
    virtual QString documentFontSubstitute(const QString &family) const = 0;
    // A page of an opened document has all its items (the meeting is told).
    virtual void documentPageLoaded(PageScene *page) = 0;
};
