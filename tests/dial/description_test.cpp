// Reading menu descriptions: the reader's rules on small documents, and what
// the shipped description holds.
#include "dialfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

namespace {

// Turns menu XML files into CWhMenuDescription objects and checks what they hold. A description is
// built from a path and the index, from 0, of the main menu wanted; submenus are read whichever
// index is given. Small documents written here pin down single rules of the reader, such as
// defaults, bad numbers and repeated ids, and the last test applies the same rules to the shipped
// file. Each small document gets a numbered file of its own, which is closed, and so fully
// written, before its path is returned.
QString writeDoc(const QString &body)
{
    static int n = 0;
    const QString path = testenv::root() + QStringLiteral("/menu%1.xml").arg(++n);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(("<?xml version=\"1.0\"?><Menu xmlns:WhMenu=\"urn:x\">" + body + "</Menu>").toUtf8());
    return path;
}

// Descriptions are read directly, with no wheel, client or driver; only the resources have to be
// set up first.
class DescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override { orvixdialInitResources(); }
};

} // namespace

TEST_F(DescriptionTest, ReaderRules)
{
    // An unconditional presentation serves both looks.
    {
        CWhMenuDescription d(
            writeDoc("<MainMenu Id='M' NumSlots='1'><Item Id='A'><Presentation>"
                     "<Bitmap Image='EnImage' OffsetX='2' OffsetY='3' SizeX='32' SizeY='32'/>"
                     "</Presentation></Item></MainMenu>"),
            0);
        const Item &a = d.mainMenu.items[0];
        // The condition is kept as a number: 0 for none, 1 for "enabled" and 2 for "disabled".
        EXPECT_EQ(a.enabledPresentation.condition, 0);
        EXPECT_EQ(a.disabledPresentation.condition, 0);
        // Offsets count cells, not pixels: column 2 and row 3 of 32-pixel cells start at (64, 96).
        EXPECT_EQ(a.enabledPresentation.bitmap.cell(), QRect(64, 96, 32, 32));
        EXPECT_EQ(a.enabledPresentation.bitmap.image, d.enabledImage);
        // The menu has no presentation of its own: its first item's is taken.
        EXPECT_EQ(d.mainMenu.presentation.bitmap.offsetX, 2u);
    }
    // A conditional presentation is never the menu's own.
    {
        CWhMenuDescription d(
            writeDoc("<MainMenu Id='M' NumSlots='1'><Presentation Condition='enabled'>"
                     "<Color Default='#ff0000'/></Presentation><Item Id='A'>"
                     "<Presentation Condition='enabled'><Color/></Presentation>"
                     "<Presentation Condition='disabled'><CustomBitmap Param='X'/></Presentation>"
                     "</Item></MainMenu>"),
            0);
        // Neither the menu's own red nor the colour of its first item is taken, since both stand
        // under a condition.
        EXPECT_FALSE(d.mainMenu.presentation.color.isValid());
        EXPECT_EQ(d.mainMenu.items[0].enabledPresentation.condition, 1);
        EXPECT_EQ(d.mainMenu.items[0].enabledPresentation.color, QColor("#e0b0ff"))
            << "a colour without Default";
        EXPECT_EQ(d.mainMenu.items[0].disabledPresentation.condition, 2);
        EXPECT_EQ(d.mainMenu.items[0].disabledPresentation.customBitmap, "X");
    }
    // Types by exact text, second action whatever follows, null strings.
    {
        CWhMenuDescription d(
            writeDoc(
                "<MainMenu Id='M' NumSlots='3'>"
                "<Item Id='A'><Action Msg='m' Type='doubleclick'/><Action Msg='d' Type='DoubleClick'/></Item>"
                "<Item Id='B'><Action Msg='m'/><Param HelpGroup='H'/></Item>"
                "<Item><Action/></Item><Item Id='D'/></MainMenu>"),
            0);
        const auto &items = d.mainMenu.items;
        // Four items are given for three slots, so "D" is dropped. The check stops the test here
        // because the lines below index the list.
        ASSERT_EQ(items.size(), 3);
        // The comparison is case-sensitive: "doubleclick" is unknown and gives -1, while
        // "DoubleClick" gives 0. The unknown type does not keep the action from being stored as
        // the first one.
        EXPECT_EQ(items[0].action.type, -1);
        EXPECT_EQ(items[0].action2.type, 0);
        EXPECT_EQ(items[0].action2.msg, "d");
        // The element after the only action is a Param: it does not become a second action, and
        // its HelpGroup is still read.
        EXPECT_TRUE(items[1].action2.msg.isNull());
        EXPECT_EQ(items[1].helpGroup, "H");
        // A missing attribute gives a null string, which keeps it apart from one that is present
        // but empty.
        EXPECT_TRUE(items[2].id.isNull());
        EXPECT_TRUE(items[2].action.msgParam.isNull());
        // An item that exists is enabled by default, even with no attributes; compare the
        // filled-up slot in the next block.
        EXPECT_TRUE(items[2].enabled);
    }
    // Bad numbers read as 0, variable cells as 9999, unknown grids as none.
    {
        CWhMenuDescription d(
            writeDoc("<MainMenu Id='M' NumSlots='x'/><SubMenu Id='S' NumSlots='2'><Item Id='A'>"
                     "<Presentation><Bitmap Image='Other' OffsetXVar='v' OffsetY='q' SizeX='32'/>"
                     "</Presentation></Item></SubMenu><SubMenu Id='Huge' NumSlots='4294967295'/>"),
            0);
        EXPECT_EQ(d.mainMenu.numSlots, 0);
        const SubMenu &s = d.subMenus["S"];
        // One item for two slots: the list is filled up to NumSlots, and the added slot is
        // disabled.
        EXPECT_EQ(s.items.size(), 2);
        EXPECT_FALSE(s.items[1].enabled);
        const Bitmap &b = s.items[0].enabledPresentation.bitmap;
        EXPECT_EQ(b.image, nullptr);
        // OffsetXVar names a variable in place of a number, so 9999 marks the column as not fixed.
        // OffsetY "q" is a bad number and SizeY is absent; both give 0.
        EXPECT_EQ(b.offsetX, 9999u);
        EXPECT_EQ(b.offsetY, 0u);
        EXPECT_EQ(b.sizeY, 0u);
        // 4294967295 does not fit a signed 32-bit number, so it counts as a bad number and no list
        // of that length is built.
        EXPECT_EQ(d.subMenus["Huge"].numSlots, 0);
    }
    // A later submenu with an id seen before replaces it; a missing main menu is empty.
    {
        const QString path =
            writeDoc("<SubMenu Id='S' NumSlots='1'><Item Id='first'/></SubMenu><MainMenu Id='M'/>"
                     "<SubMenu Id='S' NumSlots='1'><Item Id='second'/></SubMenu>");
        // The document has one main menu, so index 5 finds none; the submenus and the file name
        // are filled in all the same.
        CWhMenuDescription d(path, 5);
        EXPECT_TRUE(d.mainMenu.id.isNull());
        EXPECT_EQ(d.subMenus["S"].items[0].id, "second");
        EXPECT_EQ(d.fileName, path);
    }
    // Unreadable and unparsable files give empty descriptions.
    {
        CWhMenuDescription missing(testenv::root() + "/none.xml", 0);
        EXPECT_TRUE(missing.subMenus.isEmpty());
        // The file name is kept only when the file could be read, so an empty one tells a failed
        // read from a missing main menu.
        EXPECT_TRUE(missing.fileName.isEmpty());
        QFile f(testenv::root() + "/bad.xml");
        f.open(QIODevice::WriteOnly);
        f.write("<Menu><MainMenu");
        // Closing writes out the buffered text before the description opens the same file;
        // fileName() still works afterwards.
        f.close();
        CWhMenuDescription bad(f.fileName(), 0);
        EXPECT_EQ(bad.mainMenu.numSlots, 0);
        EXPECT_TRUE(bad.subMenus.isEmpty());
    }
}

// The document reader's check of an element's attributes costs the square
// of their number: beyond a bound no real menu comes near, the description
// gives no menus, before the reader meets the element.
TEST_F(DescriptionTest, AnElementWithMoreAttributesThanAnyMenuGivesNoMenus)
{
    // The item also has its Id, so a count of 255 makes 256 attributes, the most that is accepted,
    // and 256 makes 257. The numbered names keep the attributes distinct, as XML does not allow an
    // element to repeat one.
    const auto withAttributes = [](int count) {
        QString list;
        for (int i = 0; i < count; ++i)
            list += QStringLiteral(" a%1=''").arg(i);
        return writeDoc("<MainMenu Id='M' NumSlots='1'><Item Id='A'" + list + "/></MainMenu>");
    };
    const QString atBound = withAttributes(255);
    // value(0) gives a default item when the list is empty, so a refused document fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(CWhMenuDescription(atBound, 0).mainMenu.items.value(0).id, "A");
    EXPECT_EQ(CWhMenuDescription::countMainMenus(atBound), 1);
    const QString beyond = withAttributes(256);
    EXPECT_EQ(CWhMenuDescription(beyond, 0).mainMenu.numSlots, 0);
    EXPECT_EQ(CWhMenuDescription::countMainMenus(beyond), 0);

    // 200,000 attributes kept the reader busy for over a minute.
    QElapsedTimer clock;
    // Started before the document is built, so the limit below covers writing it as well as both
    // readings.
    clock.start();
    const QString many = withAttributes(200000);
    EXPECT_EQ(CWhMenuDescription(many, 0).mainMenu.numSlots, 0);
    EXPECT_EQ(CWhMenuDescription::countMainMenus(many), 0);
    EXPECT_LT(clock.elapsed(), 30000);
}

TEST_F(DescriptionTest, ShippedDescription)
{
    const QString file = WhMenuController::compiledMenuFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Parsed here without the reader, so the element counts describe the file itself and not what
    // the reader makes of it.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    EXPECT_EQ(doc.elementsByTagName("MainMenu").count(), 3);
    EXPECT_EQ(doc.elementsByTagName("SubMenu").count(), 43);
    const QDomNodeList items = doc.elementsByTagName("Item");
    EXPECT_EQ(items.count(), 185);
    QSet<QString> ids;
    for (int i = 0; i < items.count(); ++i)
        ids.insert(items.item(i).toElement().attribute("Id"));
    // 185 items share 110 ids, so an id alone does not point to one item.
    EXPECT_EQ(ids.size(), 110);

    CWhMenuDescription main(file, 0), ann(file, 1), scr(file, 2);
    EXPECT_EQ(main.mainMenu.id, "MenuMain");
    EXPECT_EQ(ann.mainMenu.id, "MenuAnnotation");
    EXPECT_EQ(scr.mainMenu.id, "MenuMainScr");
    // The file has 43 submenus but 29 remain, because a later one replaces an earlier one with the
    // same id.
    EXPECT_EQ(main.subMenus.size(), 29);

    // The order of the ids is the order of the slots, so moving an item in the shipped file fails
    // here even if nothing is added or removed.
    const struct
    {
        const SubMenu *menu;
        int slotCount;
        QStringList ids;
    } menus[] = {
        {&main.mainMenu, 4, {"ItemVellumo", "ItemSnapshot", "ItemAnnotation", "ItemOSK"}},
        {&ann.mainMenu,
         8,
         {"ItemAnnExit", "ItemAnnSave", "ItemAnnUndo", "ItemAnnHL", "ItemAnnPen", "ItemAnnShapes",
          "ItemAnnRedo", "ItemAnnEraser"}},
        {&scr.mainMenu,
         8,
         {"ItemTools4", "ItemAnnUndo", "ItemBack", "ItemHL", "ItemPen", "ItemShapes", "ItemFwd",
          "ItemEraser"}},
        {&main.subMenus["MenuAnnPen"], 2, {"ItemAnnPenColor", "ItemAnnPenWidth"}},
        {&main.subMenus["MenuAnnPenWidth"],
         4,
         {"ItemAnnPenWidth4", "ItemAnnPenWidth1", "ItemAnnPenWidth2", "ItemAnnPenWidth3"}},
        {&main.subMenus["MenuAnnShapes"], 3, {"ItemAnnShapeColor", "ItemAnnShapeShape", "ItemAnnShapeWidth"}},
        {&main.subMenus["MenuMainTools1"], 8, {"ItemSnapshot", "ItemNewPage", "", "", "", "", "", ""}},
        {&main.subMenus["MenuTurningPtFncs"], 0, {}},
        {&main.subMenus["MenuPtr2"], 4, {"ItemPtrOff", "ItemPtrCCW", "ItemPtrOn", "ItemPtrCW"}},
    };
    for (const auto &m : menus) {
        SCOPED_TRACE(m.menu->id.toStdString());
        EXPECT_EQ(m.menu->numSlots, m.slotCount);
        QStringList got;
        for (const Item &i : m.menu->items)
            got << i.id;
        // QString treats null and empty as equal, so slots without an id match the "" entries of
        // "MenuMainTools1".
        EXPECT_EQ(got, m.ids);
    }
    const SubMenu &tools1 = main.subMenus["MenuMainTools1"];
    EXPECT_FALSE(tools1.items[2].enabled);
    // The later "MenuAnnPen" is in effect, and it borrows its colour item's look.
    const SubMenu &pen = main.subMenus["MenuAnnPen"];
    // Column 0 and row 4 of 32-pixel cells: 4 x 32 = 128.
    EXPECT_EQ(pen.items[1].enabledPresentation.bitmap.cell(), QRect(0, 128, 32, 32));
    EXPECT_EQ(pen.presentation.color, QColor("#e0b0ff"));
    EXPECT_EQ(pen.items[0].action.submenu, "MenuAnnPenColor");

    const Item &vellumo = main.mainMenu.items[0];
    EXPECT_EQ(vellumo.action.msg, "MsgVellumo");
    EXPECT_EQ(vellumo.action.cmd, "/opt/plexar/bin/plexar");
    EXPECT_TRUE(vellumo.action2.msg.isNull());
    EXPECT_EQ(vellumo.helpGroup, "HelpVellumo");
    EXPECT_EQ(main.mainMenu.items[3].action.cmd, "onboard");
    EXPECT_EQ(main.mainMenu.items[3].enabledPresentation.bitmap.image, main.bigImage);
    EXPECT_EQ(main.mainMenu.items[2].disabledPresentation.bitmap.cell(), QRect(0, 0, 32, 32));
    EXPECT_EQ(main.mainMenu.items[2].disabledPresentation.bitmap.image, main.disabledImage);
    EXPECT_EQ(ann.mainMenu.items[2].action2.msg, "MsgAnnUndoAll");
    EXPECT_EQ(ann.mainMenu.items[2].enableCondVar, "EnabledAnnUndo");
    // These icons use 64-pixel cells: column 6, row 1 gives (384, 64), and column 7, row 2 gives
    // (448, 128).
    EXPECT_EQ(main.mainMenu.presentation.bitmap.cell(), QRect(384, 64, 64, 64));
    EXPECT_EQ(scr.mainMenu.presentation.bitmap.cell(), QRect(448, 128, 64, 64));

    const Item &hlWidth = main.subMenus["MenuAnnHL"].items[1];
    // Both offsets come from variables, so both hold the 9999 marker, while the size is still a
    // plain number.
    EXPECT_EQ(hlWidth.enabledPresentation.bitmap.offsetX, 9999u);
    EXPECT_EQ(hlWidth.enabledPresentation.bitmap.offsetY, 9999u);
    EXPECT_EQ(hlWidth.enabledPresentation.bitmap.sizeX, 32u);

    const QStringList pens{"#f17e00", "#ffb200", "#00aa00", "#0058ff",
                           "#7000ff", "#202020", "#ffffff", "#e2001a"};
    const SubMenu &penColours = main.subMenus["MenuAnnPenColor"];
    // Slots count from 0, ids and message parameters from 1: slot 2 is "ItemAnnPenColor3", sends
    // "3" and shows #00aa00.
    for (int i = 0; i < 8; ++i) {
        const Item &c = penColours.items[i];
        EXPECT_EQ(c.id, QStringLiteral("ItemAnnPenColor%1").arg(i + 1));
        EXPECT_EQ(c.enabledPresentation.color, QColor(pens[i]));
        EXPECT_EQ(c.action.msg, "MsgAnnPenColor");
        EXPECT_EQ(c.action.msgParam, QString::number(i + 1));
        EXPECT_EQ(c.action2.msg, "MsgAnnPenChangeColor");
        EXPECT_EQ(c.selectionCondVar, QStringLiteral("AnnPenColorSelected%1").arg(i + 1));
    }
    // The first slot carries the last shape: slot 0 sends "8", and from there on slot i sends i.
    const QStringList shapes{"8", "1", "2", "3", "4", "5", "6", "7"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(main.subMenus["MenuAnnShapeShape"].items[i].action.msgParam, shapes[i]);
    EXPECT_EQ(main.subMenus["MenuAnnEraserWidth"].items[0].enabledPresentation.customBitmap, "Eraser 4");
    EXPECT_TRUE(main.subMenus["MenuPPTEraser"].items[0].action.msg.isNull());
    EXPECT_EQ(main.subMenus["MenuTurningPt"].items[0].enableCondVar, "");
    // The comparison above would also pass for a null string; this one shows that the attribute is
    // present with no text.
    EXPECT_FALSE(main.subMenus["MenuTurningPt"].items[0].enableCondVar.isNull());
    // One action can both open a submenu and send a message.
    EXPECT_EQ(scr.mainMenu.items[0].action.submenu, "Selector");
    EXPECT_EQ(scr.mainMenu.items[0].action.msg, "MsgSelector");
}
