// The interchange writer: one ".iwb" file or one SVG file per page.
#include "xmlwriter.h"

#include "base/helpers.h"
#include "base/shapemode.h"
#include "interchangenamespaces.h"
#include "items/shapebaseitem.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "nativedocumentwindow.h"
#include "scene/pagescene.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Six significant digits without trailing zeros: 1024 gives "1024", 1234.5678 gives "1234.57", and
// from a million on the text takes exponent form, "1e+06".
QString size(double value)
{
    return QString::number(value, 'g', 6);
}

// Halves up, then toward zero: 30.4 -> 30, -3.7 -> -3, -0.7 -> 0.
QString rounded(double value)
{
    // + 0.0 turns a negative zero into 0.
    return QString::number(std::trunc(value + 0.5) + 0.0, 'f', 0);
}

// Page files are written whole or not at all: an existing file survives a
// failed write.
bool commit(QSaveFile &file)
{
    // QSaveFile collects the data apart from the target and puts it in place only here, so a
    // caller that returns earlier leaves the old file untouched.
    if (file.commit())
        return true;
    qDebug() << "Cannot write" << file.fileName() << file.errorString();
    return false;
}

} // namespace

XMLWriter::XMLWriter(NativeDocumentWindow *window) : m_window(window)
{
    setAutoFormatting(true);
    // The kind stays 0 for an interchange file and becomes 3 in save() for SVG. Nothing sets it
    // back, so a writer that has saved SVG must not go on to save an interchange file.
    m_kind = 0;
}

bool XMLWriter::save(const QString &fileName)
{
    // Set before either path starts: both build on this name, and writePage() hands it to the
    // shape items.
    m_fileName = fileName;
    m_pictureFailed = false;
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        m_kind = 3;
        return saveSvg();
    }
    return saveBecta();
}

bool XMLWriter::saveBecta()
{
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Cannot open" << m_fileName << file.errorString();
        return false;
    }
    setDevice(&file);
    writeStartDocument();
    writeStartElement(QStringLiteral("iwb"));
    // The elements below carry their prefix inside the name, so both prefixes have to be declared
    // on the root, before the group section uses the first one.
    writeNamespace(InterchangeNamespace::iwb(), QStringLiteral("iwb"));
    writeNamespace(InterchangeNamespace::svg(), QStringLiteral("svg"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeAllGroups();

    const QRectF rect = m_window->documentPageRect();
    writeStartElement(QStringLiteral("svg:svg"));
    writeAttribute(QStringLiteral("width"), size(rect.width()));
    writeAttribute(QStringLiteral("height"), size(rect.height()));
    const QList<PageScene *> pages = m_window->documentPages();
    // writePage() reads this flag. From two pages on, each page gets its own svg:page inside one
    // svg:pageset; the items of a single page stand directly in svg:svg.
    m_pageElements = pages.size() >= 2;
    if (m_pageElements)
        writeStartElement(QStringLiteral("svg:pageset"));
    for (PageScene *page : pages)
        writePage(page);
    if (m_pageElements)
        writeEndElement();
    writeEndElement();
    writeEndElement();
    writeEndDocument();
    setDevice(nullptr);
    const bool written = !hasError() && commit(file);
    // A failed picture does not hold back the commit: the file is then on disk, yet the caller
    // gets false.
    return written && !m_pictureFailed;
}

// With five pages and the target "lesson12.svg", page 3 becomes "lesson003.svg": the name is cut
// at its first dot, up to three closing digits are dropped and the number is padded to three.
// "scan2024.svg" loses only "024", so its page 1 is "scan2001.svg".
QString XMLWriter::svgPageFileName(const QString &target, int number, int pageCount)
{
    if (pageCount == 1)
        return target;
    const QFileInfo info(target);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    base.remove(QRegularExpression(QStringLiteral("[0-9]{1,3}$")));
    // arg() works on the "%1" literal alone, so a percent sign in the folder or the name stays as
    // it is.
    return folder + base + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + QStringLiteral(".svg");
}

bool XMLWriter::saveSvg()
{
    m_pageElements = false;
    const QList<PageScene *> pages = m_window->documentPages();
    const QString base = QFileInfo(m_fileName).fileName().section(QLatin1Char('.'), 0, 0);
    const bool numbered = base.contains(QRegularExpression(QStringLiteral("[0-9]{1,3}$")));
    // Only a name without a number of its own is checked, and only once:
    // the user picked the numbered series by naming it.
    if (!numbered && pages.size() > 1 && !confirmOverwrite(svgPageFileName(m_fileName, 1, pages.size()))) {
        m_refused = true;
        return false;
    }

    // Each page is committed before the next one starts, so a failure on page 3 leaves pages 1 and
    // 2 already replaced.
    for (int i = 0; i < pages.size(); ++i) {
        QSaveFile file(svgPageFileName(m_fileName, i + 1, pages.size()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qDebug() << "Cannot open" << file.fileName() << file.errorString();
            return false;
        }
        setDevice(&file);
        saveSvgPage(pages.at(i));
        // The file ends with this pass of the loop, so the writer has to let go of it first.
        setDevice(nullptr);
        if (hasError() || !commit(file))
            return false;
    }
    return !m_pictureFailed;
}

void XMLWriter::saveSvgPage(PageScene *page)
{
    const QRectF rect = m_window->documentPageRect();
    writeStartDocument();
    writeStartElement(QStringLiteral("svg"));
    writeAttribute(QStringLiteral("width"), size(rect.width()));
    writeAttribute(QStringLiteral("height"), size(rect.height()));
    // The same namespace is bound twice, as the default for the plain "svg" root and to the prefix
    // for elements named "svg:...".
    writeAttribute(QStringLiteral("xmlns"), InterchangeNamespace::svg());
    writeNamespace(InterchangeNamespace::svg(), QStringLiteral("svg"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writePage(page);
    writeEndElement();
    writeEndDocument();
}

void XMLWriter::writePage(PageScene *page)
{
    if (m_pageElements) {
        writeStartElement(QStringLiteral("svg:page"));
        writeAttribute(QStringLiteral("id"), QString::number(page->pageId()));
    }
    // Stacking order, lowest first: a reader that stacks items in file
    // order rebuilds the page as it was.
    QList<QGraphicsItem *> items = page->items(Qt::AscendingOrder);
    std::stable_sort(items.begin(), items.end(), &PageScene::stacksBelow);
    for (QGraphicsItem *item : items) {
        switch (item->type()) {
        case ItemType::Stroke:
            static_cast<ShapePenItem *>(item)->write(*this);
            break;
        case ItemType::Shape:
            if (!static_cast<ShapeItem *>(item)->write(*this, m_fileName))
                m_pictureFailed = true;
            break;
        case ItemType::TextBox:
            static_cast<ShapeTextItem *>(item)->write(*this);
            break;
        // Groups end up here: an interchange file already has them from writeAllGroups(), and an
        // SVG page goes without them.
        default:
            break;
        }
    }
    if (m_pageElements)
        writeEndElement();
}

void XMLWriter::writeAllGroups()
{
    for (PageScene *page : m_window->documentPages())
        writePageGroups(page);
}

void XMLWriter::writePageGroups(PageScene *page)
{
    const QList<QGraphicsItem *> items = page->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items)
        if (item->type() == ItemType::Group)
            writeGroup(item);
}

void XMLWriter::writeGroup(QGraphicsItem *group)
{
    writeStartElement(QStringLiteral("iwb:group"));
    // Attributes must follow the start tag directly, so the transform comes before the first
    // member.
    writeTransform(group);
    for (QGraphicsItem *child : group->childItems()) {
        // A nested group is not listed as a member. The scene's item list includes children, so
        // writePageGroups() gives it an element of its own.
        if (!ItemType::isContentType(child->type()) || child->type() == ItemType::Group)
            continue;
        if (auto *member = dynamic_cast<ShapeBaseItem *>(child)) {
            writeEmptyElement(QStringLiteral("iwb:element"));
            writeAttribute(QStringLiteral("ref"), QString::number(member->m_id));
        }
    }
    writeEndElement();
}

void XMLWriter::writeTransform(QGraphicsItem *item)
{
    // Only an exact zero is left out. A turn of 30.4 about (100.5, 50.2) is written as
    // "rotate(30,101,50)".
    if (item->rotation() == 0.0)
        return;
    const QPointF origin = item->transformOriginPoint();
    writeAttribute(QStringLiteral("transform"),
                   QStringLiteral("rotate(") + rounded(item->rotation()) + QLatin1Char(',')
                       + rounded(origin.x()) + QLatin1Char(',') + rounded(origin.y()) + QLatin1Char(')'));
}
