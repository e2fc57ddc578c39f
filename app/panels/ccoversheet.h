#pragma once
#include "scene/pagewindow.h"

#include <QObject>
#include <QPoint>
#include <QSize>

class QPainter;
class VLView;

// The cover sheet that can be drawn over the main view to hide part of the
// page. While it is off it takes no events and paints nothing.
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

    // Positions in view (viewport) coordinates. True when the sheet used the
    // event; the view then passes it no further.
    bool onMouseDown(QPoint pos) override;
    bool onMouseMove(QPoint pos) override;
    bool onMouseUp(QPoint pos) override;
    // Sets the view's cursor itself over the sheet; true when it did.
    bool processSetCursor(QPoint pos) override;
    void onPageDraw(QPainter *painter, QSize size) override;

protected:
    bool m_on = false;
    VLView *m_view = nullptr;
};
