#pragma once
// The page sidebar: the document's ordered page list, one live miniature per
// page, and the bar of page buttons above or below it.
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

class PageScene;
class PGThumbnail;
class PGThumbnailItem;
class PGThumbnailView;
class PGThumbnailWidget;
class QHBoxLayout;
class QToolBar;
class QVBoxLayout;
class Vellumo;

// The sidebar container: the page list and the page buttons in one vertical
// layout.
class PGThumbnailPanel : public QWidget
{
    Q_OBJECT
public:
    // bar position 0: page buttons above the list, 1: below.
    PGThumbnailPanel(Vellumo *window, bool vertical, int barPosition);
    ~PGThumbnailPanel() override;

    PGThumbnail *thumbnail() const { return m_thumbnail; }
    QToolBar *toolBar() const { return m_toolBar; }
    QHBoxLayout *barLayout() const { return m_barLayout; }
    QVBoxLayout *mainLayout() const { return m_mainLayout; }
    int barPosition() const { return m_barPosition; }

    void setupui();
    // Swaps the page buttons between above and below the list.
    void changePageButtonPosition();

protected:
    // Keeps the gallery beside the sidebar and has the corner flips placed
    // again once the resize has been carried through.
    void resizeEvent(QResizeEvent *event) override;

private:
    Vellumo *m_vellumo;
    PGThumbnail *m_thumbnail = nullptr;
    QToolBar *m_toolBar = nullptr;
    bool m_vertical;
    int m_barPosition;
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
};

// The page list and its operations. Page numbers n are 1-based, positions i
// 0-based. The sidebar never deletes a page.
class PGThumbnail : public QScrollArea
{
    Q_OBJECT
public:
    PGThumbnail(QWidget *parent, Vellumo *window, PGThumbnailPanel *panel, bool vertical);
    ~PGThumbnail() override;

    const QVector<PageScene *> &pages() const { return m_pages; }
    const QVector<PGThumbnailView *> &views() const { return m_views; }
    int pageCount() const { return m_pageCount; }
    int currentIndex() const { return m_currentIndex; }
    int thumbnailWidth() const { return m_thumbnailWidth; }
    int thumbnailHeight() const { return m_thumbnailHeight; }
    double ratio() const { return m_ratio; }
    const QList<QString> &selectedPages() const { return m_selectedPages; }
    bool importInProgress() const { return m_importInProgress; }
    PGThumbnailWidget *contentWidget() const { return m_widget; }
    Vellumo *vellumo() const { return m_vellumo; }

    void insertScene(PageScene *page, int i);
    void addScene(PageScene *page);
    PageScene *getScene(int i) const;
    void enableThumbnails(bool enable);
    // Keeps the miniatures as they are until the page view has painted once
    // (at most HoldMs): after an open the page is what the user waits for,
    // and a miniature paints every item of its page too. They paint in the
    // frame after.
    static constexpr int HoldMs = 3000;
    void holdUntilPainted(QWidget *pageViewport);
    bool holding() const { return !m_held.isEmpty(); }
    void setImportInProgress(bool inProgress);
    void updateSizes(int w, int h);
    void resizeThumbnails();
    void resizeWidget();
    void getThumbnailitemPos(int i, QPointF &pos) const;
    void getThumbnailitemPage(QPointF const &p, int &n) const;
    void getThumbnailitemMoveToPage(QPointF const &p, int &n) const;
    PGThumbnailItem *getThumbnailItem(int n) const;
    void shadeDragItems(bool shade);
    // Whether pages may not move now (a page operation waits for the
    // meeting server); says so to the user when they may not.
    bool movesRefused() const;

public slots:
    void currentPage(int n);
    void deletePage(int n);
    void movePage(int from, int to);
    void resetScrollbarPosition();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseHeld();
    void takeFirstPageSize();
    void growForPages();
    PGThumbnailItem *createEntry(PageScene *page);
    QPoint place(int i) const;

    PGThumbnailWidget *m_widget = nullptr;
    Vellumo *m_vellumo;
    QVector<PageScene *> m_pages;
    QVector<PGThumbnailView *> m_views;
    int m_pageCount = 0;
    int m_currentIndex = 0;
    int m_thumbnailWidth = 100;
    int m_thumbnailHeight = 67;
    QList<QString> m_selectedPages;
    bool m_importInProgress = false;
    QList<QPointer<PGThumbnailView>> m_held;
    QPointer<QWidget> m_heldFor;
    QTimer m_holdBound;
    PGThumbnailPanel *m_panel;
    bool m_vertical;
    double m_ratio = 0.67;
};
