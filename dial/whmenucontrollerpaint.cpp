// Geometry of the wheel and its painting.
#include "whmenucontroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <limits>

namespace {

const float kPi = float(M_PI);
const QColor kGrey(201, 201, 201);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);

// Brings an angle into one positive turn. Adding a single turn is enough, as the angles passed in
// here do not go below minus half a turn.
float normalised(float a)
{
    return a < 0 ? a + 2 * kPi : a;
}

// Gives the middle of slot i in radians, counted anticlockwise from the right as in mathematics.
// Slots start at the bottom and run clockwise on screen: with four, slots 0 to 3 lie at 270, 180,
// 90 and 0 degrees. Two slots are an exception and lie left and right.
float slotAngle(int i, int n)
{
    if (n == 2)
        return normalised(kPi - float(i) * kPi);
    return normalised(3 * kPi / 2 - 2 * kPi * float(i) / float(n));
}

// A slot starts at its smaller angle, half a slot before the middle: slot 0 of 4 runs from 225 to
// 315 degrees. With two slots, slot 0 starts at 90 degrees and covers the left half.
float slotStartAngle(int i, int n)
{
    if (n == 2)
        return normalised(kPi / 2 - float(i) * kPi);
    return normalised(slotAngle(i, n) - kPi / float(n));
}

// Not brought into one turn, so the end can be smaller than the start: slot 1 of 2 runs from 270
// to 90 degrees. paintWheel takes just the sine and cosine, for which this makes no difference.
float slotEndAngle(int i, int n)
{
    return slotAngle(i, n) + kPi / float(n);
}

double slotStartAngle16(int i, int n)
{
    // QPainter counts angles in sixteenths of a degree, 5760 to the turn, and the factor is 5760
    // divided by 2 pi. A quarter turn gives about 1440, which callers round.
    return double(slotStartAngle(i, n)) * 916.7324722093172;
}

QPoint pointOnCircle(double r, double a, int c)
{
    // The sine is subtracted because y grows downwards on screen while the angles here grow
    // anticlockwise.
    return QPoint(int(c + r * std::cos(a)), int(c - r * std::sin(a)));
}

const QStringList &widthMenus()
{
    static const QStringList ids{QStringLiteral("MenuAnnPenWidth"), QStringLiteral("MenuAnnHLWidth"),
                                 QStringLiteral("MenuAnnShapeWidth")};
    return ids;
}

// A 32-pixel cell of an icon grid at x, y; none when x lies beyond any
// image (a menu file's number far past the grid).
QRect gridCell(qint64 x, int y)
{
    // The upper limit leaves room for the cell's own 32 pixels within an int. paintCentre draws no
    // picture for the null rectangle returned here.
    if (x < -32 || x > std::numeric_limits<int>::max() - 32)
        return QRect();
    return QRect(int(x), y, 32, 32);
}

bool isWidthItem(const QString &id)
{
    return id == QLatin1String("ItemAnnShapeWidth") || id == QLatin1String("ItemAnnHLWidth")
        || id == QLatin1String("ItemAnnPenWidth");
}

} // namespace

// The reverse of slotAngle: turns a point into the slot that covers it. c is the centre in both
// directions, and the distance from it plays no part, as getLevel deals with that.
int WhMenuController::slotAtPoint(int x, int y, int n, int c)
{
    float a = std::atan2(float(c - y), float(x - c));
    a = normalised(a);
    if (n <= 1)
        return 0;
    // This is the edge where slot 0 begins when going clockwise, the same angle that slotEndAngle
    // gives for slot 0.
    const float start = n == 2 ? 3 * kPi / 2 : 3 * kPi / 2 + kPi / float(n);
    // d is the clockwise way from that edge to the point. With four slots the edge is at 315
    // degrees; a point straight left is at 180, so d is 135, and 135 * 4 / 360 is 1.5, which is
    // slot 1.
    float d = start - a;
    if (d < 0)
        d += 2 * kPi;
    const int slot = int(d * float(n) / (2 * kPi));
    // Rounding in float can bring d up to a full turn, which would give slot n; the bound keeps
    // the result a valid slot.
    return qBound(0, slot, n - 1);
}

// Maps a distance from the centre to a ring: 2 is the centre, 1 the middle ring, 3 everything
// beyond. At m_Size 190 the widget is 193 wide, so with a ring of 149 the limits lie near 40.6 and
// 75.7. Whether that ring is open is left to getItem.
int WhMenuController::getLevel(float r) const
{
    const double w = width();
    if (r < w * m_CentreDiameter / m_Size / 2.0)
        return 2;
    if (r < w * m_RingDiameter / m_Size / 2.0)
        return 1;
    return 3;
}

QSize WhMenuController::sizeHint() const
{
    return QSize(m_Size, m_Size);
}

void WhMenuController::setTransparency(int n)
{
    // n is a percentage of opacity: 100 paints the wheel solid and 0 makes it invisible.
    m_Opacity = double(n) / 100.0;
    update();
}

// Derives the whole geometry from one number: offsets, clip regions, icon rectangles and the
// window mask. It is also called with the unchanged size to refresh rectangles and mask after the
// menu or the number of open rings has changed.
void WhMenuController::setSize(int s)
{
    s = qBound(0, s, kMaxSize);
    // On a visible widget this can run resizeEvent at once, while the members below still hold the
    // former size. The setMask at the end replaces the mask chosen then.
    resize(s + 3, s + 3);
    m_Size = s;
    // The proportions are those of a wheel of 190. Multiplying before the integer division keeps
    // the precision: for 250, 54 * 250 / 190 gives 71, whereas 250 / 190 first would give 1.
    m_CentreOffset = 54 * s / 190;
    m_CentreDiameter = 80 * s / 190;
    m_RingOffset = 20 * s / 190;
    m_IconSize = 32 * s / 190;
    m_PointerHalfWidth = 10.0f * float(s) / 190.0f;
    m_PointerInset = 2.0f * float(s) / 190.0f;
    m_CentreRect =
        QRect(m_CentreOffset + 6, m_CentreOffset + 6, m_CentreDiameter - 12, m_CentreDiameter - 12);
    m_OuterRect = QRect(m_OuterOffset, m_OuterOffset, m_Size, m_Size);
    // The ring takes its diameter from the loaded image and not from s, so the image has to suit
    // the size before this runs. Without an image, 149 goes with the figures for 190.
    m_RingDiameter = m_RingImage.isNull() ? 149 : m_RingImage.width();
    m_RingTargetRect = QRect(m_RingOffset, m_RingOffset, m_RingDiameter, m_RingDiameter);
    m_CentreIconRect = QRect(62 * s / 190, 62 * s / 190, 2 * m_IconSize, 2 * m_IconSize);
    // The ring without the centre disc. paintWheel clips to it so that pictures and the green
    // wedge do not spill into the centre.
    m_RingRegion = QRegion(m_RingTargetRect, QRegion::Ellipse)
                       .subtracted(QRegion(m_CentreOffset, m_CentreOffset, m_CentreDiameter, m_CentreDiameter,
                                           QRegion::Ellipse));
    m_OuterRegion =
        QRegion(m_OuterRect, QRegion::Ellipse).subtracted(QRegion(m_RingTargetRect, QRegion::Ellipse));
    m_WholeRegion = QRegion(m_OuterOffset - 2, m_OuterOffset - 2, m_Size + 3, m_Size + 3, QRegion::Ellipse);

    // setRects reads m_Size and m_IconSize, so it must follow their assignment. Without a main
    // menu an empty one is passed, which clears the old rectangles.
    const CWhMenuState *state = currentState();
    if (SubMenu *main = currentMain())
        setRects(1, *main);
    else
        setRects(1, SubMenu());
    if (state) {
        setRects(2, subMenu(state->level2()));
        setRects(3, subMenu(state->level3()));
    }
    // Parts outside the mask are not drawn and get no mouse events. While the outer ring is
    // closed, its area thus belongs to the windows beneath; at 190 with a ring of 149 the ellipse
    // then spans 17 to 171.
    if (!state || state->numberOfActiveLevels() < 3)
        setMask(QRegion(m_RingOffset - 3, m_RingOffset - 3, m_RingDiameter + 5, m_RingDiameter + 5,
                        QRegion::Ellipse));
    else
        setMask(m_WholeRegion);
    update();
}

// Computes where each icon of one ring is drawn and which part of its image is used. The result is
// kept in m_Rects until the next call, so it must be called again when a ring shows another menu.
void WhMenuController::setRects(int level, const SubMenu &menu)
{
    if (level < 1 || level > 3)
        return;
    // Distances of the icon middles from the centre at size 190, in level order: middle ring,
    // centre, outer ring.
    static const int radius[3] = {58, 16, 83};
    const int R = radius[level - 1];
    const int h = m_Size / 2;
    const int k = m_IconSize / 2;
    const int n = menu.numSlots;
    QVector<SlotRects> &rects = m_Rects[level - 1];
    rects.clear();
    // Makes no more rectangles than there are items, even if numSlots is larger; the painting code
    // therefore checks its index against the list.
    for (int i = 0; i < n && i < menu.items.size(); ++i) {
        SlotRects r;
        r.source = menu.items[i].enabledPresentation.bitmap.cell();
        const double theta = double(slotAngle(i, n));
        const double scaled = double(R) * m_Size / 190.0;
        // For slot 1 of 4 on the middle ring at 190, theta is 180 degrees, h is 95 and k is 16:
        // left is 95 - 16 - 58 = 21 and top is 79, which centres the icon at (37, 95).
        const int left = h - k + int(std::floor(scaled * std::cos(theta)));
        const int top = h - k + int(std::lround(-scaled * std::sin(theta)));
        r.normal = QRect(left, top, m_IconSize, m_IconSize);
        // A pressed icon moves one pixel right and down, which makes it look pushed in.
        r.pressed = r.normal.translated(1, 1);
        rects.append(r);
    }
}

void WhMenuController::resizeEvent(QResizeEvent *event)
{
    const CWhMenuState *state = currentState();
    if (!state || state->numberOfActiveLevels() < 3) {
        setMask(QRegion(m_RingOffset - 2, m_RingOffset - 2, m_RingDiameter + 5, m_RingDiameter + 5,
                        QRegion::Ellipse));
    } else {
        // The real widget size is used because setSize resizes before it updates m_Size.
        const int m = qMin(width(), height());
        setMask(QRegion(-2, -2, m + 3, m + 3, QRegion::Ellipse));
    }
    QWidget::resizeEvent(event);
}

void WhMenuController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintWheel(painter);
}

// Paints from the inside of the data outwards: middle ring, centre, outer ring if three levels are
// active, and then the outlines, which come last so that no fill covers them.
void WhMenuController::paintWheel(QPainter &p)
{
    SubMenu *mainPtr = currentMain();
    const CWhMenuState *statePtr = currentState();
    // Empty replacements let the painting run without null checks when there is no menu or state.
    static const SubMenu emptyMenu;
    static const CWhMenuState emptyState;
    const SubMenu &M = mainPtr ? *mainPtr : emptyMenu;
    const CWhMenuState &S = statePtr ? *statePtr : emptyState;
    const int c = m_Size / 2;

    p.setOpacity(m_Opacity);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);

    // The middle ring.
    p.setClipRegion(m_RingRegion);
    p.drawImage(m_RingTargetRect, m_RingImage, QRect(0, 0, 149, 149));
    const int n = M.numSlots;
    const QVector<SlotRects> &rects1 = m_Rects[0];
    for (int i = 0; i < n && i < M.items.size() && i < rects1.size(); ++i) {
        // Marks the slot whose submenu is open. With two slots the wedge's corners and the centre
        // lie on one line and enclose no area, hence the test for more than two.
        if (i == M.selectedIndex && S.numberOfActiveLevels() >= 2 && n > 2) {
            QPolygon wedge;
            // The corners lie m_Size from the centre so that the straight outer side stays clear
            // of the ring. With three slots at 190 that side is still 95 away, beyond a ring
            // radius of 74.5.
            wedge << QPoint(c, c) << pointOnCircle(m_Size, slotStartAngle(i, n), c)
                  << pointOnCircle(m_Size, slotEndAngle(i, n), c);
            p.setClipRegion(m_RingRegion.intersected(QRegion(wedge, Qt::OddEvenFill)));
            p.setOpacity(m_Opacity);
            p.drawImage(m_RingTargetRect, m_GreenImage, QRect(0, 0, 149, 149));
            p.setOpacity(1.0);
            p.setClipRegion(m_RingRegion);
        }
        const Item &item = M.items[i];
        // Comparing the level as well keeps an item with the same id on another ring from looking
        // pressed.
        const bool pressedHere = m_LevelUnderCursor == 1 && m_PressedItem.id == item.id;
        if (item.enabled) {
            if (item.enabledPresentation.bitmap.image)
                p.drawImage(pressedHere ? rects1[i].pressed : rects1[i].normal,
                            *item.enabledPresentation.bitmap.image, rects1[i].source);
        } else if (item.disabledPresentation.condition != 0 && item.disabledPresentation.bitmap.image) {
            // The source cell was taken from the enabled picture, so the disabled image needs its
            // icon at the same place.
            p.drawImage(rects1[i].normal, *item.disabledPresentation.bitmap.image, rects1[i].source);
        }
    }

    // The loop above may end with opacity 1.0 and leaves the clip on the ring, so both are set
    // anew for the rest.
    p.setOpacity(m_Opacity);
    p.setClipRegion(m_WholeRegion);
    paintCentre(p, S, M);
    if (S.numberOfActiveLevels() == 3)
        paintOuter(p, S);

    // Outlines and separators.
    p.setClipRegion(m_WholeRegion);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kBlack, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QRect(m_CentreOffset, m_CentreOffset, m_CentreDiameter, m_CentreDiameter));
    p.drawEllipse(m_RingTargetRect);
    p.setPen(QPen(kBlack, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double cf = m_Size / 2.0;
    for (int i = 0; i < n; ++i) {
        const double a = slotStartAngle(i, n);
        const double r1 = m_CentreDiameter / 2.0 + 1, r2 = m_RingDiameter / 2.0;
        p.drawLine(QPoint(int(std::lround(cf + r1 * std::cos(a))), int(std::lround(cf + r1 * std::sin(a)))),
                   QPoint(int(std::lround(cf + r2 * std::cos(a))), int(std::lround(cf + r2 * std::sin(a)))));
    }

    if (S.numberOfActiveLevels() == 3) {
        const SubMenu &L3 = subMenu(S.level3());
        const int q = L3.numSlots;
        for (int i = 0; i < q; ++i) {
            const double a = slotStartAngle(i, q);
            const double r1 = m_RingDiameter / 2.0 + 1.5, r2 = m_Size / 2.0 - 1.5;
            p.drawLine(
                QPoint(int(std::lround(cf + r1 * std::sin(a))), int(std::lround(cf - r1 * std::cos(a)))),
                QPoint(int(std::lround(cf + r2 * std::sin(a))), int(std::lround(cf - r2 * std::cos(a)))));
        }
        p.setPen(QPen(kBlack, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QRect(m_OuterOffset + 1, m_OuterOffset + 1, m_Size - 1, m_Size - 1));
        p.drawImage(m_OuterRect, m_HighlightOuter, QRect(0, 0, 316, 316));
        if (q > 0 && L3.selectedItem()) {
            p.save();
            p.setBrush(kGreen);
            p.translate(width() / 2, height() / 2);
            // The pointer is built at the bottom, where slot 0 lies, and a positive turn goes
            // clockwise like the slots. Index 1 of 4 turns it by 90 degrees to the left side. The
            // q > 0 test above guards this division.
            p.rotate(double((L3.selectedIndex * 360) / q));
            const float t = m_PointerHalfWidth, e = m_PointerInset, h = float(m_Size) * 0.5f;
            QPolygonF pointer;
            // A triangle pointing inwards: at size 190 its base runs from -10 to 10 at 93 below
            // the centre, and its tip is at 83.
            pointer << QPointF(t, h - e) << QPointF(-t, h - e) << QPointF(0, h - e - t);
            p.drawPolygon(pointer, Qt::OddEvenFill);
            p.restore();
        }
    }
}

// With one level active the centre shows the main menu's own picture; otherwise it shows the items
// of the second-level menu, as one full disc or as slices.
void WhMenuController::paintCentre(QPainter &p, const CWhMenuState &S, const SubMenu &M)
{
    if (S.numberOfActiveLevels() < 2) {
        if (M.presentation.bitmap.image) {
            p.setOpacity(1.0);
            p.drawImage(m_CentreIconRect, *M.presentation.bitmap.image, M.presentation.bitmap.cell());
            p.setOpacity(m_Opacity);
        }
        return;
    }
    SubMenu &L2 = subMenu(S.level2());
    const int m = L2.numSlots;
    const QVector<SlotRects> &rects2 = m_Rects[1];
    // The colour an item of the centre shows: its palette's chosen colour.
    auto selectedColour = [this](const Item &item) -> QColor {
        const SubMenu &palette = subMenu(item.action.submenu);
        const Item *chosen = palette.selectedItem();
        // If the palette has no selected item the colour is invalid, and the callers then paint
        // nothing.
        return chosen ? chosen->enabledPresentation.color : QColor();
    };
    if (m == 1 && !L2.items.isEmpty()) {
        const Item &item = L2.items[0];
        if (item.enabledPresentation.bitmap.image) {
            p.setOpacity(1.0);
            // Falls back to the item's own cell when setRects has produced no rectangles for the
            // centre.
            p.drawImage(m_CentreRect, *item.enabledPresentation.bitmap.image,
                        rects2.isEmpty() ? item.enabledPresentation.bitmap.cell() : rects2[0].source);
            p.setOpacity(m_Opacity);
        } else if (item.enabledPresentation.color.isValid()) {
            const QColor colour = selectedColour(item);
            if (colour.isValid()) {
                p.setBrush(colour);
                p.drawPie(m_CentreRect, 0, 5760);
            }
        }
    } else if (m >= 2) {
        // The slice in sixteenths of a degree: four items give 90 * 16 = 1440.
        const int span = (360 / m) * 16;
        for (int i = 0; i < m && i < L2.items.size(); ++i) {
            Item &item = L2.items[i];
            const int start = int(std::lround(slotStartAngle16(i, m)));
            const Presentation &pres = item.enabledPresentation;
            if (!pres.bitmap.image) {
                // The item's own colour serves only as a sign that it shows a colour; the one
                // painted comes from the palette its action opens.
                if (pres.color.isValid()) {
                    const QColor colour = selectedColour(item);
                    if (colour.isValid()) {
                        p.setBrush(colour);
                        p.drawPie(m_CentreRect, start, span);
                    }
                }
                continue;
            }
            p.setBrush(kBlack);
            p.drawPie(m_CentreRect, start, span);
            p.setOpacity(1.0);
            QString custom = pres.customBitmap;
            const bool shape = item.id == QLatin1String("ItemAnnShapeShape");
            // Until mouseReleaseEvent has stored a choice in customBitmap, the palette's selected
            // item supplies it: the picture's offset for a shape, the message parameter for a
            // width.
            if (custom.isEmpty() && (shape || isWidthItem(item.id))) {
                const Item *chosen = subMenu(item.action.submenu).selectedItem();
                if (chosen)
                    custom = shape ? QString::number(chosen->enabledPresentation.bitmap.offsetX)
                                   : chosen->action.msgParam;
            }
            QRect cell;
            if (isWidthItem(item.id)) {
                // Nine digits fit an int, so a long text cannot make toInt overflow; text that is
                // no number counts as 0. The 64-bit k keeps the multiplication by 32 within range.
                const qint64 k = custom.right(9).trimmed().toInt();
                // Width pictures run backwards along their row: width 4 is at x 0 and width 1 at x
                // 96.
                cell = gridCell(32 * (4 - k), 128);
            } else if (shape) {
                cell = gridCell(32 * qint64(custom.toInt()), 256);
            }
            // Without a cell just the black slice remains.
            if (!cell.isNull() && i < rects2.size()) {
                const bool pressedHere = m_LevelUnderCursor == 2 && m_PressedItem.id == item.id;
                p.drawImage(pressedHere ? rects2[i].pressed : rects2[i].normal, *pres.bitmap.image, cell);
            }
            p.setOpacity(m_Opacity);
        }
    }
    p.drawImage(m_CentreRect, m_HighlightInner, QRect(0, 0, 97, 97));
}

// Draws the third-level menu around the wheel. Each item appears as a coloured arc, a black arc of
// its line width, a dot or a picture, depending on what its presentation holds.
void WhMenuController::paintOuter(QPainter &p, const CWhMenuState &S)
{
    SubMenu &L3 = subMenu(S.level3());
    const int q = L3.numSlots;
    const int w = 5 * m_Size / 95;
    const int c = m_Size / 2;
    // The pen is 2 * w wide and centred on this rectangle's edge, so the inset of w keeps it
    // within the wheel. At 190, w is 10 and the band covers radius 75 to 95.
    const QRect band(w + m_OuterOffset, w + m_OuterOffset, m_Size - 2 * w, m_Size - 2 * w);
    p.setClipRegion(m_OuterRegion);
    p.setPen(QPen(kGrey, 2 * w, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.setBrush(kGrey);
    p.drawArc(band, 0, 5760);
    if (q <= 0)
        return; // a ring without slots shows only its band
    const int step = 5760 / q;
    const bool widthRing = widthMenus().contains(S.level3());
    static const int diameters[4] = {3, 12, 20, 30};
    const QVector<SlotRects> &rects3 = m_Rects[2];
    for (int i = 0; i < q && i < L3.items.size(); ++i) {
        const Item &item = L3.items[i];
        const Presentation &pres = item.enabledPresentation;
        const bool pressedHere = m_LevelUnderCursor == 3 && m_PressedItem.id == item.id;
        if (pres.color.isValid()) {
            // Flat caps end the arc exactly at the slot's edges; round ones would run into the
            // neighbours.
            p.setPen(QPen(pres.color, 2 * w, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            p.drawArc(band, int(std::lround(slotStartAngle16(i, q))), step);
        } else if (!pres.bitmap.image && widthRing) {
            // No pen is wider than the wheel; a menu file may ask for more.
            const int thickness = int(qBound<qint64>(0, 2 * qint64(item.action.msgParam.toInt()), m_Size));
            p.setPen(QPen(kBlack, thickness, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
            // 4320 is 270 degrees, the bottom. The arc leaves a tenth of a slot free on both
            // sides: with eight slots step is 720, so slot 0 starts at 4032 and spans 576, from
            // 252 to 288 degrees.
            const int start = int(std::lround(4320 - step / 2 - (i - 0.1) * step));
            p.drawArc(pressedHere ? band.translated(1, 1) : band, start, int(std::lround(0.8 * step)));
        } else if (!pres.bitmap.image) {
            // There are four dot sizes, so later items without colour or picture draw nothing.
            if (i >= 4)
                continue;
            const int d = diameters[i];
            const double a = i * 2 * M_PI / q;
            p.setPen(QPen(kBlack, 1.0, Qt::SolidLine, Qt::SquareCap));
            p.setBrush(kGrey);
            const int left = int(std::lround(c - std::cos(a) * (c - w) - d / 2));
            const int top = int(std::lround(c - std::sin(a) * (c - w) - d / 2));
            p.drawEllipse(QRect(left, top, d, d));
        } else if (i < rects3.size()) {
            // Pictures are drawn solid whatever setTransparency has set; the opacity is put back
            // for the arcs that follow.
            p.setOpacity(1.0);
            p.drawImage(pressedHere ? rects3[i].pressed : rects3[i].normal, *pres.bitmap.image,
                        rects3[i].source);
            p.setOpacity(m_Opacity);
        }
    }
}
