#pragma once
#include "base/shapemode.h"
#include "shared/attributemanager.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>

// The drawing tools' palettes, width tables and shape kinds with the current
// choice in each, kept across runs in the application's per-user settings
// file; also a small group/key store in that file for other components
// (main window geometry, cover sheet, spotlight, driver pseudo buttons).
// With a read-only settings file it works in memory and writes nothing.
// The group/key store is the kit's shared one; the choices above are written
// by the periodic sync or on destruction, not at once.
class AttributeManager : public orvix::AttributeManager
{
public:
    AttributeManager();

    // Fills the tables and restores the stored choices; run once, by the
    // constructor.
    void Initialize();

    QColor currentHLColor() const;
    QColor currentPenColor() const;
    QColor currentShapeColor() const;
    int currentHLWidth() const;
    int currentPenWidth() const;
    int currentShapeWidth() const;
    int currentEraserWidth() const;
    ShapeMode::Mode currentShapeShape() const;

    // The current index into each table.
    int currentHLIndex() const { return m_currentHLIndex; }
    int currentPenIndex() const { return m_currentPenIndex; }
    int currentShapeIndex() const { return m_currentShapeIndex; }
    int currentHLWidthIndex() const { return m_currentHLWidthIndex; }
    int currentPenWidthIndex() const { return m_currentPenWidthIndex; }
    int currentShapeWidthIndex() const { return m_currentShapeWidthIndex; }
    int currentEraserWidthIndex() const { return m_currentEraserWidthIndex; }
    int currentShapeShapeIndex() const { return m_currentShapeShapeIndex; }

    // Palette entries; callers pass 0 <= i < 8.
    QColor HLColor(int i) const;
    QColor penColor(int i) const;
    QColor shapeColor(int i) const;

    // Indices outside their table are ignored.
    void setCurrentHLIndex(int i);
    void setCurrentPenIndex(int i);
    void setCurrentShapeIndex(int i);
    void setCurrentHLWidthIndex(int i);
    void setCurrentPenWidthIndex(int i);
    void setCurrentShapeWidthIndex(int i);
    void setCurrentEraserWidthIndex(int i);
    void setCurrentShapeShapeIndex(int i);

    void setHLColor(int i, QColor color);
    void setPenColor(int i, QColor color);
    void setShapeColor(int i, QColor color);

    // A stored top-level value, or the default.
    QVariant ReadParamsContainer(QString key, QVariant defaultValue) const;
    // Restores every entry of a palette from the keys prefix0 ... prefixN.
    void LoadPersistentColors(QVector<QColor> &palette, QString prefix);

private:
    void setIndex(int &current, int i, int size, const char *key);
    void setColor(QVector<QColor> &palette, int i, const QColor &color, const char *prefix);

    QVector<QColor> m_hlColors;
    QVector<QColor> m_penColors;
    QVector<QColor> m_shapeColors;
    QVector<int> m_hlWidths;
    QVector<int> m_penWidths;
    QVector<int> m_shapeWidths;
    QVector<int> m_eraserWidths;
    QVector<ShapeMode::Mode> m_shapeShapes;

    int m_currentHLIndex = 0;
    int m_currentPenIndex = 0;
    int m_currentShapeIndex = 0;
    int m_currentHLWidthIndex = 0;
    int m_currentPenWidthIndex = 0;
    int m_currentShapeWidthIndex = 0;
    int m_currentEraserWidthIndex = 0;
    int m_currentShapeShapeIndex = 0;
};
