// Geometry of the wheel and what its painting puts where. Every icon-grid
// cell of the placeholder art is one flat colour: red tells the grid (40 the
// 64-pixel grid, 120 enabled, 200 disabled), green the column and blue the
// row (10 + 18 per step).
#include "dialfixture.h"
#include "hostileinput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

QColor cell(int grid, int col, int row)
{
    return QColor(grid, 10 + 18 * col, 10 + 18 * row);
}
constexpr int kBig = 40, kEn = 120, kDis = 200;
const QColor kRing(60, 60, 60);
const QColor kGreenBlend(20, 170, 20);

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
        static int n = 0;
        if (qEnvironmentVariableIsSet("DUMP_WHEEL"))
            img.save(QStringLiteral("/tmp/wheel_%1_%2.png")
                         .arg(::testing::UnitTest::GetInstance()->current_test_info()->name())
                         .arg(n++));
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
    const QColor expected[4] = {cell(kEn, 2, 1), cell(kEn, 1, 1), cell(kEn, 1, 7), cell(kBig, 4, 1)};
    for (int i = 0; i < 4; ++i) {
        const QPoint p = wheel->slotRects(1)[i].normal.center();
        EXPECT_TRUE(near(img.pixelColor(p), expected[i])) << i << describe(img.pixelColor(p));
    }
    EXPECT_TRUE(near(img.pixelColor(94, 94), cell(kBig, 6, 1))) << describe(img.pixelColor(94, 94));
}

TEST_F(WheelPaintTest, PressedIconMovesOnePixel)
{
    QImage before = render();
    EXPECT_TRUE(near(before.pixelColor(79, 137), cell(kEn, 2, 1)));
    EXPECT_TRUE(near(before.pixelColor(111, 150), kRing)) << describe(before.pixelColor(111, 150));
    sendMouse(wheel, QEvent::MouseButtonPress, slotPoint(wheel, 1, 0), Qt::LeftButton, Qt::LeftButton);
    const QImage after = render();
    EXPECT_TRUE(near(after.pixelColor(79, 137), kRing)) << describe(after.pixelColor(79, 137));
    EXPECT_TRUE(near(after.pixelColor(111, 150), cell(kEn, 2, 1))) << describe(after.pixelColor(111, 150));
}

TEST_F(WheelPaintTest, DisabledItemsComeFromTheDisabledGrid)
{
    wheel->setItemEnable("ItemSnapshot", false);
    wheel->setItemEnable("ItemAnnotation", false);
    wheel->setItemEnable("ItemVellumo", false);
    const QImage img = render();
    EXPECT_TRUE(near(img.pixelColor(slotPoint(wheel, 1, 1)), cell(kDis, 1, 1)));
    // Same source cell as the enabled look (the description's own disabled
    // cell for "ItemAnnotation" only names which grid).
    EXPECT_TRUE(near(img.pixelColor(slotPoint(wheel, 1, 2)), cell(kDis, 1, 7)));
    // No disabled look: nothing drawn, the ring shows.
    EXPECT_TRUE(near(img.pixelColor(slotPoint(wheel, 1, 0)), kRing));
}

TEST_F(WheelPaintTest, PenCentreShowsTwoHalfDiscsAndTheWidthPicture)
{
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnPen");
    const QImage img = render();
    EXPECT_TRUE(near(img.pixelColor(70, 94), QColor("#f17e00"))) << describe(img.pixelColor(70, 94));
    EXPECT_TRUE(near(img.pixelColor(120, 115), Qt::black)) << describe(img.pixelColor(120, 115));
    // Width 4 is selected: the cell of column 0, row 4.
    EXPECT_TRUE(near(img.pixelColor(slotPoint(wheel, 2, 1)), cell(kEn, 0, 4)));
    // The main ring's selected slot gets the green wedge.
    EXPECT_TRUE(near(img.pixelColor(83, 53), kGreenBlend)) << describe(img.pixelColor(83, 53));
    EXPECT_TRUE(near(img.pixelColor(113, 163), kRing)) << describe(img.pixelColor(113, 163));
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
    const QImage img = render();
    EXPECT_NEAR(img.pixelColor(147, 65).alpha(), 77, 3); // ring texture
    EXPECT_NEAR(img.pixelColor(slotPoint(wheel, 1, 0)).alpha(), 130, 3); // icon at 0.3 over the ring
    EXPECT_EQ(img.pixelColor(94, 94).alpha(), 255); // the menu's own picture
    // With a wedge, icons from the selected slot on are drawn fully opaque.
    wheel->activateMenu("MenuAnnotation");
    wheel->activateItemByIds("ItemAnnHL"); // slot 3
    const QImage wedge = render();
    EXPECT_NEAR(wedge.pixelColor(slotPoint(wheel, 1, 2)).alpha(), 130, 3);
    EXPECT_EQ(wedge.pixelColor(slotPoint(wheel, 1, 3)).alpha(), 255);
    EXPECT_EQ(wedge.pixelColor(slotPoint(wheel, 1, 5)).alpha(), 255);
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
