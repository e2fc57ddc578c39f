#pragma once
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QWidget>

class AttributeManager;
class QAction;

// A frameless window over the whole primary screen that darkens everything
// but a round or square hole, which the presenter drags about. Closes on its
// close button, a right press or Escape, and deletes itself when closed.
class SpotLight : public QWidget
{
    Q_OBJECT
public:
    SpotLight(AttributeManager *settings, QWidget *parent);
    ~SpotLight() override;

    // Saves the settings, emits closeSLWnd() and closes (which deletes it).
    void closeWindow();
    void createHole(QPoint centre);
    void moveHole(QPoint offset);
    void calculateBtnPositions();
    bool isCursorOverButton(QPoint pos, int which) const;
    void saveSettings();
    void restoreSettings();

    QRegion hole() const { return m_hole; }
    QRegion dimmed() const { return m_dimmed; }
    QPoint buttonPosition(int which) const { return which == 0 ? m_optionsButton : m_closeButton; }
    bool buttonsShown() const { return m_buttonsShown; }
    int transparency() const { return m_transparency; }
    int shape() const { return m_shape; }
    int holeSize() const { return m_size; }
    QAction *action(int index) const { return m_actions[index]; }

    static int alphaOf(int level);

signals:
    void closeSLWnd();

public slots:
    void onTransp1() { setTransparency(0); }
    void onTransp2() { setTransparency(1); }
    void onTransp3() { setTransparency(2); }
    void onTransp4() { setTransparency(3); }
    void onShapeCircle() { setShape(0); }
    void onShapeRect() { setShape(1); }
    void onSizeSmall() { setHoleSize(0); }
    void onSizeNormal() { setHoleSize(1); }
    void onSizeLarge() { setHoleSize(2); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onOptions();
    void setTransparency(int level);
    void setShape(int shape);
    void setHoleSize(int size);

    AttributeManager *m_settings;
    QRegion m_hole;
    QRegion m_dimmed;
    // The point the hole was made around, moved with it: a new shape or
    // size keeps it exactly (the bounding box of an even-sized hole would
    // drift it by a pixel each time).
    QPoint m_holeCentre;
    QPoint m_lastPosition{0, 0};
    QPoint m_optionsButton{0, 0};
    QPoint m_closeButton{0, 0};
    QPixmap m_optionsPicture;
    QPixmap m_closePicture;
    int m_transparency = 0;
    int m_shape = 0;
    int m_size = 1;
    int m_buttonSize = 32;
    bool m_buttonsShown = true;
    QAction *m_actions[9] = {};
};
