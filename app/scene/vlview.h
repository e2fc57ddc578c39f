#pragma once
#include "scene/pagewindow.h"

#include <QGraphicsView>

class QDropEvent;

// The widget that shows the current page: fits the page into the main
// window's page area, shows the current tool's cursor, routes mouse input
// to the cover sheet before the page, and accepts dropped files.
class VLView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit VLView(PageWindow *window);
    ~VLView() override;

    void updateVLView(bool = false);
    double viewScale() const;
    void updateCursor();
    QString getUrlFileName(QDropEvent *event) const;

    void setSecondaryView(bool secondary) { m_secondaryView = secondary; }
    bool isSecondaryView() const { return m_secondaryView; }
    void setCoverSheet(PageCoverSheet *sheet) { m_coverSheet = sheet; }
    PageCoverSheet *coverSheet() const { return m_coverSheet; }
    int eraserSize() const { return m_eraserSize; }
    bool cursorRefreshPending() const { return m_cursorRefresh; }
    int dragTimerId() const { return m_dragTimerId; }

    // The length of the drag timer; tests shorten it.
    void setDragTimeoutMs(int ms) { m_dragTimeoutMs = ms; }

signals:
    void displayMessage(QString text);
    void setToolBarGeometry(int x, int y, int w, int h);

public slots:
    void setEraserSizeIndex(int size) { m_eraserSize = size; }
    void resetCursor() { m_cursorRefresh = true; }
    void killDragTimer();
    void checkDropAction();

protected:
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_cursorRefresh = true;
    PageWindow *m_Vellumo;
    int m_eraserSize = 0;
    bool m_secondaryView = false;
    PageCoverSheet *m_coverSheet = nullptr;
    int m_dragTimerId = 0;
    int m_dragTimeoutMs = 2000;
};
