// Page XML of strokes: the "polyline" element and the reader of "polyline"
// and "path" elements.
#include "shapepenitem.h"

#include "pagexml.h"
#include "vlobjecthandle.h"
#include "xmlstreamwriter.h"

#include "scene/pagescene.h"

#include <QDebug>
#include <QRegularExpression>
#include <QXmlStreamReader>

// The page's smoothing choice is taken before read, because path data in a "d" attribute turns
// smoothing off for its stroke. The mode starts as Pen and read may change it to Highlighter.
// refresh comes last, when the points and the pen are both in place.
ShapePenItem::ShapePenItem(QXmlStreamReader &xml, QMenu *menu, PageScene *page)
    : QGraphicsObject(nullptr), ShapeBaseItem(ShapeMode::Pen)
{
    init();
    m_mode = ShapeMode::Pen;
    m_contextMenu = menu;
    m_page = page;
    if (page)
        m_smooth = page->isSmoothDrawingOptionChosen();
    read(xml);
    refresh(nullptr, page, true);
}

// Writes an empty "svg:polyline" element whose attributes carry the whole stroke. A writer of kind
// 2 gets a line of text with the number of points instead of the element.
void ShapePenItem::write(XMLStreamWriter &xml)
{
    if (xml.m_kind == 2) {
        xml.writeCharacters(QStringLiteral("polyline: points =  ") + QString::number(m_points.size()));
        xml.writeCharacters(QStringLiteral("\n"));
        return;
    }
    xml.writeStartElement(QStringLiteral("svg:polyline"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(m_id));
    xml.writeAttribute(QStringLiteral("freehand"), QStringLiteral("true"));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
    if (m_mode == ShapeMode::Highlighter)
        xml.writeAttribute(QStringLiteral("highlight"), QStringLiteral("true"));
    xml.writeAttribute(QStringLiteral("stroke"), PageXml::color(m_pen.color()));
    // The width goes out in whole units, and read takes it back as an integer.
    xml.writeAttribute(QStringLiteral("stroke-width"), QString::number(m_pen.width()));
    xml.writeAttribute(QStringLiteral("time"), PageXml::timeNow());
    QString points;
    points.reserve(m_points.size() * 10);
    for (const QPointF &p : qAsConst(m_points)) {
        points += PageXml::number(p.x());
        points += QLatin1Char(',');
        points += PageXml::number(p.y());
        // Each pair ends with a space, the last one too. read then finds an empty part at the end,
        // which has no comma and adds no point.
        points += QLatin1Char(' ');
    }
    xml.writeAttribute(QStringLiteral("points"), points);
    xml.writeEndElement();
}

// Takes everything from the attributes of the current start tag and does not advance the stream.
// Points are appended to those the stroke already has, first from "d" and then from "points".
void ShapePenItem::read(QXmlStreamReader &xml)
{
    using namespace PageXml;
    setPos(0, 0);
    const QXmlStreamAttributes attributes = xml.attributes();
    if (has(attributes, QStringLiteral("highlight")))
        m_mode = ShapeMode::Highlighter;
    if (has(attributes, QStringLiteral("id"))) {
        m_id = integer(attributes, QStringLiteral("id"));
        takeReadId(m_id);
    }
    // Without a "stroke" or "stroke-width" attribute the default pen's value stands: black, or a
    // width of 1.
    QPen pen;
    if (has(attributes, QStringLiteral("stroke")))
        pen.setColor(parseColor(text(attributes, QStringLiteral("stroke"))));
    if (has(attributes, QStringLiteral("stroke-width")))
        pen.setWidth(integer(attributes, QStringLiteral("stroke-width")));

    if (has(attributes, QStringLiteral("d"))) {
        const QString d = text(attributes, QStringLiteral("d"));
        if (has(attributes, QStringLiteral("fill"))) {
            const QString fill = text(attributes, QStringLiteral("fill"));
            if (fill != QLatin1String("none")) {
                m_brush = QBrush(parseColor(fill), Qt::SolidPattern);
                m_shown.brush = m_brush;
            }
        }
        m_smooth = false;
        qDebug() << " path" << d;
        const bool closed = d.endsWith(QLatin1Char('z')) || d.endsWith(QLatin1Char('Z'));
        // Splits in front of each letter, so a command letter stays with its numbers. "M10
        // 20L30-5z" gives "M10 20", "L30-5" and "z"; the separator then also cuts before a minus
        // sign, so the points are (10, 20) and (30, -5). The "z" has a single token and is
        // skipped.
        static const QRegularExpression commandStart(QStringLiteral("(?=[A-Za-z])"));
        static const QRegularExpression separator(QStringLiteral("[\\s,]|(?=-)"));
        static const QRegularExpression letters(QStringLiteral("[A-Za-z]"));
        const QStringList parts = d.split(commandStart);
        for (const QString &part : parts) {
            QStringList tokens = part.split(separator);
            if (tokens.size() < 2 || tokens.first().isEmpty())
                continue;
            tokens[0].remove(letters);
            // In "M 10 20" the first token is only the letter and is empty once that is removed,
            // so the numbers start at the second token. One point is taken from each command, from
            // its first two numbers.
            const int start = tokens.first().isEmpty() ? 1 : 0;
            if (start + 1 >= tokens.size())
                continue;
            addPoint(QPointF(tokens.at(start).toDouble(), tokens.at(start + 1).toDouble()));
        }
        if (closed && !m_points.isEmpty()) {
            // The closing point lies on the first; addPoint would drop it.
            const QPointF first = m_points.first();
            // The append bypasses addPoint, so the path gets its new version here; a selection
            // outline kept under the old version no longer matches.
            pathChanged();
            m_points.append(first);
        }
    }

    if (has(attributes, QStringLiteral("points"))) {
        // Pairs "x,y" between spaces; a pair needs both fields, and fields
        // after the second are ignored. Read in place: a long stroke holds
        // thousands of numbers.
        const QString points = text(attributes, QStringLiteral("points"));
        int start = 0;
        while (start <= points.size()) {
            int end = points.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = points.size();
            const QStringRef part(&points, start, end - start);
            const int comma = part.indexOf(QLatin1Char(','));
            if (comma >= 0) {
                // For "3,4,9" the second field ends at the second comma, which gives (3, 4). A
                // field that is not a number reads as 0.
                int next = part.indexOf(QLatin1Char(','), comma + 1);
                if (next < 0)
                    next = part.size();
                addPoint(
                    QPointF(part.left(comma).toDouble(), part.mid(comma + 1, next - comma - 1).toDouble()));
            }
            start = end + 1;
        }
    }
    setPen(pen);
}
