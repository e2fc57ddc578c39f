// Geometry of the wheel and what its painting puts where. Pictures are
// compared with the icon grids as compiled from the sources.
#include "dialfixture.h"
#include "hostileinput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <functional>

namespace {

enum Grid { kBig, kEn, kDis };
struct Cell
{
    Grid grid;
    int col;
    int row;
};

const QImage &gridImage(Grid grid)
{
    static const QImage images[3] = {
        QImage(QStringLiteral(":/resources/whmenu_icongrid_center.png"))
            .convertToFormat(QImage::Format_ARGB32),
        QImage(QStringLiteral(":/resources/whmenu_icongrid_up.png")).convertToFormat(QImage::Format_ARGB32),
        QImage(QStringLiteral(":/resources/whmenu_icongrid_disabled.png"))
            .convertToFormat(QImage::Format_ARGB32),
    };
    return images[grid];
}

// The ring textures, drawn one to one from the ring's top left (20, 20) at
// the base size: what shows where the ring holds no picture.
QColor ringAt(int x, int y)
{
    static const QImage ring(QStringLiteral(":/resources/new_black_macish_blend.PNG"));
    return ring.pixelColor(x - 20, y - 20);
}
QColor wedgeAt(int x, int y)
{
    static const QImage wedge(QStringLiteral(":/resources/green_macish_blend.PNG"));
    return wedge.pixelColor(x - 20, y - 20);
}

bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3,a%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha())
        .toStdString();
}

// Whether the rendered wheel shows a grid cell at the top left of target,
// drawn one to one over what `under` gives for a window point: every
// visible pixel of the cell lands there, blended over it.
::testing::AssertionResult shows(const QImage &img, QPoint target, Cell cell,
                                 const std::function<QColor(int, int)> &under)
{
    const int side = cell.grid == kBig ? 64 : 32;
    const QImage &grid = gridImage(cell.grid);
    int compared = 0, wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QColor src = grid.pixelColor(cell.col * side + x, cell.row * side + y);
            if (src.alpha() < 128)
                continue;
            const QPoint at = target + QPoint(x, y);
            const QColor bg = under(at.x(), at.y());
            QColor expected = src;
            if (bg.alpha() == 255) {
                const double a = src.alphaF();
                expected = QColor::fromRgbF(src.redF() * a + bg.redF() * (1 - a),
                                            src.greenF() * a + bg.greenF() * (1 - a),
                                            src.blueF() * a + bg.blueF() * (1 - a));
            }
            ++compared;
            if (!near(img.pixelColor(at), expected, 12))
                ++wrong;
        }
    if (compared < 15 || wrong * 20 > compared)
        return ::testing::AssertionFailure()
            << "cell " << cell.col << "," << cell.row << " of grid " << cell.grid << ": " << wrong << " of "
            << compared << " pixels differ";
    return ::testing::AssertionSuccess();
}

// On the middle ring, over its texture.
::testing::AssertionResult shows(const QImage &img, QPoint target, Cell cell)
{
    return shows(img, target, cell, ringAt);
}

// The alpha of the most opaque pixel of a cell, and where it lies.
QPair<QPoint, double> mostOpaque(Cell cell)
{
    const QImage &grid = gridImage(cell.grid);
    QPoint best;
    double alpha = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double a = grid.pixelColor(cell.col * 32 + x, cell.row * 32 + y).alphaF();
            if (a > alpha) {
                alpha = a;
                best = QPoint(x, y);
            }
        }
    return {best, alpha};
}

// Nothing but the ring's texture in the rectangle (at the base size).
::testing::AssertionResult bare(const QImage &img, QRect area)
{
    // The slot separators may touch the rectangle's border.
    area.adjust(3, 3, -3, -3);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(img.pixelColor(x, y), ringAt(x, y)))
                return ::testing::AssertionFailure()
                    << "drawn at " << x << "," << y << " " << describe(img.pixelColor(x, y));
    return ::testing::AssertionSuccess();
}

bool dark(const QImage &img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    return c.alpha() > 128 && c.red() < 170 && c.green() < 170 && c.blue() < 170;
}

// Distance between the first and the last dark pixel on a line.
int darkSpan(const QImage &img, QPoint from, QPoint step, int count)
{
    int first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        const QPoint p = from + step * i;
        if (dark(img, p.x(), p.y())) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class WheelPaintTest : public WheelTest
{
protected:
    void SetUp() override
    {
        WheelTest::SetUp();
        startWheel();
    }
    QImage render()
    {
        QImage img(wheel->width(), wheel->height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        wheel->paintWheel(p);
        p.end();
        return img;
    }
};

TEST_F(WheelPaintTest, GeometryAtThreeSizes)
{
    const struct
    {
        int size;
        int window;
        QRect slot0;
        float centreBorder;
        float ringBorder;
        int levels[4]; // just inside and outside each border
    } cases[] = {
        {190, 193, QRect(79, 137, 32, 32), 40.6f, 75.7f, {2, 1, 1, 3}},
        {120, 123, QRect(50, 87, 20, 20), 25.6f, 76.4f, {2, 1, 1, 3}},
        // The ring keeps its 149 pixels: at 380 the centre reaches past it.
        {380, 383, QRect(158, 274, 64, 64), 80.6f, 75.1f, {2, 3, 2, 2}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.size);
        wheel->setSize(k.size);
        EXPECT_EQ(wheel->size(), k.size);
        EXPECT_EQ(wheel->width(), k.window);
        EXPECT_EQ(wheel->height(), k.window);
        EXPECT_EQ(wheel->sizeHint(), QSize(k.size, k.size));
        EXPECT_EQ(wheel->ringDiameter(), 149);
        ASSERT_EQ(wheel->slotRects(1).size(), 4);
        EXPECT_EQ(wheel->slotRects(1)[0].normal, k.slot0);
        EXPECT_EQ(wheel->slotRects(1)[0].pressed, k.slot0.translated(1, 1));
        EXPECT_EQ(wheel->getLevel(k.centreBorder - 0.2f), k.levels[0]);
        EXPECT_EQ(wheel->getLevel(k.centreBorder + 0.2f), k.levels[1]);
        EXPECT_EQ(wheel->getLevel(k.ringBorder - 0.2f), k.levels[2]);
        EXPECT_EQ(wheel->getLevel(k.ringBorder + 0.2f), k.levels[3]);
        // Fewer than three rings: the mask is the middle ring, 154 across.
        EXPECT_EQ(wheel->mask().boundingRect().size(), QSize(154, 154));
    }
}

TEST_F(WheelPaintTest, SlotAnglesFollowClockwiseFromTheBottom)
{
    const int c = 95;
    const struct
    {
        QPoint p;
        int n;
        int slot;
    } cases[] = {
        {{c, c + 50}, 4, 0}, {{c - 50, c}, 4, 1}, {{c, c - 50}, 4, 2}, {{c + 50, c}, 4, 3},
        {{c - 50, c}, 2, 0}, {{c + 50, c}, 2, 1}, {{c, c + 50}, 8, 0}, {{c - 35, c + 35}, 8, 1},
        {{c + 50, c}, 1, 0}, {{c, c + 50}, 3, 0},
    };
    for (const auto &k : cases)
        EXPECT_EQ(WhMenuController::slotAtPoint(k.p.x(), k.p.y(), k.n, c), k.slot)
            << k.n << " " << k.p.x() << "," << k.p.y();
}

TEST_F(WheelPaintTest, TwoRingsMaskAndFullMaskWithThree)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    ASSERT_EQ(state().numberOfActiveLevels(), 3);
    EXPECT_GE(wheel->mask().boundingRect().width(), 190);
    wheel->setSize(120);
    EXPECT_EQ(wheel->width(), 123);
    EXPECT_EQ(wheel->ringTargetRect().size(), QSize(149, 149));
}

TEST_F(WheelPaintTest, EachSlotShowsItsCellAndTheCentreItsMenuPicture)
{
    const QImage img = render();
    // The big cell of the keyboard in slot 3 is drawn into the 32-pixel slot.
    const Cell expected[3] = {{kEn, 2, 1}, {kEn, 1, 1}, {kEn, 1, 7}};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shows(img, wheel->slotRects(1)[i].normal.topLeft(), expected[i])) << "slot " << i;
    EXPECT_FALSE(bare(img, wheel->slotRects(1)[3].normal));
    EXPECT_TRUE(shows(img, QPoint(62, 62), {kBig, 6, 1}, [](int, int) { return QColor(Qt::transparent); }));
}

TEST_F(WheelPaintTest, PressedIconMovesOnePixel)
{
    QImage before = render();
    EXPECT_TRUE(shows(before, QPoint(79, 137), {kEn, 2, 1}));
    EXPECT_FALSE(shows(before, QPoint(80, 138), {kEn, 2, 1}));
    sendMouse(wheel, QEvent::MouseButtonPress, slotPoint(wheel, 1, 0), Qt::LeftButton, Qt::LeftButton);
    const QImage after = render();
    EXPECT_FALSE(shows(after, QPoint(79, 137), {kEn, 2, 1}));
    EXPECT_TRUE(shows(after, QPoint(80, 138), {kEn, 2, 1}));
}

TEST_F(WheelPaintTest, DisabledItemsComeFromTheDisabledGrid)
{
    wheel->setItemEnable("ItemSnapshot", false);
    wheel->setItemEnable("ItemAnnotation", false);
    wheel->setItemEnable("ItemVellumo", false);
    const QImage img = render();
    EXPECT_TRUE(shows(img, wheel->slotRects(1)[1].normal.topLeft(), {kDis, 1, 1}));
    EXPECT_FALSE(shows(img, wheel->slotRects(1)[1].normal.topLeft(), {kEn, 1, 1}));
    // Same source cell as the enabled look (the description's own disabled
    // cell for "ItemAnnotation" only names which grid).
    EXPECT_TRUE(shows(img, wheel->slotRects(1)[2].normal.topLeft(), {kDis, 1, 7}));
    // No disabled look: nothing drawn, the ring shows.
    EXPECT_TRUE(bare(img, wheel->slotRects(1)[0].normal));
}

TEST_F(WheelPaintTest, PenCentreShowsTwoHalfDiscsAndTheWidthPicture)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    const QImage img = render();
    EXPECT_TRUE(near(img.pixelColor(70, 94), QColor("#f17e00"))) << describe(img.pixelColor(70, 94));
    EXPECT_TRUE(near(img.pixelColor(120, 115), Qt::black)) << describe(img.pixelColor(120, 115));
    // Width 4 is selected: the cell of column 0, row 4.
    EXPECT_TRUE(shows(img, wheel->slotRects(2)[1].normal.topLeft(), {kEn, 0, 4},
                      [](int, int) { return QColor(Qt::black); }));
    // The main ring's selected slot gets the green wedge.
    EXPECT_TRUE(near(img.pixelColor(83, 53), wedgeAt(83, 53))) << describe(img.pixelColor(83, 53));
    EXPECT_FALSE(near(img.pixelColor(83, 53), ringAt(83, 53), 20));
    EXPECT_TRUE(near(img.pixelColor(113, 163), ringAt(113, 163))) << describe(img.pixelColor(113, 163));
}

TEST_F(WheelPaintTest, PointerFollowsTheSelectedOuterSlot)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    const QImage before = render();
    EXPECT_FALSE(near(before.pixelColor(34, 34), QColor(0, 255, 0), 40));
    EXPECT_TRUE(near(before.pixelColor(96, 186), QColor(0, 255, 0), 40))
        << describe(before.pixelColor(96, 186));
    wheel->activateItemByIds("ItemAnnPenColor4");
    const QImage after = render();
    EXPECT_TRUE(near(after.pixelColor(34, 34), QColor(0, 255, 0), 40)) << describe(after.pixelColor(34, 34));
    EXPECT_FALSE(near(after.pixelColor(96, 186), QColor(0, 255, 0), 40));
}

TEST_F(WheelPaintTest, EraserRingShowsFourGrowingCircles)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnEraser");
    ASSERT_EQ(state().level3(), "MenuAnnEraserWidth");
    const QImage img = render();
    // The smoothed outline adds about a pixel on each side.
    EXPECT_NEAR(darkSpan(img, QPoint(10, 85), QPoint(0, 1), 20), 3 + 2, 1); // left rim
    EXPECT_NEAR(darkSpan(img, QPoint(80, 10), QPoint(1, 0), 30), 12 + 2, 1); // top
    EXPECT_NEAR(darkSpan(img, QPoint(180, 75), QPoint(0, 1), 40), 20 + 2, 1); // right
    EXPECT_NEAR(darkSpan(img, QPoint(70, 180), QPoint(1, 0), 50), 30 + 2, 1); // bottom
}

TEST_F(WheelPaintTest, WidthRingShowsArcsTwoToEightWide)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    state().SetCurrentMenuLevel3("MenuAnnPenWidth");
    wheel->setSize(190);
    const QImage img = render();
    const int widths[4] = {8, 2, 4, 6}; // slots hold widths 4, 1, 2, 3
    for (int i = 0; i < 4; ++i) {
        const double a = (270 - 90 * i + 20) * M_PI / 180;
        int count = 0;
        for (int r = 77; r <= 92; ++r) {
            const int x = int(std::lround(95 + r * std::cos(a))), y = int(std::lround(95 - r * std::sin(a)));
            count += dark(img, x, y) ? 1 : 0;
        }
        EXPECT_NEAR(count, widths[i], 1) << "slot " << i;
    }
}

TEST_F(WheelPaintTest, TransparencyLeavesPicturesOpaque)
{
    wheel->setTransparency(30);
    // The alpha at the most opaque pixel of a slot's picture, drawn at
    // `opacity` over what lies under it (the ring at 0.3), measured and as
    // it should be.
    const auto alphaAt = [this](const QImage &img, int slot, Cell cell, double opacity, double under = 0.3) {
        const auto [offset, a] = mostOpaque(cell);
        const double expected = 1 - (1 - under) * (1 - opacity * a);
        return std::make_pair(img.pixelColor(wheel->slotRects(1)[slot].normal.topLeft() + offset).alpha(),
                              int(std::lround(expected * 255)));
    };
    const QImage img = render();
    EXPECT_NEAR(img.pixelColor(147, 65).alpha(), 77, 3); // ring texture
    const auto logo = alphaAt(img, 0, {kEn, 2, 1}, 0.3); // icon at 0.3 over the ring
    EXPECT_NEAR(logo.first, logo.second, 4);
    EXPECT_EQ(img.pixelColor(94, 94).alpha(), 255); // the menu's own picture
    // With a wedge, icons from the selected slot on are drawn fully opaque.
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnHL"); // slot 3
    const QImage wedge = render();
    const auto undo = alphaAt(wedge, 2, {kEn, 4, 0}, 0.3);
    EXPECT_NEAR(undo.first, undo.second, 4);
    // The selected slot lies on the wedge: the green texture at 0.3 over the ring at 0.3.
    const auto highlighter = alphaAt(wedge, 3, {kEn, 1, 0}, 1.0, 1 - 0.7 * 0.7);
    EXPECT_NEAR(highlighter.first, highlighter.second, 4);
    const auto shapes = alphaAt(wedge, 5, {kEn, 2, 0}, 1.0);
    EXPECT_NEAR(shapes.first, shapes.second, 4);
}

TEST_F(WheelPaintTest, RingsWithoutSlotsDrawNothing)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    state().SetCurrentMenuLevel2("MenuTurningPtFncs");
    state().SetCurrentMenuLevel3("MenuTurningPtFncs");
    wheel->setSize(190);
    const QImage img = render();
    EXPECT_TRUE(near(img.pixelColor(96, 186), QColor(201, 201, 201), 8)) << describe(img.pixelColor(96, 186));
    sendMouse(wheel, QEvent::MouseButtonPress, QPoint(96, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(wheel->pressedItem().id.isEmpty());
    // A wheel without any menu paints its bare rings.
    delete wheel.data();
    startWheel(false);
    render();
}

// A menu file from the menu folder may carry numbers no wheel can draw: a
// width or shape number far past the grid, a width parameter past any pen.
// They paint nothing from outside the grid and never overflow the arithmetic.
TEST_F(WheelPaintTest, NumbersPastTheGridFromAMenuFilePaintWithoutOverflow)
{
    const QString folder = testenv::root() + "/menus";
    QDir().mkpath(folder);
    qputenv("ORVIX_WHEEL_MENU_DIR", QFile::encodeName(folder));
    QFile file(folder + "/odd.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<Menu>
  <MainMenu Id="MenuOdd" NumSlots="1">
    <Item Id="ItemOdd"><Presentation><Bitmap Image="EnImage" OffsetX="0" OffsetY="0" SizeX="32" SizeY="32"/></Presentation>
      <Action Msg="MsgOdd" Submenu="MenuOddCentre"/></Item>
  </MainMenu>
  <SubMenu Id="MenuOddCentre" NumSlots="2">
    <Item Id="ItemAnnPenWidth"><Presentation><Bitmap Image="EnImage" OffsetX="0" OffsetY="4" SizeX="32" SizeY="32"/></Presentation>
      <Action Submenu="MenuAnnPenWidth"/></Item>
    <Item Id="ItemAnnShapeShape"><Presentation><Bitmap Image="EnImage" OffsetX="0" OffsetY="3" SizeX="32" SizeY="32"/></Presentation>
      <Action Submenu="MenuAnnShapeShape"/></Item>
  </SubMenu>
  <SubMenu Id="MenuAnnPenWidth" NumSlots="1">
    <Item Id="ItemOddWidth"><Action Msg="MsgAnnPenWidth" MsgParam="1500000000"/></Item>
  </SubMenu>
  <SubMenu Id="MenuAnnShapeShape" NumSlots="1">
    <Item Id="ItemOddShape"><Presentation><Bitmap Image="EnImage" OffsetX="1500000000" OffsetY="3" SizeX="32" SizeY="32"/></Presentation>
      <Action Msg="MsgAnnShapeShape" MsgParam="1"/></Item>
  </SubMenu>
</Menu>)");
    file.close();
    WheelClient *c = addClient();
    // A file read before becomes current when it is loaded again.
    c->command("load odd.xml");
    c->command("load odd.xml");
    c->command("activate ItemOdd");
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(1));
    ASSERT_EQ(mainMenu().id, "MenuOdd");
    ASSERT_EQ(state().numberOfActiveLevels(), 3);
    ASSERT_EQ(state().level3(), "MenuAnnPenWidth");
    render(); // under the sanitizers: no overflow on the way
}

namespace {

struct NamedCell
{
    Grid grid;
    QRect rect;
    QString item;
};

// Distinct colours and visible (at least half opaque) pixels of a cell.
QPair<int, int> content(const QImage &grid, QRect cell)
{
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QRgb p = grid.pixel(x, y);
            colours.insert(p);
            opaque += qAlpha(p) >= 128 ? 1 : 0;
        }
    return {colours.size(), opaque};
}

} // namespace

// Every cell the shipped menus name, in the look the wheel draws it with,
// holds a picture (no flat colour), and cells of different commands differ.
TEST_F(WheelPaintTest, EveryCellTheMenusNameHoldsItsOwnPicture)
{
    QVector<NamedCell> cells;
    for (const CWhMenuDescription &d : wheel->menus()) {
        const auto add = [&](const Bitmap &b, const QString &item) {
            if (!b.image || b.offsetX == 9999 || b.offsetY == 9999)
                return;
            const Grid grid = b.image == d.bigImage ? kBig : b.image == d.disabledImage ? kDis : kEn;
            cells.append(
                {grid, QRect(int(b.offsetX * b.sizeX), int(b.offsetY * b.sizeY), int(b.sizeX), int(b.sizeY)),
                 item});
        };
        QVector<const SubMenu *> menus{&d.mainMenu};
        for (const SubMenu &m : d.subMenus)
            menus.append(&m);
        for (const SubMenu *m : menus) {
            add(m->presentation.bitmap, m->id);
            for (const Item &item : m->items) {
                const Bitmap &en = item.enabledPresentation.bitmap;
                add(en, item.id);
                // The disabled look: the enabled cell of the disabled grid.
                if (item.disabledPresentation.condition != 0 && en.image == d.enabledImage
                    && en.offsetX != 9999)
                    cells.append({kDis, QRect(int(en.offsetX * 32), int(en.offsetY * 32), 32, 32),
                                  item.id + QStringLiteral(" disabled")});
            }
        }
    }
    // The width and shape pictures the centre shows for the selected width or shape.
    for (int k = 1; k <= 4; ++k)
        cells.append({kEn, QRect(32 * (4 - k), 128, 32, 32), QStringLiteral("width %1").arg(k)});
    for (int k = 0; k < 8; ++k)
        cells.append({kEn, QRect(32 * k, 256, 32, 32), QStringLiteral("shape %1").arg(k)});
    ASSERT_GT(cells.size(), 60);

    for (const NamedCell &c : cells) {
        SCOPED_TRACE(c.item.toStdString());
        const QImage &grid = gridImage(c.grid);
        ASSERT_TRUE(grid.rect().contains(c.rect));
        const auto counts = content(grid, c.rect);
        EXPECT_GE(counts.first, 8);
        EXPECT_GE(counts.second, 15);
    }
    // Different cells of one grid hold different pictures (the centre's
    // shape row repeats the shape menu's row on purpose).
    for (int i = 0; i < cells.size(); ++i)
        for (int j = i + 1; j < cells.size(); ++j) {
            const NamedCell &a = cells[i], &b = cells[j];
            if (a.grid != b.grid || a.rect == b.rect || a.rect.y() == 256 || b.rect.y() == 256)
                continue;
            const QImage &grid = gridImage(a.grid);
            EXPECT_NE(grid.copy(a.rect), grid.copy(b.rect))
                << a.item.toStdString() << " and " << b.item.toStdString();
        }
}

// The outer ring is a light grey band (201, 201, 201): a picture on it, such
// as the shapes of the shape ring, must be dark enough to be seen there.
TEST_F(WheelPaintTest, OuterRingPicturesStandOutFromTheRingsGrey)
{
    int pictures = 0;
    for (const CWhMenuDescription &d : wheel->menus()) {
        QVector<const SubMenu *> middle;
        for (const Item &item : d.mainMenu.items) {
            const auto found = d.subMenus.constFind(item.action.submenu);
            if (found != d.subMenus.constEnd())
                middle.append(&found.value());
        }
        for (const SubMenu *ring : middle)
            for (const Item &opener : ring->items) {
                const auto outer = d.subMenus.constFind(opener.action.submenu);
                if (outer == d.subMenus.constEnd())
                    continue;
                for (const Item &item : outer.value().items) {
                    const Bitmap &b = item.enabledPresentation.bitmap;
                    if (!b.image || b.image != d.enabledImage)
                        continue;
                    SCOPED_TRACE(item.id.toStdString());
                    const QRect cell(int(b.offsetX * 32), int(b.offsetY * 32), 32, 32);
                    const QImage &grid = gridImage(kEn);
                    int opaque = 0, lightness = 0;
                    for (int y = cell.top(); y <= cell.bottom(); ++y)
                        for (int x = cell.left(); x <= cell.right(); ++x) {
                            const QColor c = grid.pixelColor(x, y);
                            if (c.alpha() < 128)
                                continue;
                            ++opaque;
                            lightness += c.lightness();
                        }
                    // As bold as the arrows' strokes, and dark on the grey.
                    ASSERT_GE(opaque, 40);
                    EXPECT_LT(lightness / opaque, 201 - 80) << "mean lightness on the grey";
                    ++pictures;
                }
            }
    }
    EXPECT_GE(pictures, 8);
}

// Pressed with the pen, each item of a main menu shows its own picture, one
// pixel down and right. (No release: that would run the item's command.)
TEST_F(WheelPaintTest, TheItemUnderThePenShowsItsPicture)
{
    for (const char *menu : {"MenuMain", "MenuAnnotation", "MenuMainScr"}) {
        wheel->activateMenu(QString::fromLatin1(menu));
        const SubMenu main = mainMenu();
        for (int i = 0; i < main.items.size(); ++i) {
            const Bitmap &b = main.items[i].enabledPresentation.bitmap;
            if (b.sizeX != 32)
                continue;
            SCOPED_TRACE(main.items[i].id.toStdString());
            wheel->setItemEnable(main.items[i].id, true);
            const QPoint at = slotPoint(wheel, 1, i);
            sendMouse(wheel, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            ASSERT_EQ(wheel->pressedItem().id, main.items[i].id);
            const QImage img = render();
            EXPECT_TRUE(
                shows(img, wheel->slotRects(1)[i].pressed.topLeft(), {kEn, int(b.offsetX), int(b.offsetY)}));
        }
    }
}

// Hostile menu descriptions loaded by a client: nesting far deeper than any
// menu (the document parser would recurse once per level), a DTD, and a
// FIFO are refused and the wheel keeps serving; icon cells whose numbers
// reach the unsigned limits paint nothing instead of overflowing.
TEST_F(WheelPaintTest, HostileMenuDescriptionsAreRefusedOrPaintSafely)
{
    const QString folder = testenv::root() + "/menus";
    QDir().mkpath(folder);
    qputenv("ORVIX_WHEEL_MENU_DIR", QFile::encodeName(folder));
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QByteArray item =
        R"(<Item Id="ItemOdd"><Presentation><Bitmap Image="EnImage" OffsetX="0" OffsetY="0" SizeX="32" SizeY="32"/></Presentation><Action Msg="MsgOdd"/></Item>)";
    const int depth = 30000;
    write("deep.xml",
          "<Menu><MainMenu Id=\"MenuDeep\" NumSlots=\"1\">" + item + QByteArray("<SubMenu>").repeated(depth)
              + QByteArray("</SubMenu>").repeated(depth) + "</MainMenu></Menu>");
    write("dtd.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE Menu [<!ENTITY a \"MenuDtd\">]><Menu><MainMenu Id=\"&a;\" "
          "NumSlots=\"1\">"
              + item + "</MainMenu></Menu>");
    hostile::Fifo fifo(folder + "/pipe.xml");
    ASSERT_TRUE(fifo.made());

    WheelClient *c = addClient();
    const QString before = mainMenu().id;
    int notices = 0;
    for (const char *name : {"deep.xml", "dtd.xml", "pipe.xml"}) {
        c->command(QStringLiteral("load %1").arg(name));
        c->command("active?");
        ASSERT_TRUE(c->waitForNotices(++notices)) << name;
        EXPECT_EQ(mainMenu().id, before) << name;
    }
    EXPECT_FALSE(fifo.waitedOn());

    // Offsets and sizes near the unsigned and signed limits.
    const char *cells[][4] = {{"1", "1", "2147483647", "2147483647"},
                              {"4294967295", "4294967295", "4294967295", "4294967295"},
                              {"2147483647", "0", "2", "32"},
                              {"65536", "65536", "65536", "65536"}};
    QByteArray items;
    for (int i = 0; i < 4; ++i)
        items +=
            QStringLiteral(
                R"(<Item Id="ItemHuge%1"><Presentation><Bitmap Image="EnImage" OffsetX="%2" OffsetY="%3" SizeX="%4" SizeY="%5"/></Presentation><Action Msg="MsgOdd"/></Item>)")
                .arg(i)
                .arg(cells[i][0], cells[i][1], cells[i][2], cells[i][3])
                .toUtf8();
    write("cells.xml", "<Menu><MainMenu Id=\"MenuCells\" NumSlots=\"4\">" + items + "</MainMenu></Menu>");
    c->command("load cells.xml");
    c->command("load cells.xml");
    c->command("active?");
    ASSERT_TRUE(c->waitForNotices(++notices));
    ASSERT_EQ(mainMenu().id, "MenuCells");
    for (const Item &huge : mainMenu().items)
        EXPECT_TRUE(huge.enabledPresentation.bitmap.cell().isEmpty()) << qPrintable(huge.id);
    render(); // under the sanitizers: no overflow on the way
}
