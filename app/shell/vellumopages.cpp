// The main window's page operations: creating, duplicating, clearing,
// deleting and moving pages, going to a page, the page label and the page
// rectangle. The page list itself is the page sidebar's.
#include "vellumo.h"

#include "items/xmlstreamwriter.h"
#include "storage/actionplayback.h"

#include "pgthumbnail.h"
#include "pgthumbnailitem.h"

#include "items/shapetextitem.h"

#include "meeting/statemanager.h"
#include "menus/actionmanager.h"
#include "menus/cwhmenuinterface.h"
#include "menus/vlmenu.h"
#include "panels/ccoversheet.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "storage/actionrecorder.h"
#include "storage/logfile.h"

#include <modalquestions.h>

#include <QAction>
#include <QUndoGroup>
#include <QUndoStack>

#include <cmath>

namespace {

// Action codes of the page actions in the action table.
constexpr int kClearPageCode = 10;
constexpr int kDuplicatePageCode = 11;
constexpr int kDeletePageCode = 12;

// Two coordinates count as equal when they differ by at most 1e-12 of the
// smaller magnitude.
bool fuzzyEqual(double a, double b)
{
    // The tolerance scales with the smaller value: for 1000 it is 1e-9, so 1000 and
    // 1000.0000000001 are equal. If either value is 0 the tolerance is 0 as well and only an exact
    // match passes, so 0 and 1e-15 differ.
    return std::fabs(a - b) <= 1e-12 * std::min(std::fabs(a), std::fabs(b));
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width())
        && fuzzyEqual(a.height(), b.height());
}

} // namespace

QVector<PageScene *> Vellumo::getPageScenes() const
{
    return m_pgThumbnail ? m_pgThumbnail->pages() : QVector<PageScene *>();
}

int Vellumo::getCurrentPageId() const
{
    return m_currentPage ? m_currentPage->pageId() : 0;
}

// Gives the page number, which counts from 1, with 0 for no current page. It is not a position in
// getPageScenes(): page 3 sits at position 2 there.
int Vellumo::pageIndex() const
{
    return m_currentPage ? m_currentPage->pageId() : 0;
}

int Vellumo::findPageID(QString const &id) const
{
    const QVector<PageScene *> pages = getPageScenes();
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i)->pageIdText() == id)
            return i;
    }
    return -1;
}

PageScene *Vellumo::findPage(QString const &id) const
{
    const int i = findPageID(id);
    return i < 0 ? nullptr : getPageScenes().at(i);
}

// Page numbers count from 1 and sidebar positions from 0, hence the minus one: a page numbered 3
// goes in at position 2. The number must therefore be set on the page before this call.
void Vellumo::insertScene(PageScene *page)
{
    if (m_pgThumbnail && page)
        m_pgThumbnail->insertScene(page, page->pageId() - 1);
}

void Vellumo::addScene(PageScene *page)
{
    if (m_pgThumbnail)
        m_pgThumbnail->addScene(page);
}

void Vellumo::storePageScene()
{
    // Relies on pageCount already including the new page: 1 means it is the first, which is
    // appended; otherwise its number decides where it goes. Calling this before the count is
    // raised would take the second page for the first.
    if (pageCount == 1)
        addScene(m_currentPage);
    else
        insertScene(m_currentPage);
}

void Vellumo::setTNCurrentPage(int n)
{
    if (m_pgThumbnail)
        m_pgThumbnail->currentPage(n);
}

void Vellumo::movePage(int from, int to)
{
    if (m_pgThumbnail)
        m_pgThumbnail->movePage(from, to);
}

// Works on m_currentPage, so a new page has to be made current first. The connections are not
// unique ones: a second call for the same page would make each slot run twice per signal.
void Vellumo::connectPageToSlots()
{
    PageScene *page = m_currentPage;
    if (!page)
        return;
    // By signature: the text box class is only declared in the page header.
    connect(page, SIGNAL(textInserted(ShapeTextItem *)), this, SLOT(textInserted(ShapeTextItem *)));
    connect(page, QOverload<QGraphicsItem *>::of(&PageScene::itemSelected), this,
            QOverload<QGraphicsItem *>::of(&Vellumo::itemSelected));
    connect(page, &PageScene::itemShapeInserted, this, &Vellumo::itemShapeInserted);
    connect(this, &Vellumo::pageAboutToChange, page, &PageScene::pageAboutToChange);
    connectPageToWheelMenuSlots();
}

void Vellumo::connectPageToWheelMenuSlots()
{
    connectPageToWheelMenuSlots(m_currentPage);
}

// Wheel choices go straight to each connected page, not just the visible one, so a pen colour or
// width picked on one page also reaches the others. Without a wheel menu nothing is connected, and
// pages made before the menu exists need this call later.
void Vellumo::connectPageToWheelMenuSlots(PageScene *page)
{
    if (!m_wheelMenu || !page)
        return;
    CWhMenuInterface *wheel = m_wheelMenu.get();
    connect(wheel, &CWhMenuInterface::HLIndexUpdated, page, &PageScene::setHighlighterColor);
    connect(wheel, &CWhMenuInterface::PenIndexUpdated, page, &PageScene::setLineColor);
    connect(wheel, &CWhMenuInterface::ShapeIndexUpdated, page, &PageScene::setItemColor);
    connect(wheel, &CWhMenuInterface::PenWidthIndexUpdated, page, &PageScene::setLineWidth);
    connect(wheel, &CWhMenuInterface::HLWidthIndexUpdated, page, &PageScene::setHLWidth);
    connect(wheel, &CWhMenuInterface::ShapeWidthIndexUpdated, page, &PageScene::setItemWidth);
    connect(wheel, &CWhMenuInterface::EraserWidthIndexUpdated, page, &PageScene::setEraserSize);
    connect(wheel, &CWhMenuInterface::ShapeShapeIndexUpdated, page, &PageScene::setMode);
}

// Builds the page behind the current one and makes it current: with page 2 current the new number
// is 3, with no page at all it is 1. It neither switches the view nor clears the old page's
// selection; addPageAfter does both around it, through currentPageChanging and pageUpdate.
PageScene *Vellumo::addPageAfterImpl(QString id)
{
    pageCount += 1;
    const int number = m_currentPage ? m_currentPage->pageId() + 1 : 1;
    m_currentPage = new PageScene(m_itemMenu, number, m_mode, this);
    m_currentPage->setSceneRect(pageRectWorking);
    m_currentPage->setPageIdText(id);
    connectPageToSlots();
    storePageScene();
    m_undoGroup->addStack(m_currentPage->undoStack());
    m_undoGroup->setActiveStack(m_currentPage->undoStack());
    connect(m_currentPage, &PageScene::setNormalView, this, &Vellumo::setNormalView);
    displayMessage(QStringLiteral("Added page ") + QString::number(number));
    updatePageLabel();
    // A page of a document being opened goes to the meeting once it has
    // its items.
    if (m_stateManager && id.isEmpty() && !documentBeingOpened)
        m_stateManager->sendPage(m_currentPage);
    return m_currentPage;
}

void Vellumo::addPageAfter(QString id)
{
    if (refusedWhileWaiting())
        return;
    if (m_newPageTBAction)
        m_newPageTBAction->setEnabled(false);
    currentPageChanging();
    addPageAfterImpl(id);
    pageUpdate();
    setDocumentModified();
    if (m_newPageTBAction)
        m_newPageTBAction->setEnabled(true);
    // A document being opened is about to fill the page with items; without an index the scene
    // need not keep its search tree up to date for each item added.
    if (documentBeingOpened && m_currentPage)
        m_currentPage->setItemIndexMethod(QGraphicsScene::NoIndex);
}

void Vellumo::addPageAfter()
{
    addPageAfter(QString());
}

// The new page takes over the current page's number and is inserted at that page's place: with
// page 3 current, the new page is number 3 at position 2, and the old one moves behind it.
PageScene *Vellumo::addPageBeforeImpl()
{
    pageCount += 1;
    const int number = m_currentPage ? m_currentPage->pageId() : 1;
    m_currentPage = new PageScene(m_itemMenu, number, m_mode, this);
    m_currentPage->setSceneRect(pageRectWorking);
    connectPageToSlots();
    insertScene(m_currentPage);
    m_undoGroup->addStack(m_currentPage->undoStack());
    m_undoGroup->setActiveStack(m_currentPage->undoStack());
    connect(m_currentPage, &PageScene::setNormalView, this, &Vellumo::setNormalView);
    displayMessage(QStringLiteral("Added page ") + QString::number(number));
    if (m_stateManager)
        m_stateManager->sendPage(m_currentPage);
    return m_currentPage;
}

void Vellumo::addPageBefore()
{
    if (refusedWhileWaiting())
        return;
    if (m_newPageTBAction)
        m_newPageTBAction->setEnabled(false);
    currentPageChanging();
    addPageBeforeImpl();
    showCurrentPage();
    if (m_coverSheet)
        m_coverSheet->setAllCovered();
    updatePageLabel();
    if (m_zoomFactor != 1.0)
        fitToPage();
    if (annotating)
        updateAnnotateScreen();
    setDocumentModified();
    if (m_mode == ShapeMode::Text)
        ShapeTextItem::s_TextMode = 0;
    if (m_newPageTBAction)
        m_newPageTBAction->setEnabled(true);
}

// Copies in two stages: getClone supplies the page itself, which is numbered, connected, listed
// and shown, and only then are the items copied over. Logging and the meeting come last because
// both need the page with its items.
void Vellumo::pageDuplicate()
{
    if (refusedWhileWaiting())
        return;
    if (!m_currentPage)
        return;
    if (m_duplicatePageTBAction)
        m_duplicatePageTBAction->setEnabled(false);
    currentPageChanging();
    if (m_actionRecorder && m_actionManager)
        m_actionRecorder->recordAction(m_actionManager->action(kDuplicatePageCode));

    PageScene *source = m_currentPage;
    // The copy takes the source's tool settings and background; its items
    // follow once it is in place.
    PageScene *copy = source->getClone(*source);
    copy->setPageIdText(QString());
    copy->setPageId(source->pageId() + 1);
    m_currentPage = copy;
    copy->setSceneRect(pageRectWorking);
    connectPageToSlots();

    if (m_pgThumbnail)
        m_pgThumbnail->insertScene(copy, copy->pageId() - 1);
    m_undoGroup->addStack(copy->undoStack());
    connect(copy, &PageScene::setNormalView, this, &Vellumo::setNormalView);
    pageCount += 1;

    showCurrentPage();
    if (m_coverSheet)
        m_coverSheet->setAllCovered();
    updatePageLabel();
    if (m_zoomFactor != 1.0)
        fitToPage();

    // Ascending order lists the bottom item first, so items added in this sequence keep the
    // source's stacking.
    copy->setDuplicateItems(source->items(Qt::AscendingOrder));

    if (annotating)
        updateAnnotateScreen();
    setDocumentModified();
    annotationDrawn = false;
    if (XMLStreamWriter *xml = isDataLogging() ? dataLogWriter() : nullptr)
        copy->write(*xml, true);
    if (m_stateManager)
        m_stateManager->sendPage(copy);
    pageMenuAboutToShow();
}

void Vellumo::pageClear()
{
    if (refusedWhileWaiting())
        return;
    if (!m_currentPage || m_currentPage->isPageEmpty(false))
        return;
    // Recorded actions that are played back ask nothing.
    const bool playing = m_actionPlayback && m_actionPlayback->isPlaying();
    if (!playing && !askYesNo(tr("Are you sure you want to clear this page?\nAll data will be lost.")))
        return;
    if (m_actionRecorder && m_actionManager)
        m_actionRecorder->recordAction(m_actionManager->action(kClearPageCode));
    m_currentPage->clearScene();
    m_currentPage->clearItems();
    hideTextTool();
    setDocumentModified();
    updateUndoRedoActions();
    pageMenuAboutToShow();
}

bool Vellumo::askYesNo(const QString &text)
{
    const QMessageBox::StandardButton answer =
        ModalQuestions::instance().message(QMessageBox::Question, this, m_programTitle, text,
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    return answer != QMessageBox::No;
}

// An empty page is deleted without a question. With single false the question is about the whole
// document, and the current page is not looked at.
bool Vellumo::confirmDeletePage(bool single)
{
    if (single && !m_currentPage)
        return false;
    if (single && m_currentPage->isPageEmpty(true))
        return true;
    return askYesNo(single ? tr("Are you sure you want to delete this page?\nAll data will be lost.")
                           : tr("Are you sure you want to delete all pages?\nAll data will be lost."));
}

void Vellumo::pageDelete()
{
    if (refusedWhileWaiting())
        return;
    if (confirmDeletePage(true))
        deleteCurrentPage(true);
}

// Deletes without asking, so the question has to be put beforehand. With notifyMeeting false, the
// removal of one page among several is announced only by the signal that carries its number, not
// by the one that carries the page.
void Vellumo::deleteCurrentPage(bool notifyMeeting)
{
    if (!m_currentPage || !m_pgThumbnail)
        return;
    if (m_deletePageTBAction)
        m_deletePageTBAction->setEnabled(false);
    const int n = m_currentPage->pageId();
    if (m_actionRecorder && m_actionManager)
        m_actionRecorder->recordAction(m_actionManager->action(kDeletePageCode));

    if (pageCount <= 1) {
        // A document keeps at least one page: the sole page is cleared.
        m_currentPage->clearScene();
        m_currentPage->resetBackgroundSettings();
        emit deletePage(m_currentPage);
    } else {
        PageScene *page = m_currentPage;
        page->clearSelection();
        m_undoGroup->removeStack(page->undoStack());
        emit deletePage(n);
        if (notifyMeeting)
            emit deletePage(page);
        // The view has to let go of the scene before the page is destroyed below.
        if (m_view && m_view->scene() == page)
            m_view->setScene(nullptr);
        m_currentPage = nullptr;
        delete page;
        // The list is read again after the deletion and is expected to be one shorter, so position
        // n - 1 now holds the page that followed. Deleting page 2 of 3 gives position 1, the
        // former page 3; deleting page 3 of 3 finds 2 < 2 false and takes the last one, page 2.
        const QVector<PageScene *> pages = getPageScenes();
        m_currentPage = n - 1 < pages.size() ? pages.at(n - 1) : pages.last();
    }

    pageCount = getPageScenes().size();
    showCurrentPage();
    if (m_coverSheet)
        m_coverSheet->setAllCovered();
    emit currentPage(m_currentPage->pageId());
    m_currentPage->setMode(m_mode);
    updatePageLabel();
    hideTextTool();
    setDocumentModified();
    pageMenuAboutToShow();
}

void Vellumo::pageDeleteAll(bool noQuestion)
{
    if (refusedWhileWaiting())
        return;
    if (noQuestion || confirmDeletePage(false))
        deleteAllPages();
}

void Vellumo::pageDeleteAll()
{
    pageDeleteAll(false);
}

// Keeps the first page, emptied, as the document's single page. The view is moved to it before the
// loop, so no scene is deleted while on display.
void Vellumo::deleteAllPages()
{
    resetItemIdCounter();
    currentPageChanging();
    const QVector<PageScene *> pages = getPageScenes();
    if (pages.isEmpty())
        return;
    m_currentPage = pages.first();
    if (m_view && m_view->scene() != m_currentPage)
        m_view->setScene(m_currentPage);
    // Runs from the back so that the numbers of the pages still to go stay valid: of 4 pages, 4, 3
    // and 2 are announced in turn. The loop walks its own copy of the list, which does not shrink
    // as pages go.
    for (int i = pages.size() - 1; i >= 1; --i) {
        PageScene *page = pages.at(i);
        emit deletePage(page->pageId());
        emit deletePage(page);
        m_undoGroup->removeStack(page->undoStack());
        delete page;
    }
    pageCount = 1;
    m_currentPage->clearScene();
    m_currentPage->resetBackgroundSettings();
    m_currentPage->setPageId(1);
    pageUpdate();
    setProgramTitle(documentName);
    // The flags are reset after pageUpdate and the other steps, so a change flagged on the way
    // does not leave the emptied document marked as modified.
    modified = false;
    modifiedSinceAutosave = false;
    pageMenuAboutToShow();
}

// Must be called before m_currentPage is changed, because it clears the selection on the page
// being left. The signal goes out even when there is no current page.
void Vellumo::currentPageChanging()
{
    emit pageAboutToChange();
    if (!m_currentPage)
        return;
    m_currentPage->clearSelection();
    clearTextSelection();
    hideTextTool();
}

void Vellumo::setPage(int n)
{
    if (refusedWhileWaiting())
        return;
    if (n < 1 || !m_pgThumbnail)
        return;
    currentPageChanging();
    m_currentPage = m_pgThumbnail->getScene(n - 1);
    pageUpdate();
}

void Vellumo::pageNext()
{
    if (m_currentPage && m_currentPage->pageId() < pageCount)
        setPage(m_currentPage->pageId() + 1);
}

void Vellumo::pagePrevious()
{
    if (m_currentPage && m_currentPage->pageId() > 1)
        setPage(m_currentPage->pageId() - 1);
}

void Vellumo::pageGoto()
{
    if (refusedWhileWaiting())
        return;
    int value = 0;
    if (!ModalQuestions::instance().integer(nullptr, tr("Go to Page"), tr("Page:"), pageCount, 1, pageCount,
                                            1, &value))
        return;
    if (value < 1 || value > pageCount || !m_pgThumbnail)
        return;
    currentPageChanging();
    m_currentPage = m_pgThumbnail->getScene(value - 1);
    pageUpdate();
}

void Vellumo::showCurrentPage()
{
    if (m_view && m_view->scene() != m_currentPage)
        m_view->setScene(m_currentPage);
}

// Brings everything that depends on the current page in line after m_currentPage has been set:
// view, cover sheet, label, zoom, tool mode, undo actions and meeting. Without this call the view
// would go on showing the previous scene.
void Vellumo::pageUpdate()
{
    if (!m_currentPage)
        return;
    showCurrentPage();
    if (m_coverSheet)
        m_coverSheet->setAllCovered();
    if (!fullScreenMode && m_view)
        m_view->viewport()->update();
    updatePageLabel();
    if (m_zoomFactor != 1.0)
        fitToPage();
    emit currentPage(m_currentPage->pageId());
    m_currentPage->setMode(m_mode);
    if (m_mode == ShapeMode::Text)
        ShapeTextItem::s_TextMode = 0;
    updateUndoRedoActions();
    if (m_stateManager)
        m_stateManager->setPage(m_currentPage);
    pageMenuAboutToShow();
}

// Does more than set the text: it ends a text selection and makes the current page's undo stack
// the active one. pageDuplicate relies on that, as it only adds its stack to the group.
void Vellumo::updatePageLabel()
{
    if (!m_currentPage)
        return;
    clearTextSelection();
    hideTextTool();
    pageLabel.setText(QStringLiteral("  ") + QString::number(m_currentPage->pageId()) + QStringLiteral("  ")
                      + tr("of") + QStringLiteral("  ") + QString::number(pageCount) + QStringLiteral(" "));
    // 48 then 7: no frame is drawn.
    pageLabel.setFrameStyle(48);
    pageLabel.setFrameStyle(7);
    // Setting a sheet polishes the label again even when it is the same.
    const QString labelSheet = QStringLiteral("QLabel {background: transparent;}");
    if (pageLabel.styleSheet() != labelSheet)
        pageLabel.setStyleSheet(labelSheet);
    emit updateFullViewPageInfo();
    m_undoGroup->setActiveStack(m_currentPage->undoStack());
    if (m_menus)
        m_menus->updateEditMenu();
}

void Vellumo::pageMenuAboutToShow()
{
    if (m_actionManager)
        m_actionManager->pageMenuAboutToShow();
}

// pageRectWorking, which new pages take as their scene rectangle, and the thumbnail sizes are
// updated even if the rectangle is unchanged; only the work on the current page and the view is
// skipped then. With useMonitorPageSize set, the call has no effect.
void Vellumo::setPageRect(QRectF rect)
{
    if (options.useMonitorPageSize)
        return;
    pageRectWorking = rect;
    if (m_pgThumbnail)
        m_pgThumbnail->updateSizes(int(rect.width()), int(rect.height()));
    if (sameRect(rect, m_pageRect))
        return;
    m_pageRect = rect;
    if (m_currentPage) {
        m_currentPage->setSceneRect(rect);
        if (PGThumbnailItem *entry = m_currentPage->thumbnailItem())
            entry->setSize(int(rect.width()), int(rect.height()));
    }
    if (m_view) {
        m_view->setSceneRect(rect);
        m_view->updateVLView(true);
    }
}
