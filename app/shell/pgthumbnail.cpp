/*
 * Builds the page sidebar: a panel with a tool bar of page actions above or below a scroll area
 * that stacks one miniature per page. The page list and the list of miniature views run in
 * parallel, so inserting, deleting and moving change both at the same index, renumber the affected
 * pages and move their entries to the place worked out from the index. Lists and places count from
 * 0, while page ids and the page numbers passed in count from 1. Miniature size follows the width
 * of the scroll area and a height ratio taken from a page. Painting of the miniatures can also be
 * held back until a page's viewport has painted.
 */
#include "pgthumbnail.h"

#include "panels/vlupdatecornerflipposevent.h"

#include "pgthumbnailitem.h"
#include "vellumo.h"

#include "scene/pagescene.h"
#include "storage/actionrecorder.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const char *const kScrollBarStyle =
    "QScrollBar:vertical {width: 12px; background: black; border: none; margin: 10px 0 10px 0;}"
    "QScrollBar::handle:vertical {background: qlineargradient(x1:0 y1:0 x2:0 y2:1, stop:0 #FFDF82, "
    "stop:0.5 #FFC34A, stop:1 #CB7901); min-height: 20px;}"
    "QScrollBar::add-line:vertical {background: black; height: 10px; subcontrol-position: bottom; "
    "subcontrol-origin: margin;}"
    "QScrollBar::sub-line:vertical {background: black; height: 10px; subcontrol-position: top; "
    "subcontrol-origin: margin;}"
    "QScrollBar::down-arrow:vertical {image: url(:/images/vl_scroll_arrow_down.png);}"
    "QScrollBar::up-arrow:vertical {image: url(:/images/vl_scroll_arrow_up.png);}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none;}";

// Room for the scroll bar and margins beside an entry.
constexpr int kSideRoom = 35;
// Gap between two entries.
constexpr int kGap = 4;

} // namespace

// ---------------------------------------------------------------- panel

PGThumbnailPanel::PGThumbnailPanel(Vellumo *window, bool vertical, int barPosition)
    : QWidget(nullptr), m_vellumo(window), m_vertical(vertical), m_barPosition(barPosition)
{
    setupui();
}

// Both are children of the panel. Deleting a child takes it off its parent's list, so QWidget's
// destructor doesn't delete it again.
PGThumbnailPanel::~PGThumbnailPanel()
{
    delete m_toolBar;
    m_toolBar = nullptr;
    delete m_thumbnail;
    m_thumbnail = nullptr;
}

void PGThumbnailPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_vellumo)
        return;
    m_vellumo->resizeGalleryWidget(event->oldSize(), event->size());
    // Posted rather than sent, so the window handles it after this resize has finished. The event
    // queue owns and deletes the event.
    QCoreApplication::postEvent(m_vellumo, new VLUpdateCornerFlipPosEvent);
}

void PGThumbnailPanel::setupui()
{
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(8);
    m_mainLayout->setContentsMargins(10, 0, 8, 0);
    m_mainLayout->setObjectName(QStringLiteral("verticalLayout"));

    m_thumbnail = new PGThumbnail(this, m_vellumo, this, m_vertical);
    m_thumbnail->setFrameShape(QFrame::NoFrame);
    const int width = m_thumbnail->thumbnailWidth();
    // The 35 matches the room PGThumbnail::resizeEvent() takes off again. A miniature 100 wide
    // gives a minimum of 135 and a maximum of 285, at which the miniature becomes 250 wide.
    m_thumbnail->setMinimumWidth(int(width + 35.0));
    m_thumbnail->setMaximumWidth(int(width * 2.5 + 35));
    setMaximumWidth(int(width * 2.5 + 35));

    m_barLayout = new QHBoxLayout();
    m_barLayout->setSpacing(0);
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    // This spacer has to stay item 0 of the bar: PGThumbnail::resizeEvent() takes out item 0 and
    // puts a new spacer in its place to shift the buttons.
    m_barLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Preferred, QSizePolicy::Preferred));
    m_toolBar = new QToolBar(this);
    m_toolBar->setMinimumWidth(115);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setStyleSheet(QStringLiteral("QWidget {border: none; }"));
    m_toolBar->setContentsMargins(0, 0, 0, 0);
    for (QAction *action : {m_vellumo->m_newPageTBAction, m_vellumo->m_duplicatePageTBAction,
                            m_vellumo->m_deletePageTBAction}) {
        // The tool bar only shows the window's actions and doesn't own them. An action that
        // doesn't exist is left out.
        if (action)
            m_toolBar->addAction(action);
    }
    m_barLayout->addWidget(m_toolBar);
    m_barLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Preferred));

    if (m_barPosition == 0) {
        m_mainLayout->addLayout(m_barLayout);
        m_mainLayout->addWidget(m_thumbnail);
    } else {
        m_mainLayout->addWidget(m_thumbnail);
        m_mainLayout->addLayout(m_barLayout);
    }
}

void PGThumbnailPanel::changePageButtonPosition()
{
    // The main layout holds two items, so moving the first to the end swaps them, whichever one is
    // on top.
    QLayoutItem *first = m_mainLayout->takeAt(0);
    if (!first)
        return;
    m_mainLayout->addItem(first);
    m_barPosition = m_barPosition == 0 ? 1 : 0;
}

// ---------------------------------------------------------------- sidebar

PGThumbnail::PGThumbnail(QWidget *parent, Vellumo *window, PGThumbnailPanel *panel, bool vertical)
    : QScrollArea(parent), m_vellumo(window), m_panel(panel), m_vertical(vertical)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (window)
        setGeometry(0, 0, window->width() - 100, 55);
    verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    m_widget = new PGThumbnailWidget(this, window);
    setWidget(m_widget);
    // Lets the content widget follow the width of the scroll area, while resizeWidget() and
    // growForPages() fix its height.
    setWidgetResizable(true);
    m_holdBound.setSingleShot(true);
    // Ends a hold whose viewport never gets to paint, so the miniatures can't stay frozen.
    connect(&m_holdBound, &QTimer::timeout, this, &PGThumbnail::releaseHeld);
}

PGThumbnail::~PGThumbnail()
{
    // The entries go with the content widget; the pages stay.
    for (PageScene *page : qAsConst(m_pages))
        page->setThumbnailItem(nullptr);
    // takeWidget() gives up ownership, so the content widget is destroyed when this body ends,
    // while the members of this class still exist.
    const std::unique_ptr<QWidget> content(takeWidget());
    m_widget = nullptr;
}

QPoint PGThumbnail::place(int i) const
{
    QPointF pos;
    getThumbnailitemPos(i, pos);
    return QPoint(int(pos.x()), int(pos.y()));
}

void PGThumbnail::takeFirstPageSize()
{
    // Only the first page sets the shape, so this has to run before a page goes into the list. A
    // 1600 x 1200 scene with miniatures 160 wide gives a height of 120 and a ratio of 0.75.
    if (!m_pages.isEmpty() || !m_vellumo || !m_vellumo->m_currentPage)
        return;
    const QRectF rect = m_vellumo->m_currentPage->sceneRect();
    if (rect.width() <= 0)
        return;
    m_thumbnailHeight = int(rect.height() * m_thumbnailWidth / rect.width());
    m_ratio = double(m_thumbnailHeight) / m_thumbnailWidth;
}

void PGThumbnail::growForPages()
{
    // Grows by one entry at most, so it has to be called for each page added, after m_pageCount is
    // updated. With entries 120 high, a third page needs 372, and a widget of 248 grows by 124 to
    // exactly that.
    if ((m_thumbnailHeight + kGap) * m_pageCount > m_widget->height())
        m_widget->setFixedHeight(m_widget->height() + kGap + m_thumbnailHeight);
}

PGThumbnailItem *PGThumbnail::createEntry(PageScene *page)
{
    auto *entry = new PGThumbnailItem(m_widget, this, m_vellumo, page);
    // The place comes from the page's own id, not from its index in the list, so the id must be
    // right before this is called.
    const QPoint at = place(page->pageId() - 1);
    entry->setPos(at.x(), at.y());
    // A child added to a parent that is already visible stays hidden until it is shown.
    entry->show();
    page->setThumbnailItem(entry);
    return entry;
}

void PGThumbnail::insertScene(PageScene *page, int i)
{
    if (!page)
        return;
    takeFirstPageSize();
    // An index past the end appends. The new page's own id isn't set here: it should already be i
    // + 1.
    i = qBound(0, i, m_pages.size());
    m_pages.insert(i, page);
    // Inserting at index 1 among three pages turns the old ids 2 and 3 into 3 and 4, and moves
    // their entries down one place.
    for (int j = i + 1; j < m_pages.size(); ++j) {
        PageScene *later = m_pages.at(j);
        later->setPageId(later->pageId() + 1);
        if (PGThumbnailItem *entry = later->thumbnailItem()) {
            const QPoint at = place(j);
            entry->setPos(at.x(), at.y());
            entry->updatePageNumber();
        }
    }
    // Must come before growForPages() and currentPage(), which both go by the count; currentPage()
    // would ignore a new last page.
    m_pageCount = m_pages.size();
    m_currentIndex = i;
    growForPages();
    PGThumbnailItem *entry = createEntry(page);
    m_views.insert(i, entry->view());
    ensureWidgetVisible(entry, 50, 50);
    currentPage(i + 1);
    // For a new last page this is the bottom edge of the content. The scroll bar cuts the value
    // down to its maximum.
    if (i + 1 == m_pageCount)
        verticalScrollBar()->setValue((m_thumbnailHeight + kGap) * (i + 1));
}

void PGThumbnail::addScene(PageScene *page)
{
    if (!page)
        return;
    takeFirstPageSize();
    // No other page needs a new number, but the added page should already carry the id of the last
    // place.
    m_pages.append(page);
    m_pageCount = m_pages.size();
    m_currentIndex = m_pageCount - 1;
    growForPages();
    PGThumbnailItem *entry = createEntry(page);
    m_views.append(entry->view());
    currentPage(m_pageCount);
}

PageScene *PGThumbnail::getScene(int i) const
{
    if (m_pages.isEmpty())
        return nullptr;
    // An index out of range falls back to the first page, so the result is null only when there
    // are no pages.
    if (i < 0 || i >= m_pages.size())
        return m_pages.first();
    return m_pages.at(i);
}

void PGThumbnail::currentPage(int n)
{
    if (n > m_pageCount || n < 1)
        return;
    // While a document is opening, the entry is only refreshed as inactive. The selection, the
    // current index and the recorder's page stay as they are.
    if (m_vellumo && m_vellumo->documentBeingOpened) {
        if (PGThumbnailItem *entry = m_pages.at(n - 1)->thumbnailItem()) {
            entry->setActive(false);
            entry->updateThumbnailItem();
        }
        return;
    }
    for (PageScene *page : qAsConst(m_pages)) {
        PGThumbnailItem *entry = page->thumbnailItem();
        if (!entry)
            continue;
        entry->showShadeLabel(false);
        if (page->pageId() == n) {
            entry->setActive(true);
            // Only the new active entry and the one losing that state are refreshed; the others
            // keep their picture.
            entry->updateThumbnailItem();
        } else if (entry->isActive()) {
            entry->setActive(false);
            entry->updateThumbnailItem();
        }
    }
    if (m_vellumo && m_vellumo->m_actionRecorder)
        m_vellumo->m_actionRecorder->setPage(n);
    m_currentIndex = n - 1;
    // Selected pages are kept as numbers in text form, counted from 1. shadeDragItems() turns them
    // back into numbers.
    m_selectedPages = {QString::number(n)};
}

void PGThumbnail::deletePage(int n)
{
    // The last remaining page can't be deleted.
    if (n < 1 || n > m_pageCount || m_pageCount == 1)
        return;
    PageScene *page = m_pages.at(n - 1);
    // Nothing reads a removed page's entry again, and its page is about to
    // go: the entry goes now.
    PGThumbnailItem *entry = page->thumbnailItem();
    // Cleared before the entry is deleted, so the page never points at a destroyed entry. The page
    // itself isn't deleted here.
    page->setThumbnailItem(nullptr);
    m_pages.removeAt(n - 1);
    m_views.removeAt(n - 1);
    delete entry;
    // Deleting page 2 of 4 leaves the old pages 3 and 4 at indexes 1 and 2, where they get the ids
    // 2 and 3.
    for (int j = n - 1; j < m_pages.size(); ++j) {
        PageScene *later = m_pages.at(j);
        later->setPageId(later->pageId() - 1);
        if (PGThumbnailItem *laterEntry = later->thumbnailItem()) {
            const QPoint at = place(j);
            laterEntry->setPos(at.x(), at.y(), 2);
            laterEntry->updatePageNumber();
        }
    }
    m_pageCount = m_pages.size();
    // growForPages() never shrinks the content, so the exact height is set here.
    resizeWidget();
}

bool PGThumbnail::movesRefused() const
{
    // A page operation waiting for the meeting server holds the page order.
    return m_vellumo && m_vellumo->refusedWhileWaiting();
}

void PGThumbnail::movePage(int from, int to)
{
    if (movesRefused())
        return;
    if (from < 1 || from > m_pageCount || to < 1 || to > m_pageCount)
        return;
    // With equal numbers the order stays, but the labels and the selection below are still
    // refreshed.
    if (from != to) {
        const int a = from - 1;
        const int b = to - 1;
        // Rotating shifts the pages in between by one and keeps their order. In A B C D, moving
        // page 2 to 4 gives A C D B, and moving page 4 to 2 gives A D B C.
        if (a < b) {
            std::rotate(m_pages.begin() + a, m_pages.begin() + a + 1, m_pages.begin() + b + 1);
            std::rotate(m_views.begin() + a, m_views.begin() + a + 1, m_views.begin() + b + 1);
        } else {
            std::rotate(m_pages.begin() + b, m_pages.begin() + a, m_pages.begin() + a + 1);
            std::rotate(m_views.begin() + b, m_views.begin() + a, m_views.begin() + a + 1);
        }
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages.at(i)->setPageId(i + 1);
        // Every entry between the two places shifts one place towards the
        // old place; the moved one slides in from the other side.
        const int low = qMin(a, b);
        const int high = qMax(a, b);
        const int shiftSide = a < b ? 2 : 3;
        const int movedSide = a < b ? 3 : 2;
        for (int i = low; i <= high; ++i) {
            if (i == b)
                continue;
            if (PGThumbnailItem *entry = m_pages.at(i)->thumbnailItem()) {
                // The shifted entries are raised and the moved one isn't, so it passes beneath
                // them.
                entry->raise();
                const QPoint at = place(i);
                entry->setPos(at.x(), at.y(), shiftSide);
            }
        }
        if (PGThumbnailItem *moved = m_pages.at(b)->thumbnailItem()) {
            const QPoint at = place(b);
            moved->setPos(at.x(), at.y(), movedSide);
        }
    }
    for (PageScene *page : qAsConst(m_pages)) {
        if (PGThumbnailItem *entry = page->thumbnailItem())
            entry->updatePageNumber();
    }
    if (m_vellumo)
        m_vellumo->updatePageLabel();
    m_selectedPages = {QString::number(to)};
    m_currentIndex = to - 1;
}

void PGThumbnail::enableThumbnails(bool enable)
{
    // Said for every miniature: a hold under way has nothing left to undo.
    m_held.clear();
    // With the list already empty this only stops the timer and removes the event filter, so it
    // can't switch updates back on after a call with false.
    releaseHeld();
    for (PGThumbnailView *view : qAsConst(m_views))
        view->setUpdatesEnabled(enable);
}

void PGThumbnail::holdUntilPainted(QWidget *pageViewport)
{
    // A hidden viewport wouldn't paint, so nothing is held for it. A hold already under way isn't
    // replaced.
    if (!pageViewport || !pageViewport->isVisible() || holding())
        return;
    for (PGThumbnailView *view : qAsConst(m_views)) {
        // Views that are already off aren't recorded, so the release doesn't turn on what
        // enableThumbnails(false) turned off.
        if (view->updatesEnabled()) {
            view->setUpdatesEnabled(false);
            m_held.append(view);
        }
    }
    if (!holding())
        return;
    m_heldFor = pageViewport;
    pageViewport->installEventFilter(this);
    m_holdBound.start(HoldMs);
}

bool PGThumbnail::eventFilter(QObject *watched, QEvent *event)
{
    // Released once this paint is done and on the screen.
    if (watched == m_heldFor && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &PGThumbnail::releaseHeld);
    return QScrollArea::eventFilter(watched, event);
}

void PGThumbnail::releaseHeld()
{
    // Reached from the timer, after a paint and from enableThumbnails(). A repeated call finds an
    // empty list and changes no view.
    m_holdBound.stop();
    if (m_heldFor)
        m_heldFor->removeEventFilter(this);
    m_heldFor = nullptr;
    const QList<QPointer<PGThumbnailView>> held = std::exchange(m_held, {});
    // Updates back on repaint the whole miniature.
    for (const QPointer<PGThumbnailView> &view : held) {
        // A view deleted during the hold, for example by deletePage(), reads as null here.
        if (view)
            view->setUpdatesEnabled(true);
    }
}

void PGThumbnail::setImportInProgress(bool inProgress)
{
    m_importInProgress = inProgress;
    // The jump to the top waits 200 ms after the import ends. During the import, resizeEvent()
    // leaves the entries' sizes alone.
    if (!inProgress)
        QTimer::singleShot(200, this, &PGThumbnail::resetScrollbarPosition);
}

void PGThumbnail::updateSizes(int w, int h)
{
    if (w <= 0)
        return;
    // Takes the shape from a page of w x h: 1920 x 1080 with miniatures 160 wide gives a height of
    // 90. Only the content height changes here; resizeThumbnails() brings the entries into line.
    m_thumbnailHeight = int(double(m_thumbnailWidth) * h / w);
    m_ratio = double(m_thumbnailHeight) / m_thumbnailWidth;
    resizeWidget();
}

void PGThumbnail::resizeThumbnails()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        PGThumbnailItem *entry = m_pages.at(i)->thumbnailItem();
        if (!entry)
            continue;
        entry->setSize(m_thumbnailWidth, m_thumbnailHeight);
        const QPoint at = place(i);
        entry->moveTo(at.x(), at.y());
    }
}

void PGThumbnail::resizeWidget()
{
    // The width follows the scroll area; only the height is fixed.
    m_widget->setFixedHeight((m_thumbnailHeight + kGap) * m_pageCount);
}

void PGThumbnail::resetScrollbarPosition()
{
    ensureVisible(0, 0, 50, 50);
}

void PGThumbnail::getThumbnailitemPos(int i, QPointF &pos) const
{
    // With entries 120 high, each place is 124 further down, so index 2 starts at y = 248.
    pos = QPointF(4.0, double(i) * (m_thumbnailHeight + kGap));
}

void PGThumbnail::getThumbnailitemPage(QPointF const &p, int &n) const
{
    // Finds the entry under the point, counting the gap below an entry as part of it. With entries
    // 120 high, y = 250 gives 2 + 1 = page 3. Points outside the stack go to the first or last
    // page.
    n = int(p.y() / (m_thumbnailHeight + kGap)) + 1;
    if (n < 1)
        n = 1;
    if (n > m_pageCount)
        n = m_pageCount;
}

void PGThumbnail::getThumbnailitemMoveToPage(QPointF const &p, int &n) const
{
    // Finds the nearest boundary between entries, for a drop. With entries 120 high, y = 50 gives
    // 1, before the first entry, and y = 70 gives 2, after it. The result can be m_pageCount + 1,
    // behind the last page, which movePage() ignores as a target.
    n = int(p.y() / (m_thumbnailHeight + kGap) + 0.5 + 1.0);
    if (n < 1)
        n = 1;
    if (n > m_pageCount + 1)
        n = m_pageCount + 1;
}

PGThumbnailItem *PGThumbnail::getThumbnailItem(int n) const
{
    if (n < 1 || n > m_pages.size())
        return nullptr;
    return m_pages.at(n - 1)->thumbnailItem();
}

void PGThumbnail::shadeDragItems(bool shade)
{
    for (const QString &number : qAsConst(m_selectedPages)) {
        // A number that no longer matches a page gives null and is skipped.
        PGThumbnailItem *entry = getThumbnailItem(number.toInt());
        if (!entry)
            continue;
        entry->showShadeLabel(shade);
        if (shade)
            entry->setPlainStyle();
        else
            entry->setHighlightStyle();
    }
}

void PGThumbnail::resizeEvent(QResizeEvent *event)
{
    m_thumbnailWidth = width() - kSideRoom;
    // The height comes from the stored ratio, not from the previous height, so rounding doesn't
    // build up over many resizes.
    m_thumbnailHeight = int(m_thumbnailWidth * m_ratio);
    resizeWidget();
    if (!m_importInProgress)
        resizeThumbnails();
    if (m_panel && m_panel->barLayout()) {
        QHBoxLayout *bar = m_panel->barLayout();
        // takeAt() hands over the old spacer, and the unique_ptr deletes it. The new width moves
        // the buttons with the miniatures: at 160 wide the spacer asks for 30.
        const std::unique_ptr<QLayoutItem> oldSpacer(bar->takeAt(0));
        bar->insertItem(0,
                        new QSpacerItem((m_thumbnailWidth - 100) / 2, 10, QSizePolicy::Preferred,
                                        QSizePolicy::Preferred));
    }
    QScrollArea::resizeEvent(event);
}
