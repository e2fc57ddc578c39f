// Page XML of text boxes: the writer's three forms ("svg:textarea",
// "textbox", and an SVG "text" element for SVG pages) and the reader of
// "text", "textarea" and "textbox" elements. A text longer than
// kLongestReadText stops the reading with an error on the stream.
#include "shapetextitem.h"

#include "pagexml.h"
#include "vlobjecthandle.h"
#include "xmlstreamwriter.h"

#include <QTextDocument>
#include <QXmlStreamReader>

ShapeTextItem::ShapeTextItem(QXmlStreamReader &xml, QMenu *, PageScene *page)
    : QGraphicsTextItem(nullptr), ShapeBaseItem(static_cast<ShapeBaseItem *>(nullptr), nullptr)
{
    init(page);
    m_mode = ShapeMode::Text;
    m_id = nextItemId();
    read(xml);
}

void ShapeTextItem::write(XMLStreamWriter &xml)
{
    const QRectF bounds = boundingRect();
    if (xml.m_kind == 3) {
        writeSvgText(xml);
        return;
    }
    xml.writeStartElement(xml.m_kind == 0 ? QStringLiteral("svg:textarea") : QStringLiteral("textbox"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(m_id));
    xml.writeAttribute(QStringLiteral("x"), PageXml::number(pos().x()));
    xml.writeAttribute(QStringLiteral("y"), PageXml::number(pos().y()));
    xml.writeAttribute(QStringLiteral("width"), PageXml::number(bounds.width()));
    xml.writeAttribute(QStringLiteral("height"), PageXml::number(bounds.height()));
    if (xml.m_kind == 0) {
        const QFont f = font();
        xml.writeAttribute(QStringLiteral("font-family"), f.family());
        xml.writeAttribute(QStringLiteral("font-size"), QString::number(f.pointSize()));
        xml.writeAttribute(QStringLiteral("font-color"), PageXml::color(m_textColor));
        writeTransform(this, xml);
        xml.writeCDATA(toPlainText());
    } else {
        xml.writeAttribute(QStringLiteral("time"), PageXml::timeNow());
    }
    xml.writeEndElement();
}

void ShapeTextItem::writeSvgText(XMLStreamWriter &xml)
{
    // SVG places text by its baseline; the box is placed by its top left
    // corner, so the text sits in a translated frame whose lines start at
    // x 0, one line height apart. Lines carry no "y", and their "x" of 0
    // moves nothing when the reader applies it.
    const QFont f = font();
    QString transform = QStringLiteral("translate(") + PageXml::number(pos().x()) + QLatin1Char(',')
        + PageXml::number(pos().y()) + QLatin1Char(')');
    if (rotation() != 0.0) {
        const QPointF origin = transformOriginPoint();
        transform += QStringLiteral(" rotate(") + PageXml::number(rotation()) + QLatin1Char(',')
            + PageXml::number(origin.x()) + QLatin1Char(',') + PageXml::number(origin.y()) + QLatin1Char(')');
    }
    xml.writeStartElement(QStringLiteral("svg:text"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(m_id));
    xml.writeAttribute(QStringLiteral("transform"), transform);
    xml.writeAttribute(QStringLiteral("font-family"), f.family());
    xml.writeAttribute(QStringLiteral("font-size"), QString::number(f.pointSize()));
    xml.writeAttribute(QStringLiteral("fill"), PageXml::color(m_textColor));
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    const QStringList lines = toPlainText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        xml.writeStartElement(QStringLiteral("svg:tspan"));
        xml.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("dy"), QStringLiteral("1.2em"));
        xml.writeCharacters(line);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void ShapeTextItem::getTranslation(QString text)
{
    if (!text.startsWith(QLatin1String("translate")))
        return;
    text.remove(QStringLiteral("translate("));
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    text.remove(QLatin1Char(')'));
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2)
        return;
    setPos(pos() + QPointF(parts.at(0).toDouble(), parts.at(1).toDouble()));
}

void ShapeTextItem::applyFont(const QXmlStreamAttributes &attributes)
{
    using namespace PageXml;
    if (!has(attributes, QStringLiteral("font-family")))
        return;
    QFont f;
    f.setFamily(text(attributes, QStringLiteral("font-family")));
    const double size = decimal(attributes, QStringLiteral("font-size"));
    if (size != 0)
        f.setPointSizeF(size);
    m_font = f;
    setFont(f);
}

void ShapeTextItem::processTspanAttr(QXmlStreamReader &, QXmlStreamAttributes &attributes)
{
    using namespace PageXml;
    if (has(attributes, QStringLiteral("x")))
        setPos(pos()
               + QPointF(decimal(attributes, QStringLiteral("x")), decimal(attributes, QStringLiteral("y"))));
    if (has(attributes, QStringLiteral("fill")))
        setBgColor(parseColor(text(attributes, QStringLiteral("fill"))));
    text(attributes, QStringLiteral("justification"));
    applyFont(attributes);
}

QString ShapeTextItem::readTspan(QXmlStreamReader &xml)
{
    // The rules of the tspan and of every element inside it apply once, at
    // its start tag; their text is the tspan's text. Elements inside are
    // followed with a depth count, not by calling this again: a file may
    // nest them as deep as it likes. The reader stops at the tspan's own end
    // tag, so the element after it stays for the caller.
    QXmlStreamAttributes attributes = xml.attributes();
    processTspanAttr(xml, attributes);
    QString content;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            attributes = xml.attributes();
            processTspanAttr(xml, attributes);
        } else if (token == QXmlStreamReader::Characters) {
            if (content.size() + xml.text().size() > kLongestReadText) {
                xml.raiseError(tr("A text box holds more than %1 characters.").arg(kLongestReadText));
                break;
            }
            content += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    return content;
}

void ShapeTextItem::read(QXmlStreamReader &xml)
{
    using namespace PageXml;
    setPos(0, 0);
    const QXmlStreamAttributes attributes = xml.attributes();
    const QStringRef name = xml.name();
    if (has(attributes, QStringLiteral("x")))
        setPos(decimal(attributes, QStringLiteral("x")), decimal(attributes, QStringLiteral("y")));
    const QString transform = text(attributes, QStringLiteral("transform"));
    if (has(attributes, QStringLiteral("transform")))
        getTranslation(transform.section(QLatin1Char(' '), 0, 0));
    if (has(attributes, QStringLiteral("id"))) {
        const int id = integer(attributes, QStringLiteral("id"));
        if (id != 0) {
            m_id = id;
            takeReadId(id);
        }
    }
    text(attributes, QStringLiteral("xml:id"));
    const double editWidth = decimal(attributes, QStringLiteral("editwidth"));
    if (editWidth != 0)
        setTextWidth(editWidth);

    if (name == QLatin1String("textarea") || name == QLatin1String("textbox")) {
        // The system's own forms: the box's width, and for "textarea" the
        // font, the text colour and the plain text.
        const double width = decimal(attributes, QStringLiteral("width"));
        if (width > 0)
            setTextWidth(width);
        applyFont(attributes);
        if (has(attributes, QStringLiteral("font-color"))) {
            const QColor color = parseColor(text(attributes, QStringLiteral("font-color")));
            if (color.isValid()) {
                m_textColor = color;
                setDefaultTextColor(color);
            }
        }
        double angle = 0;
        QPointF origin;
        if (parseRotation(transform, angle, origin)) {
            QGraphicsTextItem::setTransformOriginPoint(origin);
            QGraphicsTextItem::setRotation(angle);
        }
        // The element's own text, without its children's, counted as it
        // comes: a text of many sections stops at the bound, not after it
        // was taken in whole.
        QString content;
        int depth = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth == 0)
                    break;
                --depth;
            } else if (token == QXmlStreamReader::Characters && depth == 0) {
                if (content.size() + xml.text().size() > kLongestReadText) {
                    xml.raiseError(tr("A text box holds more than %1 characters.").arg(kLongestReadText));
                    return;
                }
                content += xml.text();
            }
        }
        if (name == QLatin1String("textarea"))
            document()->setPlainText(content);
        return;
    }

    // "text": the SVG form. Font and colour may stand on the element itself
    // (as SVG pages write them) or on its tspans.
    applyFont(attributes);
    if (has(attributes, QStringLiteral("fill"))) {
        const QColor color = parseColor(text(attributes, QStringLiteral("fill")));
        if (color.isValid()) {
            m_textColor = color;
            setDefaultTextColor(color);
        }
    }
    double angle = 0;
    QPointF origin;
    const bool rotated = parseRotation(transform, angle, origin);
    // Each tspan is a line. Other elements (a link, for example) are read
    // into, so that the tspans inside them count too.
    QStringList lines;
    int length = 0;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("tspan")) {
            lines.append(readTspan(xml));
            length += lines.last().size() + 1;
            if (length > kLongestReadText) {
                xml.raiseError(tr("A text box holds more than %1 characters.").arg(kLongestReadText));
                break;
            }
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    if (!lines.isEmpty() && xml.error() != QXmlStreamReader::CustomError)
        document()->setPlainText(lines.join(QLatin1Char('\n')));
    adjustSize();
    if (rotated) {
        QGraphicsTextItem::setTransformOriginPoint(origin);
        QGraphicsTextItem::setRotation(angle);
    }
}
