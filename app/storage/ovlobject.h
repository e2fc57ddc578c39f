#pragma once
// Native objects: one per drawable element of a page, built from a record
// when a document is opened and from a page item when it is saved.

#include "storage/cnativeformat.h"
#include "base/shapemode.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <iosfwd>
#include <memory>
#include <string>

class NativeDocumentWindow;
class OVLPage;
class WebViewItem;
class PageScene;
class QGraphicsItem;
class ShapeBaseItem;
class ShapeItem;
class ShapePenItem;
class ShapeTextItem;

// The class header of a record, kept in memory.
class OVLMFCHeader
{
public:
    OVLMFCHeader() = default;
    explicit OVLMFCHeader(const CNativeFormat &nf);
    explicit OVLMFCHeader(const char *className);
    virtual ~OVLMFCHeader() = default;

    int16_t classId = 0;
    int16_t classSchema = 0;
    uint16_t classNameLength = 0;
    std::string className;
};

// The fields an object shares with its record, by name, come from the
// record layer (CNativeFormat::ObjectFields and the like): one assignment
// copies them either way.
class OVLObject : public CNativeFormat::ObjectFields
{
public:
    OVLObject() = default;
    virtual ~OVLObject() = default;
    OVLObject(const OVLObject &) = delete;
    OVLObject &operator=(const OVLObject &) = delete;

    virtual void addOVLObject(NativeDocumentWindow *window);
    virtual bool saveOVLObject(CNativeFormat &nf, std::ostream &out);
    virtual void updateOVLObject(NativeDocumentWindow *) {}

    static QColor convertARGBToQColor(const ARGB &color);
    static uint32_t convertQColorToARGB(const QColor &color);
    static ARGB toARGB(uint32_t value);
    static bool getGroupData(QGraphicsItem *item, QPointF &pos, QPointF &origin, double &scale,
                             double &rotation);

    // Width and height of the stored box (right less left, bottom less
    // top), in 64 bits: a damaged record may hold any two values.
    qint64 boxWidth() const { return qint64(iRight) - iLeft; }
    qint64 boxHeight() const { return qint64(iBottom) - iTop; }

    OVLPage *page = nullptr;
    int32_t rotation = 0; // whole degrees; the record keeps hundredths
    uint16_t sClientAppVersion = 0;

protected:
    void commonFromRecord(const CNativeFormat::DrawObject &record, OVLPage *owner);
    void commonToRecord(CNativeFormat::DrawObject &record) const;
    // Writes the header and the record; resets the record when both were
    // written.
    bool writeRecord(CNativeFormat &nf, std::ostream &out, const char *className,
                     CNativeFormat::DrawObject &record);
    // Draws this object with draw on the window's current page, if any.
    void drawOnCurrentPage(NativeDocumentWindow *window, void (PageScene::*draw)(OVLObject *));
    // The id given, the item's group and lock, the current version.
    void identify(const ShapeBaseItem *item, int id);
    // No layer, group, lock, flip or hyperlink; the whole picture shown.
    void setDefaultPlacement();
};

class OVLStroke : public OVLObject, public CNativeFormat::StrokeFields
{
public:
    OVLStroke(const CNativeFormat &nf, OVLPage *owner);
    OVLStroke(ShapePenItem *item, int id);
    void setDefault();
    QColor penColor() const;
    void addOVLObject(NativeDocumentWindow *window) override;
    bool saveOVLObject(CNativeFormat &nf, std::ostream &out) override;

    int32_t penWidth = 0;
    ARGB penColorBytes;
    QVector<QPoint> points;
};

class OVLShape : public OVLObject, public CNativeFormat::ShapeFields
{
public:
    OVLShape(const CNativeFormat &nf, OVLPage *owner);
    OVLShape(ShapeItem *item, int id);
    void setOVLShapeMode(ShapeMode::Mode mode);
    ShapeMode::Mode getOVLShapeMode() const;
    double getScale() const { return 1.0; }
    void addOVLObject(NativeDocumentWindow *window) override;
    bool saveOVLObject(CNativeFormat &nf, std::ostream &out) override;

    ARGB color;
};

class OVLText : public OVLObject, public CNativeFormat::TextFields
{
public:
    OVLText(const CNativeFormat &nf, OVLPage *owner);
    OVLText(ShapeTextItem *item, int id);
    void setDefault();
    QColor textColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QFont textFont() const;
    QRectF getRect() const;
    double getScale() const { return scale > 0 ? scale : 1.0; }
    void unScale();
    static bool isRTFtextFormat(const QString &text);
    static bool isHTMLtextFormat(const QString &text);
    void addOVLObject(NativeDocumentWindow *window) override;
    bool saveOVLObject(CNativeFormat &nf, std::ostream &out) override;

    // Texts are 8-bit Latin-1 in the file; characters beyond it are kept in
    // HTML as numeric character references.
    static std::string toLatin1Html(const QString &html);

    bool writtenOnMac = false;
    ARGB textColorBytes;
    std::string text;
    std::string faceName;
    ARGB fillColorBytes;
    ARGB borderColorBytes;
    bool bold = false;
    bool borderSet = false;
    bool fillSet = false;
    double scale = 1.0;
};

class OVLImage : public OVLObject, public CNativeFormat::ImageFields
{
public:
    OVLImage(const CNativeFormat &nf, OVLPage *owner);
    OVLImage(ShapeItem *item, int id);
    // The page background; the page supplies its background state.
    OVLImage(QGraphicsItem *background, int id, PageScene *page);
    // The image embedded in a Flash record.
    explicit OVLImage(const CNativeFormat::Image &record);
    void setDefault();
    double getScale() const { return displayScale > 0 ? displayScale : 1.0; }
    void addOVLObject(NativeDocumentWindow *window) override;
    bool saveOVLObject(CNativeFormat &nf, std::ostream &out) override;
    void fillImageRecord(CNativeFormat::Image &record) const;

    // The metafile bytes ready for conversion: inflated when compressed.
    QByteArray inflateImageData() const;
    // Turns them into PNG bitmap bytes of this object.
    bool convertMetafileImage(QByteArray data);

    std::string bitmap;
    std::string metafile;
    QVector<uint32_t> transparencyColors;
    bool background = false;
    double displayScale = 1.0;

    // The inflated metafile is never allowed to grow beyond this.
    static constexpr uint32_t MaxInflatedSize = 256u * 1024u * 1024u;

private:
    // No metafile or time stamp; white, the default gradient and grid, no
    // transparency colour.
    void setDefaultLook();
    void imageFromRecord(const CNativeFormat::Image &record);
    void setPictureFromPixmap(const QPixmap &pixmap, const char *noPixmap, const char *noImage,
                              const char *noBytes);
};

class OVLFlash : public OVLObject, public CNativeFormat::FlashFields
{
public:
    OVLFlash(const CNativeFormat &nf, OVLPage *owner);
    OVLFlash(WebViewItem *item, int id);
    void setDefault();
    void makeNativeFormatImage(CNativeFormat::Image *record) const;
    void addOVLObject(NativeDocumentWindow *window) override;
    bool saveOVLObject(CNativeFormat &nf, std::ostream &out) override;

    // A movie's file ending is written in the case the reader looks for.
    static QString movieFileName(const QString &name);

    uint8_t isEmbedded = 1;
    QString fileName;
    std::string flashEndSig;
    std::unique_ptr<OVLImage> image;
};
