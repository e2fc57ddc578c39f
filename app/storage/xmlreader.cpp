// The interchange reader: drawing files into the open document.
#include "xmlreader.h"

#include "boundedxmlfile.h"
#include "base/constants.h"
#include "base/shapemode.h"
#include "interchangenamespaces.h"
#include "items/selectiongroup.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "nativedocumentwindow.h"
#include "scene/pagescene.h"

#include <QDebug>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QTextDocument>

namespace {

// Ids above this come from damaged or hostile files; taking them would run
// the document's id counter out of range.
constexpr int kHighestImportedId = 1 << 30;
// Deeper element nesting is skipped whole rather than followed.
constexpr int kDeepestContext = 200;

// The reader runs with namespace processing off, so the prefix is cut off by hand: "svg:rect" and
// "rect" both give "rect".
QString localName(const QXmlStreamReader &reader)
{
    const QStringRef name = reader.qualifiedName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return (colon < 0 ? name : name.mid(colon + 1)).toString();
}

QString prefixOf(const QXmlStreamReader &reader)
{
    const QStringRef name = reader.qualifiedName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon).toString();
}

// The item elements. "textarea" and "textbox" are this system's own text
// boxes, which must come back too.
bool isItemName(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("polyline"), QStringLiteral("line"),     QStringLiteral("rect"),
        QStringLiteral("ellipse"),  QStringLiteral("path"),     QStringLiteral("image"),
        QStringLiteral("text"),     QStringLiteral("textarea"), QStringLiteral("textbox")};
    return names.contains(name);
}

// How many of readSvg(), readPage() and readGroup() are active at once. They call one another, so
// the count is shared; separate counts would let mixed nesting go deeper.
int depth = 0;

// Counts a level for as long as it is in scope, so each early return gives the level back. At the
// 201st level tooDeep() is true and the caller skips the element.
struct Nesting
{
    Nesting() { ++depth; }
    ~Nesting() { --depth; }
    bool tooDeep() const { return depth > kDeepestContext; }
};

} // namespace

XMLReader::XMLReader(NativeDocumentWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

XMLReader::~XMLReader() = default;

// Adds the drawing to the open document. False means nothing was added: the file failed its check
// or was refused at its document type. A file that stops later still gives true, because the items
// already placed stay, and m_refusal may then hold the reason.
bool XMLReader::read(const QString &fileName)
{
    m_file.reset();
    m_refusal.clear();
    m_file = std::make_unique<BoundedXmlFile>(fileName);
    // The whole file is checked before anything is read from it: a file
    // that cannot be read whole changes nothing.
    if (!m_file->open() || !m_file->check()) {
        if (m_file->refused())
            m_refusal = m_file->refusalMessage();
        m_file.reset();
        return false;
    }
    m_reader.clear();
    m_reader.setDevice(m_file.get());
    m_reader.setNamespaceProcessing(false);
    m_reader.addExtraNamespaceDeclaration(
        QXmlStreamNamespaceDeclaration(QStringLiteral("iwb"), InterchangeNamespace::iwb()));
    m_reader.addExtraNamespaceDeclaration(
        QXmlStreamNamespaceDeclaration(QStringLiteral("svg"), InterchangeNamespace::svg()));
    // Done before any item is made, so that place() can tell which ids the document already uses.
    collectIds();

    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // It stands before the first element: nothing is read yet.
            m_refusal = BoundedXmlFile::entityRefusal(m_reader);
            if (!m_refusal.isEmpty())
                break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = localName(m_reader);
        qDebug() << " Tag " << m_reader.qualifiedName();
        if (name == QLatin1String("svg")) {
            // Only the first svg met here may set the page size. "1024" by "768" is taken if
            // within largestPageSide; "800px" or "100%" converts to 0 and leaves the page as it
            // is, yet still uses up the one chance.
            if (!m_pageRectTaken) {
                const QXmlStreamAttributes attributes = m_reader.attributes();
                const int width = attributes.value(QLatin1String("width")).toInt();
                const int height = attributes.value(QLatin1String("height")).toInt();
                // Whole positive numbers of a sensible size only.
                if (width > 0 && height > 0 && width <= largestPageSide && height <= largestPageSide)
                    m_window->documentSetPageRect(QRectF(0, 0, width, height));
                m_pageRectTaken = true;
            }
            readSvg();
        } else if (name == QLatin1String("FileSource") || name == QLatin1String("marker")) {
            m_reader.skipCurrentElement();
        }
    }
    if (m_reader.hasError())
        qDebug() << "Reading" << fileName << "stopped:" << m_reader.errorString();
    // Refused whole at the document type, or stopped on the way.
    const bool refused = !m_refusal.isEmpty();
    if (!refused && m_reader.error() == QXmlStreamReader::CustomError)
        m_refusal = m_reader.errorString();
    else if (!refused && m_file->refused())
        m_refusal = m_file->refusalMessage();

    // The reader outlives the file, so it lets go of the device before that is destroyed. The
    // per-file state is then reset for the next read().
    m_reader.setDevice(nullptr);
    m_file->close();
    m_file.reset();
    m_pageRectTaken = false;
    m_usedIds.clear();
    return !refused;
}

// Keeps the rule the reading loops depend on: after a child, the reader stands on the child's end.
// A handler that returned without reading leaves it on the start, and the child's end tag would
// then be taken for the parent's and close the loop too soon.
void XMLReader::finishChild()
{
    if (!m_reader.hasError() && m_reader.tokenType() == QXmlStreamReader::StartElement)
        m_reader.skipCurrentElement();
}

// Searches for pages and items at any depth: an element it does not know is entered by calling
// itself, where readItems() would skip it. Since children are consumed whole, the first end tag
// seen is this element's own.
void XMLReader::readSvg()
{
    Nesting nesting;
    if (nesting.tooDeep()) {
        m_reader.skipCurrentElement();
        return;
    }
    qDebug() << " reading svg: prefix " << prefixOf(m_reader) << " name" << localName(m_reader)
             << " token type " << m_reader.tokenType();
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = localName(m_reader);
        const QString prefix = prefixOf(m_reader);
        qDebug() << "   item: prefix " << prefix << " name" << name;
        if (name == QLatin1String("page"))
            readPage();
        else if (name == QLatin1String("marker"))
            m_reader.skipCurrentElement(); // an arrow's head, drawn by the arrow itself
        else if (prefix.isEmpty() && name == QLatin1String("svg"))
            readPage();
        else if (isItemName(name))
            createObject(name);
        else
            readSvg();
        finishChild();
    }
}

// Decides whether the content needs a page of its own. An inner svg does; a "page" does only if
// its id is a number other than 0 and 1. With id "1", no id or an unreadable one, the items join
// the current page, and id "2" opens a new one.
void XMLReader::readPage()
{
    Nesting nesting;
    if (nesting.tooDeep()) {
        m_reader.skipCurrentElement();
        return;
    }
    const QString name = localName(m_reader);
    bool newPage = name == QLatin1String("svg");
    if (name == QLatin1String("page")) {
        const QXmlStreamAttributes attributes = m_reader.attributes();
        if (attributes.hasAttribute(QLatin1String("id"))) {
            const int id = attributes.value(QLatin1String("id")).toInt();
            newPage = id != 0 && id != 1;
        }
    }
    if (newPage)
        addPage();
    // If addPage() hit the limit, the reader is in error and atEnd() is true, so this returns at
    // once and the items do not land on the page before.
    readItems(true);
}

// Groups are flattened: their items are placed one by one. Passing false means a page inside a
// group is skipped.
void XMLReader::readGroup()
{
    Nesting nesting;
    if (nesting.tooDeep()) {
        m_reader.skipCurrentElement();
        return;
    }
    readItems(false);
}

// Reads the children of a page or group up to its end tag. Elements it does not know are skipped
// with their content, and that includes an svg at this level.
void XMLReader::readItems(bool pages)
{
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString child = localName(m_reader);
        if (isItemName(child))
            createObject(child);
        else if (child == QLatin1String("g"))
            readGroup();
        else if (pages && child == QLatin1String("page"))
            readPage();
        else
            m_reader.skipCurrentElement();
        finishChild();
    }
}

// Makes one item from the element the reader stands on and puts it on the current page. It may
// return early without an item, with or without having read the element; finishChild() in the
// calling loop settles both cases.
void XMLReader::createObject(const QString &name)
{
    PageScene *page = m_window->documentCurrentPage();
    if (!page)
        return;
    qDebug() << "   creating " << name;
    // Noted before the item is built, so that when its id is turned down the counter can be put
    // back, undoing any move made on the way. Ids from 1 to 1073741824 are kept; 0 or 1073741825
    // is replaced by the next free number.
    const int counter = currentItemId();
    if (name == QLatin1String("line") || name == QLatin1String("rect") || name == QLatin1String("ellipse")
        || name == QLatin1String("image")) {
        // Held by a unique_ptr so that the early return below deletes it. It is released just
        // before place(), where the scene takes ownership.
        auto item = std::make_unique<ShapeItem>(m_reader, page->itemMenu(), page);
        // A picture that could not be found or was refused gives no item.
        if (item->m_mode == ShapeMode::Image
            && (!item->innerPixmap() || item->innerPixmap()->pixmap().isNull()))
            return;
        if (item->m_id <= 0 || item->m_id > kHighestImportedId) {
            setItemIdCounter(counter);
            item->m_id = nextItemId();
        }
        item->setZValue(page->getZValue());
        item->setCenterPoint();
        ShapeItem *placed = item.release();
        place(placed, placed->m_id);
    } else if (name == QLatin1String("polyline") || name == QLatin1String("path")) {
        auto *item = new ShapePenItem(m_reader, page->itemMenu(), page);
        if (item->m_id <= 0 || item->m_id > kHighestImportedId) {
            setItemIdCounter(counter);
            item->m_id = nextItemId();
        }
        item->setZValue(page->getZValue());
        place(item, item->m_id);
    } else {
        auto item = std::make_unique<ShapeTextItem>(m_reader, page->itemMenu(), page);
        // A text box with nothing in it would be invisible on the page, so it is dropped.
        if (item->document()->isEmpty())
            return;
        if (item->m_id <= 0 || item->m_id > kHighestImportedId) {
            setItemIdCounter(counter);
            item->m_id = nextItemId();
        }
        item->setZValue(page->getZValue());
        ShapeTextItem *placed = item.release();
        place(placed, placed->m_id);
    }
}

// Takes the id by reference so that a new number reaches the item itself. If the document already
// holds 7 and the file brings another 7, the newcomer is renumbered and the existing item keeps
// its id.
void XMLReader::place(QGraphicsItem *item, int &id)
{
    if (m_usedIds.contains(id))
        id = nextItemId();
    m_usedIds.insert(id);
    m_window->documentCurrentPage()->addItem(item);
}

// Items and groups draw on the same numbers, so the ids of both go into one set, across every page
// of the document.
void XMLReader::collectIds()
{
    m_usedIds.clear();
    for (PageScene *page : m_window->documentPages()) {
        for (QGraphicsItem *item : page->items()) {
            if (auto *content = dynamic_cast<ShapeBaseItem *>(item))
                m_usedIds.insert(content->m_id);
            else if (item->type() == ItemType::Group)
                m_usedIds.insert(static_cast<SelectionGroup *>(item)->groupId);
        }
    }
}

void XMLReader::addPage()
{
    // The drawing joins the open document: its pages count too.
    if (m_window->documentPages().size() >= mostDocumentPages) {
        // Raising an error is what ends the reading: atEnd() turns true in each nested loop, and
        // read() finds the custom error and passes this text on as m_refusal.
        m_reader.raiseError(
            tr("The document holds %1 pages, the most it may: the rest of the file was left out.")
                .arg(mostDocumentPages));
        return;
    }
    m_window->documentAddPageAfter();
}
