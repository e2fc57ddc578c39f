// The page's own XML element, "svg:page", with the elements of its items.
#include "pagescene.h"

#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/xmlstreamwriter.h"

#include <algorithm>

// Writes the page as one XML element with its id and, if asked, the elements its strokes, shapes
// and text boxes write for themselves, lowest first. Items of other types, such as groups, are
// passed over.
void PageScene::write(XMLStreamWriter &xml, bool withItems)
{
    xml.writeStartElement(QStringLiteral("svg:page"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(m_pageId));
    if (withItems) {
        QList<QGraphicsItem *> all = items(Qt::AscendingOrder);
        // The sort is stable, so items that stacksBelow ranks equal keep the scene's bottom-to-top
        // order.
        std::stable_sort(all.begin(), all.end(), stacksBelow);
        for (QGraphicsItem *item : all) {
            switch (item->type()) {
            case ItemType::Stroke:
                static_cast<ShapePenItem *>(item)->write(xml);
                break;
            case ItemType::Shape:
                // No document folder here: images write no picture file.
                static_cast<ShapeItem *>(item)->write(xml, QString());
                break;
            case ItemType::TextBox:
                static_cast<ShapeTextItem *>(item)->write(xml);
                break;
            default:
                break;
            }
        }
    }
    xml.writeEndElement();
}

// The short form leaves the items out.
void PageScene::write(XMLStreamWriter &xml)
{
    write(xml, false);
}
