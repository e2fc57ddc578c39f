#pragma once
#include <QColor>
#include <QString>
#include <QXmlStreamAttributes>

class QGraphicsItem;
class QXmlStreamReader;

// Value forms shared by the page-item writers and readers.
namespace PageXml {

// A number as the writers write it: the nearest integer (halves away from
// zero on both signs), in decimal.
QString number(double value);
// The current time in milliseconds since the Unix epoch, in decimal.
QString timeNow();
// A colour as "#" and six lower-case hexadecimal digits.
inline QString color(const QColor &c)
{
    return c.name();
}
// A colour read from a file: SVG keywords and "#" forms, else invalid.
QColor parseColor(const QString &text);

// Attribute lookup by qualified name; present also with an empty value.
bool has(const QXmlStreamAttributes &attributes, const QString &name);
QString text(const QXmlStreamAttributes &attributes, const QString &name);
double decimal(const QXmlStreamAttributes &attributes, const QString &name);
int integer(const QXmlStreamAttributes &attributes, const QString &name);

// The angle and origin of a "rotate(R,X,Y)" or "rotate(R X Y)" found in a
// transform value; false when it holds none.
bool parseRotation(const QString &transform, double &angle, QPointF &origin);

// The absolute path of a picture referenced from a document in folder, or
// an empty text when the reference leaves that folder.
QString resolveInside(const QString &folder, const QString &reference);

// Makes sure every item read from a file with this id leaves the global
// item-id counter past it.
void takeReadId(int id);

} // namespace PageXml
