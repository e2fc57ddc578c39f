#pragma once
#include "scene/pagewindow.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QPainter;
class VLView;

// The see-through sheet drawn over the main view to hide part of the page.
// It has no widget of its own: the view paints it after the page and offers
// it every mouse event first. Sides: 0 top, 1 left, 2 right, 3 bottom; the
// orientation is the side from which the page is uncovered.
class CCoverSheet : public QObject, public PageCoverSheet
{
    Q_OBJECT
public:
    explicit CCoverSheet(QObject *parent = nullptr);
    ~CCoverSheet() override;

    bool isOn() const override { return m_on; }
    void setOn(bool on) { m_on = on; }
    void setView(VLView *view) { m_view = view; }
    VLView *view() const { return m_view; }
    // The window gives access to the settings store.
    void setWindow(PageWindow *window) { m_window = window; }
    void restoreSettings();
    void saveSettings();

    // Flips the sheet on or off; either way it covers the whole view again.
    void onViewUsecoversheet();
    // The sheet covers the whole view again; the page is repainted while the
    // sheet is on.
    void setAllCovered();

    bool onMouseDown(QPoint pos) override;
    bool onMouseMove(QPoint pos) override;
    bool onMouseUp(QPoint pos) override;
    bool processSetCursor(QPoint pos) override;
    void onPageDraw(QPainter *painter, QSize size) override;

    int orientation() const { return m_orientation; }
    int transparency() const { return m_transparency; }
    int extent() const { return m_extent; }
    QRect band() const { return m_band; }
    QRect covered() const { return m_covered; }
    QRect gripper(int side) const { return m_grippers[side & 3]; }
    QPoint buttonCentre(int which) const { return m_buttonCentres[which & 1]; }
    QAction *action(int index) const { return m_actions[index]; }

    // The sheet's alpha of a transparency level (0 to 3).
    static int alphaOf(int level);

public slots:
    void onTransp1() { onTranspChanged(0); }
    void onTransp2() { onTranspChanged(1); }
    void onTransp3() { onTranspChanged(2); }
    void onTransp4() { onTranspChanged(3); }
    void onOrientTop() { onOrientChanged(0); }
    void onOrientLeft() { onOrientChanged(1); }
    void onOrientRight() { onOrientChanged(2); }
    void onOrientBottom() { onOrientChanged(3); }

private:
    void createMenusActions();
    void calculateControlsPositions();
    void drawGrippers(QPainter *painter);
    bool isCursorOverButton(QPoint pos, int which) const;
    void onOptions();
    void onTranspChanged(int level);
    void onOrientChanged(int side);
    void repaintPage();
    int limitOf(int side) const;
    bool isVertical(int side) const { return side == 0 || side == 3; }

protected:
    const int m_opposite[4] = {3, 2, 1, 0};
    VLView *m_view = nullptr;
    PageWindow *m_window = nullptr;
    bool m_on = false;
    int m_extent = -1;
    int m_transparency = 0;
    int m_orientation = 0;
    QRect m_band;
    QRect m_covered;
    bool m_dragging = false;
    QPoint m_dragStart;
    int m_startExtent = 0;
    int m_limit = 0;
    QSize m_viewSize{0, 0};
    QPoint m_buttonCentres[2];
    QPixmap m_buttonPictures[2];
    QRect m_grippers[4];
    int m_pickedSide = -1;
    QAction *m_actions[8] = {};
};
