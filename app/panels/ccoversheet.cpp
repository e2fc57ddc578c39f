/*
 * Covers a page view with a sheet whose one movable edge the user drags to uncover the page.
 * Orientation names the side of that edge: 0 top, 1 left, 2 right, 3 bottom; the extent is how far
 * the sheet reaches from the opposite side, with -1 for the whole page. Painting is the source of
 * the geometry: onPageDraw works out the covered area, the shaded band, the buttons and the
 * grippers, and the pointer methods test against what the last paint left. They change extent or
 * orientation and ask for a repaint.
 */
#include "ccoversheet.h"

#include "base/attributemanager.h"
#include "base/constants.h"
#include "scene/vlview.h"

#include <modalquestions.h>

#include <QAction>
#include <QCursor>
#include <QGraphicsScene>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {

const QString kGroup = QStringLiteral("CoverSheet");
// The menu's "10%" and "30%" show 7 and 32 per cent of the page.
const int kSeeThrough[4] = {0, 7, 20, 32};
const int kBandDepth = 16; // rows or columns beyond the edge row itself

} // namespace

CCoverSheet::CCoverSheet(QObject *parent) : QObject(parent)
{
    // Index 0 is the options button and 1 the close button, here and in m_buttonCentres and
    // isCursorOverButton.
    m_buttonPictures[0] = QPixmap(QStringLiteral(":/images/spotlight_options.png"));
    m_buttonPictures[1] = QPixmap(QStringLiteral(":/images/spotlight_close.png"));
    createMenusActions();
}

CCoverSheet::~CCoverSheet() = default;

// Levels 0 to 3 give alpha 255, 237, 204 and 173. Level 1 shows 7 per cent, so 93 * 255 / 100 =
// 237.15, rounded to 237. A level outside the range counts as 0, which is opaque.
int CCoverSheet::alphaOf(int level)
{
    if (level < 0 || level > 3)
        level = 0;
    return int(std::lround((100 - kSeeThrough[level]) * 255 / 100.0));
}

// The order is fixed: entries 0 to 3 are the transparency levels and 4 to 7 the sides 0 to 3.
// onOptions finds the entries to tick by these indexes. The actions belong to this object and
// outlive the menus that show them.
void CCoverSheet::createMenusActions()
{
    const char *texts[8] = {"0%", "10%", "20%", "30%", "Top", "Left", "Right", "Bottom"};
    void (CCoverSheet::*handlers[8])() = {&CCoverSheet::onTransp1,     &CCoverSheet::onTransp2,
                                          &CCoverSheet::onTransp3,     &CCoverSheet::onTransp4,
                                          &CCoverSheet::onOrientTop,   &CCoverSheet::onOrientLeft,
                                          &CCoverSheet::onOrientRight, &CCoverSheet::onOrientBottom};
    for (int i = 0; i < 8; ++i) {
        m_actions[i] = new QAction(tr(texts[i]), this);
        m_actions[i]->setCheckable(true);
        connect(m_actions[i], &QAction::triggered, this, handlers[i]);
    }
}

// The length along which the edge of the given side moves, taken from the size seen at the last
// paint.
int CCoverSheet::limitOf(int side) const
{
    return isVertical(side) ? m_viewSize.height() : m_viewSize.width();
}

void CCoverSheet::repaintPage()
{
    if (!m_view)
        return;
    // The sheet is painted over the page, not with it: the page's own
    // painting stays as it is.
    if (m_view->viewport())
        m_view->viewport()->update();
}

void CCoverSheet::onViewUsecoversheet()
{
    m_on = !m_on;
    setAllCovered();
    // setAllCovered repaints just while the sheet is on, so this call is what clears the sheet
    // from the screen when it has been turned off.
    repaintPage();
}

void CCoverSheet::setAllCovered()
{
    // Stands for the whole page at whatever size it has, so a full cover stays full when the view
    // is resized.
    m_extent = -1;
    if (m_on)
        repaintPage();
}

// --- painting ---------------------------------------------------------------------

void CCoverSheet::onPageDraw(QPainter *painter, QSize size)
{
    if (!m_on || !painter)
        return;
    const int w = size.width();
    const int h = size.height();
    // Taken again at each paint with the sheet on, so a resized view is known before the next
    // press or drag.
    m_viewSize = size;
    m_limit = limitOf(m_orientation);

    QRect covered(QPoint(0, 0), QPoint(w - 1, h - 1));
    // The opposite side stays put and the movable one is set. With h = 600 and an extent of 200,
    // side 0 covers rows 399 to 599 and side 3 rows 0 to 200, which is 201 rows either way.
    if (m_extent != -1) {
        switch (m_orientation) {
        case 0:
            covered.setTop(h - 1 - m_extent);
            break;
        case 1:
            covered.setLeft(w - 1 - m_extent);
            break;
        case 2:
            covered.setRight(m_extent);
            break;
        default:
            covered.setBottom(m_extent);
            break;
        }
    }
    m_covered = covered;

    if (m_transparency < 0 || m_transparency > 3)
        m_transparency = 0;
    painter->save();
    QColor sheet = coverSheetColor2;
    sheet.setAlpha(alphaOf(m_transparency));
    painter->fillRect(covered, sheet);

    // The shaded band along the movable edge, kept inside the viewport.
    QRect band;
    QPointF from;
    QPointF to;
    switch (m_orientation) {
    case 0: {
        // Moves the band back when the edge is near the end. With h = 600 and the edge at row 590
        // the band starts at 583 and ends at 599, the last row, so it can be deeper than the sheet
        // and still be grabbed.
        int top = qMin(covered.top(), h - 1 - kBandDepth);
        top = qMax(top, 0);
        band = QRect(QPoint(covered.left(), top), QPoint(covered.right(), top + kBandDepth));
        from = QPointF(0, band.top());
        to = QPointF(0, band.bottom() + 1);
        break;
    }
    case 1: {
        int left = qMax(qMin(covered.left(), w - 1 - kBandDepth), 0);
        band = QRect(QPoint(left, covered.top()), QPoint(left + kBandDepth, covered.bottom()));
        from = QPointF(band.left(), 0);
        to = QPointF(band.right() + 1, 0);
        break;
    }
    case 2: {
        // The same limit from the other end: with the edge at column 5 the band takes columns 0 to
        // 16.
        int right = qMin(qMax(covered.right(), kBandDepth), w - 1);
        band = QRect(QPoint(right - kBandDepth, covered.top()), QPoint(right, covered.bottom()));
        from = QPointF(band.right() + 1, 0);
        to = QPointF(band.left(), 0);
        break;
    }
    default: {
        int bottom = qMin(qMax(covered.bottom(), kBandDepth), h - 1);
        band = QRect(QPoint(covered.left(), bottom - kBandDepth), QPoint(covered.right(), bottom));
        from = QPointF(0, band.bottom() + 1);
        to = QPointF(0, band.top());
        break;
    }
    }
    // In all four cases the gradient starts at the movable edge and runs into the sheet. The + 1
    // puts its end on the outer border of the last row or column.
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, coverSheetColor3);
    gradient.setColorAt(1, coverSheetColor4);
    painter->fillRect(band, gradient);
    m_band = band;
    painter->restore();

    // Reads m_band and m_covered, so both must be stored first, and the drawing below needs the
    // positions it sets.
    calculateControlsPositions();

    painter->save();
    for (int i = 0; i < 2; ++i) {
        const QPixmap &picture = m_buttonPictures[i];
        painter->drawPixmap(m_buttonCentres[i] - QPoint(picture.width() / 2, picture.height() / 2), picture);
    }
    drawGrippers(painter);
    painter->restore();
}

// Places the buttons 20 pixels beyond the band, on the sheet's side of it. Their centres are 32
// pixels apart (52 - 20), more than twice the click distance in isCursorOverButton, so one point
// cannot hit both.
void CCoverSheet::calculateControlsPositions()
{
    const int x1 = m_band.left(), y1 = m_band.top(), x2 = m_band.right(), y2 = m_band.bottom();
    const int X1 = m_covered.left(), Y1 = m_covered.top(), X2 = m_covered.right(), Y2 = m_covered.bottom();
    switch (m_orientation) {
    case 0:
        m_buttonCentres[0] = QPoint(x2 - 52, y2 + 20);
        m_buttonCentres[1] = QPoint(x2 - 20, y2 + 20);
        break;
    case 3:
        m_buttonCentres[0] = QPoint(x2 - 52, y1 - 20);
        m_buttonCentres[1] = QPoint(x2 - 20, y1 - 20);
        break;
    case 1:
        m_buttonCentres[0] = QPoint(x2 + 20, y1 + 52);
        m_buttonCentres[1] = QPoint(x2 + 20, y1 + 20);
        break;
    default:
        m_buttonCentres[0] = QPoint(x1 - 20, y1 + 52);
        m_buttonCentres[1] = QPoint(x1 - 20, y1 + 20);
        break;
    }

    const int longSide = coverSheetControlSize[0];
    const int shortSide = coverSheetControlSize[1];
    const int midX = (X1 + X2) / 2 - longSide / 2;
    const int midY = (Y1 + Y2) / 2 - longSide / 2;
    // First each side gets a gripper 5 pixels inside the covered area. The one of the movable side
    // is then replaced below.
    m_grippers[0] = QRect(QPoint(midX, Y1 + 5), QPoint(midX + longSide, Y1 + 5 + shortSide));
    m_grippers[3] = QRect(QPoint(midX, Y2 - 5 - shortSide), QPoint(midX + longSide, Y2 - 5));
    m_grippers[1] = QRect(QPoint(X1 + 5, midY), QPoint(X1 + 5 + shortSide, midY + longSide));
    m_grippers[2] = QRect(QPoint(X2 - 5 - shortSide, midY), QPoint(X2 - 5, midY + longSide));

    const int bx = (x1 + x2) / 2;
    const int by = (y1 + y2) / 2;
    // The movable edge is dragged by its band, so its gripper is centred there along the long
    // direction.
    if (isVertical(m_orientation))
        m_grippers[m_orientation] = QRect(QPoint(bx - longSide / 2, by - 5),
                                          QPoint(bx - longSide / 2 + longSide, by - 5 + shortSide));
    else
        m_grippers[m_orientation] = QRect(QPoint(bx - 5, by - longSide / 2),
                                          QPoint(bx - 5 + shortSide, by - longSide / 2 + longSide));
}

void CCoverSheet::drawGrippers(QPainter *painter)
{
    QRect buttons[2];
    for (int i = 0; i < 2; ++i) {
        const QPixmap &picture = m_buttonPictures[i];
        // The button areas grow by 10 pixels on each side, so that a gripper close to a button is
        // left out as well.
        buttons[i] =
            QRect(m_buttonCentres[i] - QPoint(picture.width() / 2, picture.height() / 2), picture.size())
                .adjusted(-10, -10, 10, 10);
    }
    for (int side = 0; side < 4; ++side) {
        const QRect g = m_grippers[side];
        // The movable side's gripper lies in the band on purpose and is exempt; another side's
        // gripper touching the band is not drawn.
        if (side != m_orientation && g.intersects(m_band))
            continue;
        if (g.intersects(buttons[0]) || g.intersects(buttons[1]))
            continue;
        // Draws three grooves, each a line with a second colour one pixel further on. A gripper 12
        // pixels high gets them at offsets 0, 4 and 8.
        for (int j = 0; j < 3; ++j) {
            if (isVertical(side)) {
                const int y = g.top() + j * g.height() / 3;
                painter->setPen(coverSheetColor5);
                painter->drawLine(g.left(), y, g.right(), y);
                painter->setPen(coverSheetColor6);
                painter->drawLine(g.left(), y + 1, g.right(), y + 1);
            } else {
                const int x = g.left() + j * g.width() / 3;
                painter->setPen(coverSheetColor5);
                painter->drawLine(x, g.top(), x, g.bottom());
                painter->setPen(coverSheetColor6);
                painter->drawLine(x + 1, g.top(), x + 1, g.bottom());
            }
        }
    }
}

// --- pointer ----------------------------------------------------------------------

bool CCoverSheet::isCursorOverButton(QPoint pos, int which) const
{
    // The distance is the sum of both offsets, which makes the hit area a diamond: (6, 5) gives 11
    // and hits, (6, 6) gives 12 and misses.
    return (m_buttonCentres[which] - pos).manhattanLength() < 12;
}

bool CCoverSheet::processSetCursor(QPoint pos)
{
    // Both areas are tested because the band can reach beyond a sheet that is nearly drawn back.
    if (!m_on || !m_view || (!m_band.contains(pos) && !m_covered.contains(pos)))
        return false;
    const bool overButton = isCursorOverButton(pos, 0) || isCursorOverButton(pos, 1);
    if (overButton)
        m_view->setCursor(Qt::ArrowCursor);
    for (int side = 0; side < 4; ++side) {
        if (side != m_orientation && m_grippers[side].contains(pos)) {
            m_view->setCursor(isVertical(side) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
            return true;
        }
    }
    // Away from the buttons and the other grippers, the cursor shows the direction in which a drag
    // moves the current edge.
    if (!overButton)
        m_view->setCursor(isVertical(m_orientation) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    return true;
}

// Returns true when the sheet takes the press. Buttons are tested before grippers, so a press on
// one opens the options or closes the sheet and starts no drag.
bool CCoverSheet::onMouseDown(QPoint pos)
{
    if (!m_view || !m_on)
        return false;
    processSetCursor(pos);
    m_pickedSide = -1;
    if (!m_covered.contains(pos) && !m_band.contains(pos))
        return false;
    if (isCursorOverButton(pos, 0)) {
        onOptions();
        return true;
    }
    if (isCursorOverButton(pos, 1)) {
        onViewUsecoversheet();
        return true;
    }
    for (int side = 0; side < 4; ++side) {
        // Another side is only noted here; onMouseMove switches to it. A point that also lies in
        // the gripper of the side paired in m_opposite picks nothing, and the press drags the
        // current edge.
        if (m_grippers[side].contains(pos) && side != m_orientation
            && !m_grippers[m_opposite[side]].contains(pos))
            m_pickedSide = side;
    }
    m_dragging = true;
    m_dragStart = pos;
    // Turns the -1 mark, or an extent left too large by a smaller view, into a real length from
    // which the drag can count.
    if (m_extent == -1 || m_extent > m_limit)
        m_extent = m_limit;
    m_startExtent = m_extent;
    return true;
}

bool CCoverSheet::onMouseMove(QPoint pos)
{
    if (!m_dragging || !m_on)
        return false;
    // The first move after a press on another gripper changes the side. The sheet counts as full
    // along the new direction, and the drag pulls it back from there. Clearing the pick makes this
    // happen, and be saved, once per press.
    if (m_pickedSide != -1) {
        m_orientation = m_pickedSide;
        m_pickedSide = -1;
        m_limit = limitOf(m_orientation);
        m_extent = m_startExtent = m_limit;
        saveSettings();
    }
    const int delta = isVertical(m_orientation) ? pos.y() - m_dragStart.y() : pos.x() - m_dragStart.x();
    // The top and left edges draw back as the pointer moves down or right. On side 0 with a start
    // of 600, a move 150 down leaves 450. Sides 2 and 3 grow with the same movement.
    if (m_orientation == 0 || m_orientation == 1)
        m_extent = m_startExtent - delta;
    else
        m_extent = m_startExtent + delta;
    m_extent = qBound(0, m_extent, m_limit);
    processSetCursor(pos);
    repaintPage();
    return true;
}

bool CCoverSheet::onMouseUp(QPoint pos)
{
    // Cleared before the final onMouseMove, so a click on a gripper without any movement does not
    // change the side.
    m_pickedSide = -1;
    if (!m_dragging || !m_on)
        return false;
    // Brings the edge to the point of release. m_dragging must still be true here, or the call
    // would return at once.
    onMouseMove(pos);
    m_dragging = false;
    return true;
}

// --- options ----------------------------------------------------------------------

void CCoverSheet::onOptions()
{
    QMenu menu(m_view);
    for (int i = 0; i < 4; ++i)
        menu.addAction(m_actions[i]);
    menu.addSeparator();
    for (int i = 4; i < 8; ++i)
        menu.addAction(m_actions[i]);
    // The actions are checkable but not exclusive, so old ticks are cleared before the current
    // level and side are marked. qBound keeps both indexes inside the array.
    for (QAction *action : m_actions)
        action->setChecked(false);
    m_actions[qBound(0, m_transparency, 3)]->setChecked(true);
    m_actions[4 + qBound(0, m_orientation, 3)]->setChecked(true);
    ModalQuestions::instance().execMenu(&menu, QCursor::pos());
}

void CCoverSheet::onTranspChanged(int level)
{
    m_transparency = level > 3 ? 0 : level;
    repaintPage();
    saveSettings();
}

void CCoverSheet::onOrientChanged(int side)
{
    const bool sizeKnown = m_viewSize.width() != 0 && m_viewSize.height() != 0;
    // Keeps the covered share across a change of side: 300 of 600 rows is 0.5, which becomes 400
    // of 800 columns. An extent of -1 gives a negative fraction and is left alone, so a full cover
    // stays full.
    double fraction = -1;
    if (sizeKnown && limitOf(m_orientation) != 0)
        fraction = double(m_extent) / limitOf(m_orientation);
    // Must follow the fraction, which needs the length of the old side, and precede the new
    // extent, which needs the length of the new one.
    m_orientation = side;
    if (sizeKnown && fraction >= 0)
        m_extent = int(std::lround(fraction * limitOf(m_orientation)));
    repaintPage();
    saveSettings();
}

// --- settings ---------------------------------------------------------------------

void CCoverSheet::saveSettings()
{
    AttributeManager *store = m_window ? m_window->toolAttributes() : nullptr;
    if (!store)
        return;
    store->setValue(kGroup, QStringLiteral("Orientation"), m_orientation);
    store->setValue(kGroup, QStringLiteral("Transparency"), m_transparency);
}

void CCoverSheet::restoreSettings()
{
    AttributeManager *store = m_window ? m_window->toolAttributes() : nullptr;
    if (!store)
        return;
    // The current values serve as defaults, so a missing key changes nothing.
    m_orientation = store->value(kGroup, QStringLiteral("Orientation"), m_orientation).toInt();
    m_transparency = store->value(kGroup, QStringLiteral("Transparency"), m_transparency).toInt();
    // Both numbers are used as array indexes elsewhere, so a stored value outside 0 to 3 falls
    // back to 0.
    if (m_orientation < 0 || m_orientation > 3)
        m_orientation = 0;
    if (m_transparency < 0 || m_transparency > 3)
        m_transparency = 0;
}
