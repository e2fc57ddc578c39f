#include "pagexml.h"

#include "shapebaseitem.h"
#include "base/shapemode.h"

#include <clock.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <cmath>

namespace PageXml {

QString number(double value)
{
    // Truncating value + 0.5 would round negative values up (-2.3 to -1).
    return QString::number(static_cast<qint64>(std::llround(value)));
}

QString timeNow()
{
    // Straight from the epoch: a local date-time would look the time zone
    // up again for every item written. The clock seam, as the recorder's
    // action elements use it: a replay paces items and actions alike.
    return QString::number(Clock::instance().currentMSecsSinceEpoch());
}

QColor parseColor(const QString &text)
{
    QColor c;
    c.setNamedColor(text);
    return c;
}

bool has(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.qualifiedName() == name)
            return true;
    return false;
}

QString text(const QXmlStreamAttributes &attributes, const QString &name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.qualifiedName() == name)
            return a.value().toString();
    return QString();
}

double decimal(const QXmlStreamAttributes &attributes, const QString &name)
{
    return text(attributes, name).toDouble();
}

int integer(const QXmlStreamAttributes &attributes, const QString &name)
{
    return text(attributes, name).toInt();
}

bool parseRotation(const QString &transform, double &angle, QPointF &origin)
{
    static const QRegularExpression rotate(
        QStringLiteral("rotate\\(\\s*([-+0-9.eE]+)(?:[\\s,]+([-+0-9.eE]+)[\\s,]+([-+0-9.eE]+))?\\s*\\)"));
    const QRegularExpressionMatch m = rotate.match(transform);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    angle = m.captured(1).toDouble(&ok);
    if (!ok)
        return false;
    origin = QPointF(m.captured(2).toDouble(), m.captured(3).toDouble());
    return true;
}

QString resolveInside(const QString &folder, const QString &reference)
{
    if (reference.isEmpty() || QDir::isAbsolutePath(reference) || reference.contains(QLatin1Char('\\')))
        return QString();
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + reference);
    if (!path.startsWith(base + QLatin1Char('/')))
        return QString();
    // A symbolic link on the way may still lead out: what exists must lie
    // inside the folder once every link is followed.
    if (QFileInfo::exists(path)) {
        const QString realBase = QFileInfo(base).canonicalFilePath();
        const QString real = QFileInfo(path).canonicalFilePath();
        if (realBase.isEmpty() || !real.startsWith(realBase + QLatin1Char('/')))
            return QString();
    }
    return path;
}

void takeReadId(int id)
{
    raiseItemIdCounter(id);
}

} // namespace PageXml

void ShapeBaseItem::writeTransform(QGraphicsItem *item, QXmlStreamWriter &xml)
{
    if (!item || item->rotation() == 0.0)
        return;
    const QPointF origin = item->transformOriginPoint();
    xml.writeAttribute(QStringLiteral("transform"),
                       QStringLiteral("rotate(") + PageXml::number(item->rotation()) + QLatin1Char(',')
                           + PageXml::number(origin.x()) + QLatin1Char(',') + PageXml::number(origin.y())
                           + QLatin1Char(')'));
}
