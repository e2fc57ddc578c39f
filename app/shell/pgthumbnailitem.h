#pragma once
// The sidebar's entries: a live scaled view of one page with its number,
// and the content widget that turns drags on the entries into page moves.
#include "scene/vlview.h"

#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class PageScene;
class PGThumbnail;
class PGThumbnailItem;
class QPropertyAnimation;
class Vellumo;

// Live view of one page inside an entry; hands the pointer to its entry and
// never to the page, so pages cannot be edited in the sidebar.
//
// It follows the page's changes at a bounded rate: what changed is
// collected and repainted at most once per RefreshMs, so that a pen move on
// a full page does not cost a repaint of the miniature each time. The last
// change of a stroke shows at most RefreshMs later. It paints as the page
// view does, from what it painted before and following a stroke being
// drawn over a picture of the page below it.
class PGThumbnailView : public VLView
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 32;

    PGThumbnailView(PGThumbnailItem *entry, PGThumbnail *sidebar, Vellumo *window, PageScene *page);

    // The changed part not yet repainted, in viewport pixels.
    QRegion pendingRefresh() const { return m_pending; }

    PageScene *page() const { return m_page; }
    PGThumbnailItem *entry() const { return m_entry; }

public slots:
    void fixShowView();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;

private:
    void pageChanged(const QList<QRectF> &rects);
    void refreshChanged();

    PGThumbnailItem *m_entry;
    PageScene *m_page;
    QRegion m_pending;
    QTimer m_refresh;
};

// One entry: page view, page number in the bottom right corner, highlight
// while its page is current, shade while it is dragged.
class PGThumbnailItem : public QWidget
{
    Q_OBJECT
public:
    PGThumbnailItem(QWidget *parent, PGThumbnail *sidebar, Vellumo *window, PageScene *page);
    ~PGThumbnailItem() override;

    PGThumbnailView *view() const { return m_view; }
    PageScene *page() const { return m_page; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    QLabel &numberLabel() { return m_numberLabel; }
    QLabel &shadeLabel() { return m_shadeLabel; }
    int posX() const { return m_x; }
    int posY() const { return m_y; }

    // Long slide from above (a plain move while a document is opened).
    void setPos(int x, int y);
    // Short slide from a side: 0 right, 1 left, 2 below, 3 above.
    void setPos(int x, int y, int side);
    // Plain move to a new place; a slide still under way ends here.
    void moveTo(int x, int y);
    void setSize(int w, int h);
    void updatePageNumber();
    void updateThumbnailItem();
    void showShadeLabel(bool show);
    void setPlainStyle();
    void setHighlightStyle();

signals:
    void setPage(int n);
    void currentPage(int n);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void slide(const QRect &from, int durationMs);

    PGThumbnailView *m_view = nullptr;
    PGThumbnail *m_sidebar;
    QWidget *m_parent;
    QLabel m_numberLabel;
    int m_x = 0;
    int m_y = 0;
    bool m_active = true;
    PageScene *m_page;
    QLabel m_shadeLabel;
    // The slide under way, if any (a newer slide stops it): a plain move or
    // a new size must not be undone by it.
    QPointer<QPropertyAnimation> m_slide;
};

// The sidebar's content widget, parent of every entry; runs the drag that
// reorders pages.
class PGThumbnailWidget : public QWidget
{
    Q_OBJECT
public:
    PGThumbnailWidget(PGThumbnail *sidebar, Vellumo *window);

    int pressedPage() const { return m_pressedPage; }
    bool moved() const { return m_moved; }

    // One drag step towards insertion point t.
    void moveThumbnailItemTo(int t);

signals:
    void movePage(int from, int to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PGThumbnail *m_sidebar;
    int m_pressedPage = 0;
    QPoint m_pressPos;
    QPixmap m_dragImage;
    bool m_moved = false;
};
