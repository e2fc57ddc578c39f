/*
 * Holds the palettes, widths and shape kinds of the drawing tools, with the chosen index into
 * each, and ties them to the settings store of the base class. Construction fills the built-in
 * tables, then lays stored colours over them, then restores the indices. Later changes go through
 * setIndex and setColor, which check the range, change the member and pass the value to the
 * settings when these are writable. The getters read the members alone, so they also answer
 * correctly when nothing can be stored.
 */
#include "attributemanager.h"

#include <QSettings>

namespace {

const char *const kHLColors[] = {"#ffb100", "#ffff00", "#00ff00", "#00ffff",
                                 "#6464ff", "#b100ff", "#ff00ff", "#ff0032"};
const char *const kToolColors[] = {"#f17e00", "#ffb200", "#00aa00", "#0058ff",
                                   "#7000ff", "#202020", "#ffffff", "#e2001a"};

// A stored index is used only when it lies inside its table; an edited
// settings file otherwise falls back to the default choice.
int storedIndex(const AttributeManager &store, const char *key, int defaultIndex, int size)
{
    // With four pen widths, a stored PenWidthIndex of 4 is outside 0 to 3, so the default 1 is
    // returned and the 20 wide pen is not picked by accident.
    const int i = store.ReadParamsContainer(QLatin1String(key), defaultIndex).toInt();
    return (i >= 0 && i < size) ? i : defaultIndex;
}

// Outside the table the result is T(): an invalid QColor for a palette, 0 for a width. Callers get
// a value they can test instead of an out-of-range access.
template <class T> T entryAt(const QVector<T> &table, int i)
{
    return (i >= 0 && i < table.size()) ? table.at(i) : T();
}

} // namespace

AttributeManager::AttributeManager() : orvix::AttributeManager(QStringLiteral("Vellumo"))
{
    Initialize();
}

// The order matters: the palettes must be full before LoadPersistentColors, which walks their size
// and uses their entries as defaults, and each table must be complete before storedIndex checks
// against its size.
void AttributeManager::Initialize()
{
    // The settings keep the position in this list, not the mode, so reordering it changes what a
    // stored ShapeShapeIndex selects. The default 2 used below is ArrowTo.
    m_shapeShapes = {
        ShapeMode::Line,      ShapeMode::ArrowBoth,       ShapeMode::ArrowTo, ShapeMode::FilledRectangle,
        ShapeMode::Rectangle, ShapeMode::ShadedRectangle, ShapeMode::Ellipse, ShapeMode::FilledEllipse};

    m_hlWidths = {4, 9, 15, 25};
    m_penWidths = {3, 6, 10, 20};
    m_shapeWidths = {3, 6, 10, 20};
    m_eraserWidths = {1, 2, 3, 4};

    // The colours are appended below, so without clearing, another run would double the palettes
    // to 16 entries.
    m_hlColors.clear();
    m_penColors.clear();
    m_shapeColors.clear();
    for (const char *name : kHLColors)
        m_hlColors.append(QColor(QLatin1String(name)));
    for (const char *name : kToolColors)
        m_penColors.append(QColor(QLatin1String(name)));
    for (const char *name : kToolColors)
        m_shapeColors.append(QColor(QLatin1String(name)));

    LoadPersistentColors(m_hlColors, QStringLiteral("HLColorVal"));
    LoadPersistentColors(m_penColors, QStringLiteral("PenColorVal"));
    LoadPersistentColors(m_shapeColors, QStringLiteral("ShapeColorVal"));

    m_currentHLIndex = storedIndex(*this, "HLIndex", 1, m_hlColors.size());
    m_currentPenIndex = storedIndex(*this, "PenIndex", 3, m_penColors.size());
    m_currentShapeIndex = storedIndex(*this, "ShapeIndex", 0, m_shapeColors.size());
    m_currentHLWidthIndex = storedIndex(*this, "HLWidthIndex", 1, m_hlWidths.size());
    m_currentPenWidthIndex = storedIndex(*this, "PenWidthIndex", 1, m_penWidths.size());
    m_currentShapeWidthIndex = storedIndex(*this, "ShapeWidthIndex", 1, m_shapeWidths.size());
    m_currentEraserWidthIndex = storedIndex(*this, "EraserWidthIndex", 1, m_eraserWidths.size());
    m_currentShapeShapeIndex = storedIndex(*this, "ShapeShapeIndex", 2, m_shapeShapes.size());
}

QColor AttributeManager::currentHLColor() const
{
    return entryAt(m_hlColors, m_currentHLIndex);
}
QColor AttributeManager::currentPenColor() const
{
    return entryAt(m_penColors, m_currentPenIndex);
}
QColor AttributeManager::currentShapeColor() const
{
    return entryAt(m_shapeColors, m_currentShapeIndex);
}
int AttributeManager::currentHLWidth() const
{
    return entryAt(m_hlWidths, m_currentHLWidthIndex);
}
int AttributeManager::currentPenWidth() const
{
    return entryAt(m_penWidths, m_currentPenWidthIndex);
}
int AttributeManager::currentShapeWidth() const
{
    return entryAt(m_shapeWidths, m_currentShapeWidthIndex);
}
int AttributeManager::currentEraserWidth() const
{
    return entryAt(m_eraserWidths, m_currentEraserWidthIndex);
}

ShapeMode::Mode AttributeManager::currentShapeShape() const
{
    // This does not use entryAt, whose fallback T() would be the mode with the value 0; an index
    // outside the list has to give UnKnown.
    if (m_currentShapeShapeIndex < 0 || m_currentShapeShapeIndex >= m_shapeShapes.size())
        return ShapeMode::UnKnown;
    return m_shapeShapes.at(m_currentShapeShapeIndex);
}

QColor AttributeManager::HLColor(int i) const
{
    return entryAt(m_hlColors, i);
}
QColor AttributeManager::penColor(int i) const
{
    return entryAt(m_penColors, i);
}
QColor AttributeManager::shapeColor(int i) const
{
    return entryAt(m_shapeColors, i);
}

// Current is a reference to the caller's index member, so the choice takes effect in memory even
// when the settings cannot be written. A refused index changes neither the member nor the stored
// value.
void AttributeManager::setIndex(int &current, int i, int size, const char *key)
{
    if (i < 0 || i >= size)
        return;
    current = i;
    if (isWritable())
        settings().setValue(QLatin1String(key), i);
}

void AttributeManager::setCurrentHLIndex(int i)
{
    setIndex(m_currentHLIndex, i, m_hlColors.size(), "HLIndex");
}
void AttributeManager::setCurrentPenIndex(int i)
{
    setIndex(m_currentPenIndex, i, m_penColors.size(), "PenIndex");
}
void AttributeManager::setCurrentShapeIndex(int i)
{
    setIndex(m_currentShapeIndex, i, m_shapeColors.size(), "ShapeIndex");
}
void AttributeManager::setCurrentHLWidthIndex(int i)
{
    setIndex(m_currentHLWidthIndex, i, m_hlWidths.size(), "HLWidthIndex");
}
void AttributeManager::setCurrentPenWidthIndex(int i)
{
    setIndex(m_currentPenWidthIndex, i, m_penWidths.size(), "PenWidthIndex");
}
void AttributeManager::setCurrentShapeWidthIndex(int i)
{
    setIndex(m_currentShapeWidthIndex, i, m_shapeWidths.size(), "ShapeWidthIndex");
}
void AttributeManager::setCurrentEraserWidthIndex(int i)
{
    setIndex(m_currentEraserWidthIndex, i, m_eraserWidths.size(), "EraserWidthIndex");
}
void AttributeManager::setCurrentShapeShapeIndex(int i)
{
    setIndex(m_currentShapeShapeIndex, i, m_shapeShapes.size(), "ShapeShapeIndex");
}

// The key is the prefix followed by the index: entry 3 of the pen palette goes to "PenColorVal3",
// the same key LoadPersistentColors reads at the next start. The two must build it alike.
void AttributeManager::setColor(QVector<QColor> &palette, int i, const QColor &color, const char *prefix)
{
    if (i < 0 || i >= 8 || i >= palette.size())
        return;
    palette[i] = color;
    if (isWritable())
        settings().setValue(QLatin1String(prefix) + QString::number(i), QVariant::fromValue(color));
}

void AttributeManager::setHLColor(int i, QColor color)
{
    setColor(m_hlColors, i, color, "HLColorVal");
}
void AttributeManager::setPenColor(int i, QColor color)
{
    setColor(m_penColors, i, color, "PenColorVal");
}
void AttributeManager::setShapeColor(int i, QColor color)
{
    setColor(m_shapeColors, i, color, "ShapeColorVal");
}

QVariant AttributeManager::ReadParamsContainer(QString key, QVariant defaultValue) const
{
    return settings().value(key, defaultValue);
}

void AttributeManager::LoadPersistentColors(QVector<QColor> &palette, QString prefix)
{
    for (int i = 0; i < palette.size(); ++i) {
        // The entry already in the palette serves as the default, so a missing key leaves the
        // built-in colour in place.
        const QVariant v = ReadParamsContainer(prefix + QString::number(i), palette.at(i));
        // A value that already is a colour is taken as it is; other types, such as a colour name
        // typed into the file as text, go through conversion. What cannot be converted leaves an
        // invalid colour, not the built-in one.
        if (v.userType() == QMetaType::QColor)
            palette[i] = v.value<QColor>();
        else if (v.canConvert<QColor>())
            palette[i] = v.value<QColor>();
        else
            palette[i] = QColor();
    }
}
