/*
 * Reads a menu description file into plain menu records. The file constructors load the three
 * shared icon grids, then open() puts the file through size, structure, depth and DTD checks
 * before the document parser sees it, and last the menus are read from the resulting tree.
 * readMenu() works downwards through readItem(), readPresentation() and readAction(). Refused or
 * broken content leaves an empty document, so the readers find no elements and the menus stay
 * empty. The grids have to be loaded first, because a bitmap record stores a pointer to one of
 * them.
 */
#include "cwhmenudescription.h"

#include "shared/outsidefile.h"
#include "shared/xmlbounds.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <map>

namespace {

// The icon grids are loaded once and shared by every record for the life of
// the program; std::map keeps each image at a fixed address.
const QImage *sharedImage(const QString &path)
{
    static std::map<QString, QImage> images;
    auto it = images.find(path);
    // A picture that cannot be loaded is stored as a null image and not tried again, so users must
    // test isNull() as well as the pointer.
    if (it == images.end())
        it = images.emplace(path, QImage(path)).first;
    return &it->second;
}

// A missing attribute, or one that is not a decimal number fitting 32 bits, such as "-1" or
// "12px", reads as 0.
quint32 unsignedAttribute(const QDomElement &e, const QString &name)
{
    bool ok = false;
    const uint v = e.attribute(name).toUInt(&ok, 10);
    return ok ? quint32(v) : 0u;
}

// Menu descriptions are small and shallow. The document parser recurses once
// per level of nesting, so the depth is checked first by a reader that does
// not; a DTD (and with it any entity) has no place in a menu description.
// That reader's check of an element's attributes costs the square of their
// number, so they are counted before it meets them.
constexpr int kMaxDescriptionDepth = 256;
constexpr qint64 kMaxDescriptionBytes = 16 * 1024 * 1024;

// The content of an opened description, or nothing when it is too large,
// has an element of too many attributes, nested too deep, declares a DTD or
// is no well-formed XML (which would give an empty document anyway).
QByteArray checkedDescription(QFile &file)
{
    // One byte over the limit is enough to tell a file that is too large from one of exactly the
    // limit, without reading the rest.
    const QByteArray data = file.read(kMaxDescriptionBytes + 1);
    if (data.size() > kMaxDescriptionBytes) {
        qDebug() << "Menu description too large:" << outsideFilePath(file);
        return QByteArray();
    }
    const XmlBounds::Fault fault = XmlBounds::measure(data, kMaxDescriptionBytes);
    if (fault != XmlBounds::Fault::None) {
        qDebug().noquote() << "Menu description with" << XmlBounds::describe(fault, kMaxDescriptionBytes)
                           << "ignored:" << outsideFilePath(file);
        return QByteArray();
    }
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root element counts as depth 1, so 256 nested elements pass and the 257th
            // refuses the file.
            if (++depth > kMaxDescriptionDepth) {
                qDebug() << "Menu description nested too deep:" << outsideFilePath(file);
                return QByteArray();
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            qDebug() << "Menu description with a DTD ignored:" << outsideFilePath(file);
            return QByteArray();
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so this test is what separates a complete document
    // from a broken one.
    if (reader.hasError())
        return QByteArray();
    return data;
}

QString attributeOrNull(const QDomElement &e, const QString &name)
{
    return e.hasAttribute(name) ? e.attribute(name) : QString();
}

} // namespace

const Item *SubMenu::selectedItem() const
{
    // selectedIndex is 0 even for a menu without slots, so this test keeps an empty ring from
    // being read out of bounds.
    if (selectedIndex < 0 || selectedIndex >= items.size())
        return nullptr;
    return &items[selectedIndex];
}

Item *SubMenu::selectedItem()
{
    if (selectedIndex < 0 || selectedIndex >= items.size())
        return nullptr;
    return &items[selectedIndex];
}

CWhMenuDescription::CWhMenuDescription() = default;

CWhMenuDescription::CWhMenuDescription(const QString &file, int mainMenuIndex)
{
    loadGrids(QStringLiteral(":resources/whmenu_icongrid_center.png"),
              QStringLiteral(":resources/whmenu_icongrid_up.png"),
              QStringLiteral(":resources/whmenu_icongrid_disabled.png"));
    if (!open(file))
        return;
    // Matches are collected at any depth in document order, which is the order that mainMenuIndex
    // counts in.
    const QDomNodeList mains = elementsByTagName(QStringLiteral("MainMenu"));
    // A position past the last main menu reads as an empty menu.
    mainMenu = readMenu(mains.item(mainMenuIndex).toElement());
    readSubMenus();
}

CWhMenuDescription::CWhMenuDescription(const QString &file)
{
    loadGrids(QStringLiteral(":/prod_pngs/whmenu_icongrid_center.png"),
              QStringLiteral(":/prod_pngs/whmenu_icongrid_up.png"),
              QStringLiteral(":/prod_pngs/whmenu_icongrid_disabled.png"));
    if (!open(file))
        return;
    const QDomNodeList mains = elementsByTagName(QStringLiteral("MainMenu"));
    for (int i = 0; i < mains.count(); ++i)
        mainMenu = readMenu(mains.item(i).toElement());
    readSubMenus();
}

// Applies the same content checks as open(), so the count fits the positions the two-argument
// constructor can find: a result of 3 means indices 0 to 2.
int CWhMenuDescription::countMainMenus(const QString &file)
{
    QFile f(file);
    if (!openOutsideFile(f))
        return 0;
    QDomDocument doc;
    const QByteArray content = checkedDescription(f);
    if (content.isEmpty() || !doc.setContent(content))
        return 0;
    return doc.elementsByTagName(QStringLiteral("MainMenu")).count();
}

void CWhMenuDescription::loadGrids(const QString &big, const QString &enabled, const QString &disabled)
{
    bigImage = sharedImage(big);
    enabledImage = sharedImage(enabled);
    disabledImage = sharedImage(disabled);
}

// True means only that the file could be opened; with refused content the callers go on and read
// an empty document.
bool CWhMenuDescription::open(const QString &file)
{
    QFile f(file);
    if (!openOutsideFile(f))
        return false;
    fileName = file;
    // Parse errors and refused content leave an empty document: no menus.
    const QByteArray content = checkedDescription(f);
    if (!content.isEmpty())
        setContent(content);
    return true;
}

void CWhMenuDescription::readSubMenus()
{
    const QDomNodeList subs = elementsByTagName(QStringLiteral("SubMenu"));
    for (int i = 0; i < subs.count(); ++i) {
        const QDomElement e = subs.item(i).toElement();
        // A later submenu with the same Id replaces the earlier one, and submenus without an Id
        // share the null key.
        subMenus.insert(attributeOrNull(e, QStringLiteral("Id")), readMenu(e));
    }
}

SubMenu CWhMenuDescription::readMenu(const QDomElement &menu) const
{
    SubMenu m;
    if (menu.isNull())
        return m;
    m.id = attributeOrNull(menu, QStringLiteral("Id"));
    // The limit is tested while the number is still unsigned, so a huge value cannot turn negative
    // in qint32 and the resize stays bounded: "4096" gives 4096 items, "4097" none.
    quint32 slotCount = unsignedAttribute(menu, QStringLiteral("NumSlots"));
    if (slotCount > kMaxSlots)
        slotCount = 0;
    m.numSlots = qint32(slotCount);
    m.items.resize(m.numSlots);
    // The word "null" matches neither condition, so presentations with a Condition attribute are
    // skipped here.
    m.presentation = readPresentation(menu, QStringLiteral("null"));
    // The ring's size comes from NumSlots, not from the items found. With NumSlots 8, five items
    // leave three default, disabled ones at the end, and ten items lose their last two.
    const QDomNodeList items = menu.elementsByTagName(QStringLiteral("Item"));
    for (int j = 0; j < items.count() && j < m.numSlots; ++j)
        m.items[j] = readItem(items.item(j).toElement());
    m.selectedIndex = 0;
    return m;
}

Item CWhMenuDescription::readItem(const QDomElement &e) const
{
    Item item;
    item.id = attributeOrNull(e, QStringLiteral("Id"));
    item.enabledPresentation = readPresentation(e, QStringLiteral("enabled"));
    item.disabledPresentation = readPresentation(e, QStringLiteral("disabled"));
    const QDomElement action = e.firstChildElement(QStringLiteral("Action"));
    if (!action.isNull()) {
        item.action = readAction(action);
        // The second action is taken by position, not by tag: it is the element right after the
        // first Action. Without one, action2 keeps its defaults and type -1.
        const QDomElement next = action.nextSiblingElement();
        if (!next.isNull())
            item.action2 = readAction(next);
    }
    auto firstAttr = [&e](const QString &tag, const QString &attr) {
        const QDomNodeList l = e.elementsByTagName(tag);
        // Present without the attribute: an empty name, not a missing one.
        return l.isEmpty() ? QString() : l.item(0).toElement().attribute(attr, QLatin1String(""));
    };
    item.selectionCondVar = firstAttr(QStringLiteral("SelectionCondition"), QStringLiteral("CondVar"));
    item.enableCondVar = firstAttr(QStringLiteral("EnableCondition"), QStringLiteral("CondVar"));
    item.helpGroup = firstAttr(QStringLiteral("Param"), QStringLiteral("HelpGroup"));
    item.enabled = true;
    return item;
}

// Takes the first Presentation, in document order and at any depth, that suits the wanted state
// and has a usable child. One without a Condition suits every state and leaves condition at 0.
// With an "enabled" one followed by an unconditional one, the enabled state gets the first and the
// disabled state the second.
Presentation CWhMenuDescription::readPresentation(const QDomElement &element, const QString &wanted) const
{
    const QDomNodeList list = element.elementsByTagName(QStringLiteral("Presentation"));
    for (int i = 0; i < list.count(); ++i) {
        const QDomElement p = list.item(i).toElement();
        Presentation result;
        if (p.hasAttribute(QStringLiteral("Condition"))) {
            const QString c = p.attribute(QStringLiteral("Condition"));
            if (wanted == QLatin1String("enabled") && c == QLatin1String("enabled"))
                result.condition = 1;
            else if (wanted == QLatin1String("disabled") && c == QLatin1String("disabled"))
                result.condition = 2;
            else
                continue;
        }
        const QDomElement bitmap = p.firstChildElement(QStringLiteral("Bitmap"));
        const QDomElement color = p.firstChildElement(QStringLiteral("Color"));
        const QDomElement custom = p.firstChildElement(QStringLiteral("CustomBitmap"));
        // Only one child is used, Bitmap before Color before CustomBitmap; a presentation with
        // none of them is passed over and the search goes on.
        if (!bitmap.isNull())
            result.bitmap = readBitmap(bitmap);
        else if (!color.isNull())
            result.color = readColor(color);
        else if (!custom.isNull())
            result.customBitmap = readCustomBitmap(custom);
        else
            continue;
        return result;
    }
    return Presentation();
}

Bitmap CWhMenuDescription::readBitmap(const QDomElement &e) const
{
    Bitmap b;
    const QString image = e.attribute(QStringLiteral("Image"));
    if (image == QLatin1String("BigImage"))
        b.image = bigImage;
    else if (image == QLatin1String("DisImage"))
        b.image = disabledImage;
    else if (image == QLatin1String("EnImage"))
        b.image = enabledImage;
    // Without a loaded enabled grid the offsets and sizes stay 0, whichever grid the bitmap names,
    // and cell() is then empty.
    if (!enabledImage || enabledImage->isNull())
        return b;
    // A fixed offset wins over a variable one. Offsets count cells, not pixels: OffsetX 3 with
    // SizeX 40 makes cell() start at x = 120.
    auto offset = [&e](const QString &attr, const QString &var) -> quint32 {
        if (e.hasAttribute(attr))
            return unsignedAttribute(e, attr);
        return e.hasAttribute(var) ? 9999u : 0u;
    };
    b.offsetX = offset(QStringLiteral("OffsetX"), QStringLiteral("OffsetXVar"));
    b.offsetY = offset(QStringLiteral("OffsetY"), QStringLiteral("OffsetYVar"));
    b.sizeX = unsignedAttribute(e, QStringLiteral("SizeX"));
    b.sizeY = unsignedAttribute(e, QStringLiteral("SizeY"));
    return b;
}

// A Default that Qt cannot read as a colour gives an invalid QColor, not the fallback, which
// serves only a missing attribute.
QColor CWhMenuDescription::readColor(const QDomElement &e) const
{
    QColor c;
    if (e.hasAttribute(QStringLiteral("Default")))
        c.setNamedColor(e.attribute(QStringLiteral("Default")));
    else
        c.setNamedColor(QStringLiteral("#e0b0ff"));
    return c;
}

Action CWhMenuDescription::readAction(const QDomElement &e) const
{
    Action a;
    a.msg = attributeOrNull(e, QStringLiteral("Msg"));
    a.msgParam = attributeOrNull(e, QStringLiteral("MsgParam"));
    a.submenu = attributeOrNull(e, QStringLiteral("Submenu"));
    a.cmd = attributeOrNull(e, QStringLiteral("Cmd"));
    // The comparison is exact, case included; any other text leaves the type at -1.
    const QString type = e.attribute(QStringLiteral("Type"));
    if (type == QLatin1String("DoubleClick"))
        a.type = 0;
    else if (type == QLatin1String("RightClick"))
        a.type = 1;
    else if (type == QLatin1String("RightDoubleClick"))
        a.type = 2;
    return a;
}

// The value passes through Latin-1, so only names within that character set come out unchanged,
// and it is cut at the first zero byte.
QString CWhMenuDescription::readCustomBitmap(const QDomElement &e) const
{
    const QByteArray bytes = e.attribute(QStringLiteral("Param")).toLatin1();
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? bytes.left(zero) : bytes);
}
