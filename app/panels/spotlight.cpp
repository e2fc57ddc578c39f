/*
 * Paints a dark, see-through window with a movable hole and two picture buttons beside it.
 * createHole() builds the hole from the chosen shape and size, then calls moveHole(), which also
 * serves each drag step and derives the dimmed area, the button places and, on Linux, the window
 * mask. paintEvent() draws from those results. Each action of the options menu changes one
 * setting; a new shape or size rebuilds the hole around m_holeCentre. Settings are read before the
 * first hole is made and written in closeWindow().
 */
#include "spotlight.h"

#include "base/attributemanager.h"
#include "base/helpers.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QString kGroup = QStringLiteral("SpotLight");
// The spotlight's own darkening colour.
const QColor kSpotLightColor(96, 96, 96);
// The menu's "10%" and "30%" let 8 and 32 per cent of the screen through.
const int kSeeThrough[4] = {0, 8, 20, 32};
// Hole diameter or side, per cent of the screen height, per size.
const int kHolePercent[3] = {15, 25, 45};
// Pixels left free between the hole and the nearer button, and again between the two buttons.
const int kGap = 9;

} // namespace

SpotLight::SpotLight(AttributeManager *settings, QWidget *parent) : QWidget(parent), m_settings(settings)
{
    // A frameless window of its own above everything else; the platform
    // needs it to be a window (not a sub-window) to show it without a parent.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(ScreenFacts::instance().primaryGeometry());
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    m_optionsPicture = QPixmap(QStringLiteral(":/images/spotlight_options.png"));
    m_closePicture = QPixmap(QStringLiteral(":/images/spotlight_close.png"));
    if (!m_closePicture.isNull())
        m_buttonSize = m_closePicture.width();
    restoreSettings();
    // Comes after the steps above because it needs the window's geometry, the button size and the
    // restored shape and size.
    createHole(QPoint((width() - 1) / 2, (height() - 1) / 2));

    // onOptions() relies on this order: 0 to 3 are the transparency levels, 4 and 5 the shapes, 6
    // to 8 the sizes. The handlers below follow it too.
    const char *texts[9] = {"0%", "10%", "20%", "30%", "Circle", "Rectangle", "Small", "Normal", "Large"};
    void (SpotLight::*handlers[9])() = {
        &SpotLight::onTransp1,   &SpotLight::onTransp2,     &SpotLight::onTransp3,
        &SpotLight::onTransp4,   &SpotLight::onShapeCircle, &SpotLight::onShapeRect,
        &SpotLight::onSizeSmall, &SpotLight::onSizeNormal,  &SpotLight::onSizeLarge};
    for (int i = 0; i < 9; ++i) {
        m_actions[i] = new QAction(tr(texts[i]), this);
        m_actions[i]->setCheckable(true);
        connect(m_actions[i], &QAction::triggered, this, handlers[i]);
    }
}

SpotLight::~SpotLight() = default;

// Turns a level into the alpha of the darkening: level 1 lets 8 per cent through, so 92 * 255 /
// 100 = 234.6 becomes 235, and level 3 gives 173. A level outside 0 to 3 counts as 0, fully
// opaque.
int SpotLight::alphaOf(int level)
{
    if (level < 0 || level > 3)
        level = 0;
    return int(std::lround((100 - kSeeThrough[level]) * 255 / 100.0));
}

// Saves and emits before close(), because closing schedules the deletion of this object.
void SpotLight::closeWindow()
{
    saveSettings();
    emit closeSLWnd();
    close();
}

// On a screen 1080 pixels high the normal size gives 25 * 1080 / 100 = 270 pixels. The final move
// by nothing brings the mask, the buttons and the display in line with the new region.
void SpotLight::createHole(QPoint centre)
{
    const int d = int(std::lround(kHolePercent[qBound(0, m_size, 2)] * height() / 100.0));
    const QRect square(centre.x() - d / 2, centre.y() - d / 2, d, d);
    m_hole = m_shape == 1 ? QRegion(square) : QRegion(square, QRegion::Ellipse);
    m_holeCentre = centre;
    moveHole(QPoint(0, 0));
}

void SpotLight::moveHole(QPoint offset)
{
    // Tried on a copy first: a step that would take the middle of the hole out of the window is
    // dropped whole, while the hole may hang over the edge by about half.
    const QRegion moved = m_hole.translated(offset);
    const QRect box = moved.boundingRect();
    const QPoint centre((box.left() + box.right()) / 2, (box.top() + box.bottom()) / 2);
    if (!rect().contains(centre))
        return;
    m_hole = moved;
    m_holeCentre += offset;
    m_dimmed = QRegion(rect()).subtracted(m_hole);
    // Cut the hole out of the window so that clicks reach what lies below.
    if (Runtime::isLinuxOS())
        setMask(m_dimmed);
    calculateBtnPositions();
    update();
}

void SpotLight::calculateBtnPositions()
{
    const QRect box = m_hole.boundingRect();
    const int L = box.left(), T = box.top(), R = box.right(), B = box.bottom();
    const int s = m_buttonSize;
    // Four pairs, options button first: right of the hole at its top, right at its bottom, then
    // the same on the left. The close button is the outer one, so it alone is tested for fitting;
    // the last pair is taken untested. With the hole's right edge at 1093 and 32-pixel buttons,
    // the first pair starts at 1102 and 1143.
    const QPoint places[4][2] = {
        {{R + kGap, T}, {R + s + 2 * kGap, T}},
        {{R + kGap, B - s}, {R + s + 2 * kGap, B - s}},
        {{L - kGap - s, T}, {L - 2 * s - 2 * kGap, T}},
        {{L - kGap - s, B - s}, {L - 2 * s - 2 * kGap, B - s}},
    };
    int chosen = 3;
    for (int i = 0; i < 3; ++i) {
        if (rect().contains(QRect(places[i][1], QSize(s, s)))) {
            chosen = i;
            break;
        }
    }
    m_optionsButton = places[chosen][0];
    m_closeButton = places[chosen][1];
}

bool SpotLight::isCursorOverButton(QPoint pos, int which) const
{
    if (which == 0)
        return QRect(m_optionsButton, m_optionsPicture.size()).contains(pos);
    if (which == 1)
        return QRect(m_closeButton, m_closePicture.size()).contains(pos);
    return false;
}

void SpotLight::paintEvent(QPaintEvent *)
{
    if (m_transparency < 0 || m_transparency > 3)
        m_transparency = 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(m_dimmed);
    QColor dark = kSpotLightColor;
    dark.setAlpha(alphaOf(m_transparency));
    painter.fillRect(rect(), dark);

    // The clip to m_dimmed keeps the half-white fill out of the hole, so only a narrow ring around
    // it shows.
    painter.setBrush(QColor(255, 255, 255, 128));
    painter.setPen(Qt::black);
    const QRect rim = m_hole.boundingRect().adjusted(-2, -2, 2, 2);
    if (m_shape == 0)
        painter.drawEllipse(rim);
    else
        painter.drawRect(rim);

    if (m_buttonsShown) {
        painter.setClipping(false);
        painter.drawPixmap(m_optionsButton, m_optionsPicture);
        painter.drawPixmap(m_closeButton, m_closePicture);
    }
}

void SpotLight::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastPosition = event->pos();
        if (isCursorOverButton(event->pos(), 0))
            onOptions();
        else if (isCursorOverButton(event->pos(), 1))
            closeWindow();
    } else if (event->button() == Qt::RightButton) {
        closeWindow();
    }
}

void SpotLight::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_buttonsShown = false;
    moveHole(event->pos() - m_lastPosition);
    m_lastPosition = event->pos();
}

void SpotLight::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_buttonsShown) {
        m_buttonsShown = true;
        update();
    }
}

void SpotLight::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        closeWindow();
}

void SpotLight::onOptions()
{
    QMenu menu(this);
    for (int i = 0; i < 4; ++i)
        menu.addAction(m_actions[i]);
    menu.addSeparator();
    menu.addAction(m_actions[4]);
    menu.addAction(m_actions[5]);
    menu.addSeparator();
    for (int i = 6; i < 9; ++i)
        menu.addAction(m_actions[i]);
    // Checkable actions toggle when chosen and these belong to no group, so the marks are set
    // afresh from the members each time.
    for (QAction *action : m_actions)
        action->setChecked(false);
    m_actions[qBound(0, m_transparency, 3)]->setChecked(true);
    m_actions[4 + qBound(0, m_shape, 1)]->setChecked(true);
    m_actions[6 + qBound(0, m_size, 2)]->setChecked(true);
    ModalQuestions::instance().execMenu(&menu, QCursor::pos());
}

void SpotLight::setTransparency(int level)
{
    m_transparency = level;
    update();
}

void SpotLight::setShape(int shape)
{
    m_shape = shape;
    createHole(m_holeCentre);
}

void SpotLight::setHoleSize(int size)
{
    m_size = size;
    createHole(m_holeCentre);
}

void SpotLight::saveSettings()
{
    if (!m_settings)
        return;
    m_settings->setValue(kGroup, QStringLiteral("Transparency"), m_transparency);
    m_settings->setValue(kGroup, QStringLiteral("Shape"), m_shape);
    m_settings->setValue(kGroup, QStringLiteral("Size"), m_size);
}

void SpotLight::restoreSettings()
{
    if (!m_settings)
        return;
    // The present values serve as defaults, so a missing entry keeps them. Numbers out of range
    // are then replaced, since they choose menu entries and table rows.
    m_transparency = m_settings->value(kGroup, QStringLiteral("Transparency"), m_transparency).toInt();
    m_shape = m_settings->value(kGroup, QStringLiteral("Shape"), m_shape).toInt();
    m_size = m_settings->value(kGroup, QStringLiteral("Size"), m_size).toInt();
    if (m_transparency < 0 || m_transparency > 3)
        m_transparency = 0;
    if (m_shape < 0 || m_shape > 1)
        m_shape = 0;
    if (m_size < 0 || m_size > 2)
        m_size = 1;
}
