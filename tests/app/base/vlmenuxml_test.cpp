// The edition menu filter: which names an edition's menu file enables, and
// what damaged files give.
#include "base/helpers.h"
#include "base/vlmenuxml.h"

#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

namespace {

// The file object closes on return, so the content is complete before a filter opens the path. An
// existing file is emptied first, which lets a loop use one name again and again. A failed open
// gives an empty path.
QString writeFile(const QString &name, const QByteArray &content)
{
    const QString path = testenv::workFolder() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

// One sample for several rules: the name Save twice at the same level, Gallery one level down in a
// submenu, an item without a Name, and a NumActions that is no number. Tests that alter it work on
// a copy.
const QByteArray kMenu = R"(<?xml version="1.0"?>
<Menus>
 <Menu Id="MenuMain" NumActions="3">
  <Item Name="Save" Id="ItemSave" SubMenu="SubFile"><Action Text="SaveText" Cmd="save"/>
   <SubMenu Id="SubFile" NumActions="x">
    <Item Name="Gallery" Id="Inner"/>
   </SubMenu>
  </Item>
  <Item Name="Save" Id="Again"/>
  <Item Id="Nameless"/>
  <Item Name="CoverSheet"/>
 </Menu>
</Menus>
)";

TEST(EditionMenuFilter, NamesOfItemsOnly)
{
    const VLMenuXML filter(writeFile("edition.xml", kMenu));
    ASSERT_TRUE(filter.isLoaded());
    // Names match whole and by case: Save is enabled, but save, Sav and save with a blank after it
    // are not. Gallery counts although it sits in a submenu, while an Id or an action's Text does
    // not make a name.
    const struct
    {
        const char *name;
        bool enabled;
    } cases[] =
        {
            {"Save", true},      {"Gallery", true},   {"CoverSheet", true},
            {"", true}, // an item without a Name enables the empty name
            {"SaveAs", false},   {"save", false},     {"Sav", false},
            {"ItemSave", false}, {"SubFile", false},  {"SaveText", false},
            {"save ", false},    {"MenuMain", false}, {"Nameless", false},
        };
    for (const auto &c : cases)
        EXPECT_EQ(filter.isMenuEnabled(QString::fromLatin1(c.name)), c.enabled) << c.name;

    // The description keeps the last menu with its items and submenus.
    const VLMenuXML::MenuRecord &menu = filter.menuDescription();
    EXPECT_EQ(menu.id, "MenuMain");
    EXPECT_EQ(menu.numActions, 3u);
    // Direct children only: the two Saves, the nameless item and CoverSheet. Gallery belongs to
    // the submenu's own list.
    ASSERT_EQ(menu.items.size(), 4);
    EXPECT_EQ(menu.items[0].text, "SaveText");
    EXPECT_EQ(menu.items[0].cmd, "save");
    ASSERT_TRUE(menu.items[0].menu);
    EXPECT_EQ(menu.items[0].menu->id, "SubFile");
    EXPECT_EQ(menu.items[0].menu->numActions, 0u);
    EXPECT_EQ(menu.items[0].menu->items.size(), 1);
    EXPECT_TRUE(menu.items[1].text.isEmpty());
}

TEST(EditionMenuFilter, OneOfTwoEqualNamesIsEnough)
{
    QByteArray one = kMenu;
    one.replace("<Item Name=\"Save\" Id=\"Again\"/>", "");
    EXPECT_TRUE(VLMenuXML(writeFile("one.xml", one)).isMenuEnabled("Save"));
}

TEST(EditionMenuFilter, MissingFileEnablesEverythingEmptyFileNothing)
{
    const VLMenuXML missing(testenv::workFolder() + "/nowhere.xml");
    EXPECT_FALSE(missing.isLoaded());
    for (const char *name : {"Save", "", "Anything"})
        EXPECT_TRUE(missing.isMenuEnabled(name)) << name;
    // These files open but hold no item, so the filter is loaded without names and refuses even
    // the empty one. Broken XML thus differs from a missing file: the first disables everything,
    // the second nothing.
    for (const QByteArray &content : {QByteArray(), QByteArray("<Menus/>"), QByteArray("not xml at all")}) {
        const VLMenuXML empty(writeFile("empty.xml", content));
        EXPECT_TRUE(empty.isLoaded());
        EXPECT_FALSE(empty.isMenuEnabled("Save")) << content.constData();
        EXPECT_FALSE(empty.isMenuEnabled("")) << content.constData();
    }
}

TEST(EditionMenuFilter, TheEditionDecides)
{
    setEdition("Vellumo");
    EXPECT_TRUE(isMenuItemEnabled("Background"));
    EXPECT_FALSE(isMenuItemEnabled("Alignment"));
    // The second edition without its menu file beside the program offers
    // everything but Alignment.
    setEdition("Tarnwell");
    EXPECT_TRUE(isMenuItemEnabled("Background"));
    EXPECT_FALSE(isMenuItemEnabled("Alignment"));
    // The edition outlasts the test, so the last call leaves Vellumo set for those that run later
    // in this process.
    setEdition("Vellumo");
}

// Damaged and hostile files: every answer is "all enabled" or "the names
// found", never a crash.
TEST(EditionMenuFilter, DamagedFiles)
{
    QByteArray deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<Menu Id=\"m\"><Item Name=\"n" + QByteArray::number(i) + "\"><SubMenu>";
    QByteArray large = "<Menus><Menu>";
    for (int i = 0; i < 30000; ++i)
        large += "<Item Name=\"x" + QByteArray::number(i) + "\"/>";
    large += "</Menu></Menus>";
    // Copied before the closing tags go on, so deep itself stays unclosed. Each turn closes its
    // three elements innermost first, which makes the nesting match.
    QByteArray closedDeep = deep;
    for (int i = 0; i < 20000; ++i)
        closedDeep += "</SubMenu></Item></Menu>";

    struct Case
    {
        const char *what;
        QByteArray content;
    };
    // The binary case gives its length because it starts with a null byte, where a plain C string
    // would end: 3 bytes, 16 of the item and the literal's closing null make 20.
    QList<Case> cases = {
        {"truncated", kMenu.left(kMenu.indexOf("<Item Name=\"CoverSheet\""))},
        {"cut inside a tag", kMenu.left(kMenu.indexOf("Cmd=") + 3)},
        {"unclosed attribute", "<Menu><Item Name=\"Save/></Menu>"},
        {"binary", QByteArray("\x00\xff\xfe<Item Name=\"A\"/>", 20)},
        {"deeply nested, unclosed", deep},
        {"deeply nested, closed", closedDeep},
        {"very large", large},
        {"entity",
         "<!DOCTYPE m [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<Menu><Item Name=\"&b;\"/></Menu>"},
    };
    QRandomGenerator random(7);
    for (int round = 0; round < 100; ++round) {
        QByteArray mangled = kMenu;
        for (int flips = 0; flips < 4; ++flips)
            mangled[int(random.bounded(mangled.size()))] = char(random.bounded(256));
        cases.append({"mangled", mangled});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VLMenuXML filter(writeFile("damaged.xml", c.content));
        // Loaded means that the file was opened and taken, not that its XML was sound, so every
        // case here must say yes.
        ASSERT_TRUE(filter.isLoaded());
        // Whatever was kept, the answer is a plain yes or no.
        (void)filter.isMenuEnabled("Save");
        (void)filter.menuDescription();
    }
    // The names run from x0 to x29999, so the last must be found and the next must not: a reader
    // that stopped early would lose x29999.
    const VLMenuXML big(writeFile("big.xml", large));
    EXPECT_TRUE(big.isMenuEnabled("x29999"));
    EXPECT_FALSE(big.isMenuEnabled("x30000"));
    // n19999 is the innermost item, so depth must not cut names off.
    const VLMenuXML nested(writeFile("nested.xml", closedDeep));
    EXPECT_TRUE(nested.isMenuEnabled("n19999"));
}

} // namespace

namespace {

// A message handler is a plain function that captures nothing, so the lines go to a global, which
// a test clears before it listens.
QStringList g_debugLines;

void collectDebugLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_debugLines << text;
}

} // namespace

TEST(EditionMenuFilter, AFileThatDoesNotOpenSaysWhich)
{
    g_debugLines.clear();
    const QString path = testenv::workFolder() + "/nowhere.xml";
    // Installed only while the constructor runs, so that the lines counted are its own, and taken
    // out before a failed check can leave the test.
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugLine);
    const VLMenuXML missing(path);
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_debugLines.size(), 1);
    EXPECT_EQ(g_debugLines.first().toStdString(), ("could not read \"" + path + "\"").toStdString());
}

// The reader's check of an element's attributes costs the square of their
// number: a menu file with an element beyond a bound no real one comes near
// is not read, as one that does not open (every item offered), and says so.
TEST(EditionMenuFilter, AnElementWithMoreAttributesThanAnyMenuFileIsNotRead)
{
    // The count comes on top of Name: 255 gives 256 attributes, the most that is read, and 256
    // gives 257, the first number beyond. Numbering keeps the names distinct, as XML forbids the
    // same attribute twice in an element.
    const auto withAttributes = [](int count) {
        QByteArray list;
        for (int i = 0; i < count; ++i)
            list += " a" + QByteArray::number(i) + "=''";
        return "<Menus><Menu><Item Name=\"Save\"" + list + "/></Menu></Menus>";
    };
    const VLMenuXML atBound(writeFile("bound.xml", withAttributes(255)));
    EXPECT_TRUE(atBound.isLoaded());
    EXPECT_TRUE(atBound.isMenuEnabled("Save"));
    // Refused here but enabled below, which tells a filter at work from one that was not read.
    EXPECT_FALSE(atBound.isMenuEnabled("Print"));

    // 200,000 attributes kept the reader busy for over a minute.
    for (const int count : {256, 200000}) {
        g_debugLines.clear();
        QElapsedTimer clock;
        clock.start();
        const QtMessageHandler previous = qInstallMessageHandler(collectDebugLine);
        const VLMenuXML beyond(writeFile("beyond.xml", withAttributes(count)));
        qInstallMessageHandler(previous);
        EXPECT_LT(clock.elapsed(), 30000) << count;
        EXPECT_FALSE(beyond.isLoaded()) << count;
        EXPECT_TRUE(beyond.isMenuEnabled("Print")) << count;
        EXPECT_EQ(g_debugLines.filter("more than 256 attributes").size(), 1)
            << g_debugLines.join('\n').toStdString();
    }
}
