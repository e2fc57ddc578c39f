#include "vlmenuxml.h"

#include "shared/outsidefile.h"
#include "shared/xmlbounds.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Menu records follow the nesting of the file; deeper nesting than any real
// menu is not followed, so a hostile file cannot exhaust the stack.
constexpr int kMaxMenuDepth = 32;
// The document tree is built and freed recursively; a file nested deeper
// than this is read as a stream for its item names only.
constexpr int kMaxTreeDepth = 256;

} // namespace

VLMenuXML::VLMenuXML(const QString &path)
{
    QFile file(path);
    if (!openOutsideFile(file)) {
        qDebug().nospace() << "could not read " << path;
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    // The stream reader's check of an element's attributes costs the square
    // of their number: they are counted before it meets them.
    const XmlBounds::Fault fault = XmlBounds::measure(data, data.size());
    if (fault != XmlBounds::Fault::None) {
        qDebug().nospace().noquote() << "not reading \"" << path
                                     << "\": " << XmlBounds::describe(fault, data.size());
        return;
    }
    m_loaded = true;
    m_path = path;

    QStringList streamNames;
    int depth = 0;
    int deepest = 0;
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            deepest = std::max(deepest, ++depth);
            if (reader.name() == QLatin1String("Item"))
                streamNames << reader.attributes().value(QLatin1String("Name")).toString();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (deepest > kMaxTreeDepth) {
        for (const QString &name : qAsConst(streamNames))
            m_names.insert(name, QDomElement());
        return;
    }

    // Parse errors are not reported: what the parse kept decides.
    setContent(data);

    const QDomNodeList menus = elementsByTagName(QStringLiteral("Menu"));
    for (int i = 0; i < menus.size(); ++i)
        m_menu = readMenu(menus.at(i).toElement(), 0);

    const QDomNodeList items = elementsByTagName(QStringLiteral("Item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        m_names.insert(item.attribute(QStringLiteral("Name")), item);
    }
}

bool VLMenuXML::isMenuEnabled(const QString &name) const
{
    return !m_loaded || m_names.contains(name);
}

VLMenuXML::MenuRecord VLMenuXML::readMenu(const QDomElement &menu, int depth)
{
    MenuRecord record;
    record.id = menu.attribute(QStringLiteral("Id"));
    bool ok = false;
    const unsigned count = menu.attribute(QStringLiteral("NumActions")).toUInt(&ok);
    record.numActions = ok ? count : 0;
    if (depth >= kMaxMenuDepth)
        return record;
    for (QDomElement item = menu.firstChildElement(QStringLiteral("Item")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("Item"))) {
        ItemRecord entry;
        entry.id = item.attribute(QStringLiteral("Id"));
        entry.subMenu = item.attribute(QStringLiteral("SubMenu"));
        const QDomElement first = item.firstChildElement();
        if (first.tagName() == QLatin1String("Action")) {
            entry.text = first.attribute(QStringLiteral("Text"));
            entry.cmd = first.attribute(QStringLiteral("Cmd"));
        }
        for (QDomElement sub = item.firstChildElement(QStringLiteral("SubMenu")); !sub.isNull();
             sub = sub.nextSiblingElement(QStringLiteral("SubMenu")))
            entry.menu = std::make_shared<MenuRecord>(readMenu(sub, depth + 1));
        record.items << entry;
    }
    return record;
}
