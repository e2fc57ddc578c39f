#include "pgthumbnailitem.h"

#include "pgthumbnail.h"
#include "vellumo.h"

#include "meeting/requestwait.h"
#include "scene/pagescene.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Each sheet holds both looks, told apart by the "highlight" property:
// flipping the property and polishing the few widgets that show it costs far
// less than installing a new sheet, which polishes every widget below the
// entry again. The entry's rules reach its page view through the descendant
// selector, as a plain "QWidget" rule in a sheet of the entry would.
const char *const kEntryStyle =
    "QWidget { \nborder-width: 0px;\nbackground: rgb(255, 255, 255); \ncolor: #000000; \n}"
    "PGThumbnailItem[highlight=\"true\"], PGThumbnailItem[highlight=\"true\"] QWidget {"
    " \nborder-style: solid; \nborder-width: 1.4px; \nborder-color: rgb(80, 152, 202);"
    " \nbackground: rgb(231, 240, 250); \ncolor: #000000; \n}";
const char *const kNumberStyle =
    "QLabel { \nbackground: transparent; \ncolor: rgb(178, 178, 178); \nborder: none}"
    "QLabel[highlight=\"true\"] { \ncolor: rgb(0, 0, 0); \n}";
const char *const kHighlight = "highlight";

// Applies a look given by the "highlight" property: the first time by
// installing the sheet, later by polishing the widgets again.
void applyLook(QWidget *widget, const char *sheet, bool highlight, std::initializer_list<QWidget *> showing)
{
    const QVariant before = widget->property(kHighlight);
    if (before.isValid() && before.toBool() == highlight)
        return;
    widget->setProperty(kHighlight, highlight);
    if (!before.isValid()) {
        widget->setStyleSheet(QString::fromLatin1(sheet));
        return;
    }
    for (QWidget *w : showing) {
        if (!w)
            continue;
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

// What shows an entry's look: the entry, its page view with the view's
// viewport, and the shade, whose sheet leaves the border style to the entry.
// The number keeps a look of its own; the view's scroll bars never show.
void applyEntryLook(PGThumbnailItem *entry, bool highlight)
{
    QGraphicsView *view = entry->view();
    applyLook(entry, kEntryStyle, highlight,
              {entry, view, view ? view->viewport() : nullptr, &entry->shadeLabel()});
}

// Pointer travel (Manhattan) below which a press is a click, not a drag.
constexpr int kDragDistance = 8;

} // namespace

// ---------------------------------------------------------------- view

PGThumbnailView::PGThumbnailView(PGThumbnailItem *entry, PGThumbnail *sidebar, Vellumo *, PageScene *page)
    : VLView(nullptr, entry), m_entry(entry), m_page(page)
{
    setSecondaryView(true);
    setCacheMode(QGraphicsView::CacheNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &PGThumbnailView::refreshChanged);
    if (page) {
        // The view repaints what the page reports through refreshChanged,
        // not at each report.
        setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
        connect(page, &QGraphicsScene::changed, this, &PGThumbnailView::pageChanged);
        resize(sidebar->thumbnailWidth(), sidebar->thumbnailHeight());
        setScene(page);
        setSceneRect(page->sceneRect());
        show();
        fitInView(page->sceneRect(), Qt::IgnoreAspectRatio);
    }
    update();
    setRenderHint(QPainter::Antialiasing, false);
    QTimer::singleShot(100, this, &PGThumbnailView::fixShowView);
}

void PGThumbnailView::fixShowView()
{
    if (!m_page)
        return;
    fitInView(m_page->sceneRect(), Qt::KeepAspectRatio);
    setSceneRect(m_page->sceneRect());
}

void PGThumbnailView::pageChanged(const QList<QRectF> &rects)
{
    const QRect all = viewport()->rect();
    const QTransform toView = viewportTransform();
    for (const QRectF &r : rects) {
        // As QGraphicsView does for a scene change: two pixels around for
        // antialiasing; cut to the view in floating point, as a far item's
        // rectangle may not fit in int.
        const QRectF mapped = toView.mapRect(r).adjusted(-2, -2, 2, 2) & QRectF(all);
        if (mapped.width() > 0 && mapped.height() > 0) // false for NaN too
            m_pending += mapped.toAlignedRect() & all;
    }
    if (!m_pending.isEmpty() && !m_refresh.isActive())
        m_refresh.start();
}

void PGThumbnailView::refreshChanged()
{
    viewport()->update(m_pending);
    m_pending = QRegion();
}

// The pointer goes up to the entry and the content widget, never to the page.
void PGThumbnailView::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void PGThumbnailView::mouseReleaseEvent(QMouseEvent *event)
{
    event->ignore();
}

void PGThumbnailView::mouseMoveEvent(QMouseEvent *event)
{
    event->ignore();
}

void PGThumbnailView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
}

void PGThumbnailView::contextMenuEvent(QContextMenuEvent *event)
{
    event->ignore();
}

void PGThumbnailView::dragEnterEvent(QDragEnterEvent *event)
{
    event->ignore();
}

// ---------------------------------------------------------------- entry

PGThumbnailItem::PGThumbnailItem(QWidget *parent, PGThumbnail *sidebar, Vellumo *window, PageScene *page)
    : QWidget(parent), m_sidebar(sidebar), m_parent(parent), m_page(page)
{
    resize(sidebar->thumbnailWidth(), sidebar->thumbnailHeight());
    m_view = new PGThumbnailView(this, sidebar, window, page);
    m_view->show();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 3, 2);
    column->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
    auto *row = new QHBoxLayout();
    row->setContentsMargins(2, 2, 3, 2);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Preferred));
    m_numberLabel.setParent(this);
    row->addWidget(&m_numberLabel, 0, Qt::AlignRight);
    column->addLayout(row);

    updatePageNumber();
    m_numberLabel.setStyleSheet(
        QStringLiteral("QLabel { \nbackground-color: solid white; \nborder: none; \n}"));

    if (window)
        connect(this, &PGThumbnailItem::setPage, window, &Vellumo::setPage);
    connect(this, &PGThumbnailItem::currentPage, sidebar, &PGThumbnail::currentPage);
    m_view->update();
    m_active = true;

    m_shadeLabel.setParent(this);
    m_shadeLabel.resize(sidebar->thumbnailWidth(), sidebar->thumbnailHeight());
    m_shadeLabel.setStyleSheet(
        QStringLiteral("QLabel { \nbackground: rgb(60, 70, 79);\nborder: 2px rgb(60, 70, 79); \n}"));
    m_shadeLabel.hide();
}

// The view is a child; the labels are members and leave the child list on
// their own.
PGThumbnailItem::~PGThumbnailItem() = default;

void PGThumbnailItem::slide(const QRect &from, int durationMs)
{
    // A child of the entry, so a slide never outlives it.
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(durationMs);
    animation->setStartValue(from);
    animation->setEndValue(QRect(m_x, m_y, width(), height()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    m_slide = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PGThumbnailItem::setPos(int x, int y)
{
    m_x = x;
    m_y = y;
    if (m_sidebar->importInProgress()) {
        moveTo(x, y);
        return;
    }
    slide(QRect(x, y - height(), width(), height()), 1000);
}

void PGThumbnailItem::moveTo(int x, int y)
{
    m_x = x;
    m_y = y;
    if (m_slide)
        m_slide->stop();
    move(x, y);
}

void PGThumbnailItem::setPos(int x, int y, int side)
{
    m_x = x;
    m_y = y;
    QPoint start(x, y);
    switch (side) {
    case 0:
        start.rx() += width();
        break;
    case 1:
        start.rx() -= width();
        break;
    case 2:
        start.ry() += height();
        break;
    case 3:
        start.ry() -= height();
        break;
    default:
        return;
    }
    slide(QRect(start, size()), 500);
}

void PGThumbnailItem::setSize(int w, int h)
{
    if (w <= 0)
        return;
    const int width = m_sidebar->thumbnailWidth();
    const int height = int(double(h) / w * width);
    // A slide under way ends in the new size. First: a new end value moves
    // the entry along the slide at once.
    if (m_slide)
        m_slide->setEndValue(QRect(m_x, m_y, width, height));
    m_view->resize(width, height);
    resize(width, height);
    m_shadeLabel.resize(width, height);
    updatePageNumber();
    m_view->fixShowView();
}

void PGThumbnailItem::updatePageNumber()
{
    if (m_page)
        m_numberLabel.setText(QStringLiteral("%1").arg(m_page->pageId(), 0, 10));
}

void PGThumbnailItem::setPlainStyle()
{
    applyEntryLook(this, false);
}

void PGThumbnailItem::setHighlightStyle()
{
    applyEntryLook(this, true);
}

void PGThumbnailItem::updateThumbnailItem()
{
    applyEntryLook(this, m_active);
    applyLook(&m_numberLabel, kNumberStyle, m_active, {&m_numberLabel});
    // Painted with the next frame, once: painting at once would draw the
    // entry's page view, every item of its page, inside each page change.
    update();
}

void PGThumbnailItem::showShadeLabel(bool show)
{
    if (show) {
        m_shadeLabel.raise();
        m_shadeLabel.show();
    } else {
        m_shadeLabel.hide();
    }
}

void PGThumbnailItem::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
}

void PGThumbnailItem::mouseReleaseEvent(QMouseEvent *event)
{
    const int n = m_page ? m_page->pageId() : 0;
    if (n > 0) {
        emit setPage(n);
        // A change of page refused meanwhile leaves the highlight where the
        // shown page is.
        if (!RequestWait::active())
            emit currentPage(n);
    }
    m_active = true;
    showShadeLabel(false);
    QWidget::mouseReleaseEvent(event);
}

void PGThumbnailItem::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- content

PGThumbnailWidget::PGThumbnailWidget(PGThumbnail *sidebar, Vellumo *) : QWidget(nullptr), m_sidebar(sidebar)
{
    setStyleSheet(
        QStringLiteral("QWidget { background-color: white;border: 3px solid white;border-style: inset;}"));
    connect(this, &PGThumbnailWidget::movePage, sidebar, &PGThumbnail::movePage);
}

void PGThumbnailWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->pos();
    setCursor(Qt::ArrowCursor);
    m_moved = false;
    m_sidebar->getThumbnailitemPage(QPointF(m_pressPos), m_pressedPage);
    m_dragImage = QPixmap();
    if (PGThumbnailItem *entry = m_sidebar->getThumbnailItem(m_pressedPage)) {
        const QSize half(int(m_sidebar->thumbnailWidth() * 0.5), int(m_sidebar->thumbnailHeight() * 0.5));
        m_dragImage = entry->grab().scaled(half, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    event->accept();
}

void PGThumbnailWidget::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->pos() - m_pressPos).manhattanLength() < kDragDistance)
        return;
    if (!m_dragImage.isNull())
        setCursor(QCursor(m_dragImage, m_dragImage.width() / 2, m_dragImage.height() / 2));
    if (m_pressedPage == m_sidebar->currentIndex() + 1)
        m_sidebar->shadeDragItems(true);
    int t = 0;
    m_sidebar->getThumbnailitemMoveToPage(QPointF(event->pos()), t);
    if (t != m_pressedPage) {
        moveThumbnailItemTo(t);
        m_moved = true;
    }
}

void PGThumbnailWidget::moveThumbnailItemTo(int t)
{
    // Pointer moves arrive merged, so t may lie several places away or past
    // the last page: the dragged page walks there one place per move, as in
    // a steady drag, and never beyond the last place.
    t = qBound(1, t, qMax(1, m_sidebar->pageCount()));
    // The dragged page stays where it is while moves are refused, and the
    // drag goes on from there.
    if (m_pressedPage != t && m_sidebar->movesRefused())
        return;
    while (m_pressedPage != t) {
        const int next = m_pressedPage < t ? m_pressedPage + 1 : m_pressedPage - 1;
        emit movePage(m_pressedPage, next);
        m_pressedPage = next;
    }
}

void PGThumbnailWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_moved)
        return;
    m_sidebar->shadeDragItems(false);
    if ((event->pos() - m_pressPos).manhattanLength() < kDragDistance)
        return;
    m_moved = false;
    int t = 0;
    m_sidebar->getThumbnailitemMoveToPage(QPointF(event->pos()), t);
    if (m_pressedPage < t)
        t -= 1;
    t = qBound(1, t, qMax(1, m_sidebar->pageCount()));
    if (t == m_pressedPage) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    emit movePage(m_pressedPage, t);
    repaint();
    setCursor(Qt::ArrowCursor);
}

void PGThumbnailWidget::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}
