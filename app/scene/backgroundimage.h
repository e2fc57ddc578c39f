#pragma once
#include <QColor>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

class QGraphicsScene;

// The painter of a page's background image and grid lines. The page owns
// one, never adds it to a scene and paints it from its drawBackground; the
// pixmap item part is never given a pixmap.
class BackgroundImage : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT
public:
    BackgroundImage(QPixmap &pixmap, int mode, int spare, double transparency, const QSize &pageSize,
                    bool placed, int ratio, QGraphicsItem *parent = nullptr, QGraphicsScene *scene = nullptr);
    BackgroundImage(QImage *image, int mode, int spare, double transparency, const QSize &pageSize,
                    bool placed, int ratio, QGraphicsItem *parent = nullptr, QGraphicsScene *scene = nullptr);
    BackgroundImage(const QString &path, int mode, int spare, double transparency, const QSize &pageSize,
                    bool placed, int ratio, QGraphicsItem *parent = nullptr, QGraphicsScene *scene = nullptr);
    // As from the file, with its picture decoded and brought to the item's
    // size already (scaledForPage); null when the file cannot be read.
    BackgroundImage(const QString &path, const QPixmap &prepared, int mode, int spare, double transparency,
                    const QSize &pageSize, bool placed, int ratio);
    // A grid-only item.
    BackgroundImage(bool kind, const QColor &color, int lineWidth, int spacing, double transparency,
                    const QSize &pageSize, int style, bool mark, QGraphicsItem *parent = nullptr,
                    QGraphicsScene *scene = nullptr);
    // Copies the image part, not the grid.
    BackgroundImage(const BackgroundImage &other, QGraphicsItem *parent, QGraphicsScene *scene);
    // Copies the grid part (and the image, without its file and placement).
    BackgroundImage(const BackgroundImage &other, bool drawn);
    ~BackgroundImage() override;

    BackgroundImage &operator=(const BackgroundImage &) = delete;

    void setLineGridInfo(bool kind, const QColor &color, int lineWidth, int spacing, double transparency,
                         const QSize &pageSize, int style, bool mark);
    void setGridLineVariables(int style, int lineWidth, const QColor &color, double transparency);
    void updatePixmap();
    // The picture as an item of this mode, page size and ratio paints it.
    static QPixmap scaledForPage(const QPixmap &picture, int mode, const QSize &pageSize, int ratio);

    virtual void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void paintImage(QPainter *painter);
    void paintLineGrid(QPainter *painter);
    // One grid cell; the caller owns it.
    QPixmap *getTilePixmap();

    int m_id = 0;
    QString m_fileName;
    int m_scaleMode = 0;
    int m_spare = 1;
    double m_transparency = 1.0;
    QSize m_pageSize = QSize(-1, -1);
    bool m_placed = true;
    int m_ratio = 1;
    QImage m_image;
    QPixmap m_pixmap;
    bool m_gridDrawn = false;
    bool m_gridKind = false;
    QColor m_gridColor;
    int m_lineWidth = 1;
    int m_spacing = 1;
    double m_gridTransparency = 1.0;
    int m_gridStyle = 1;
    bool m_gridMark = false;
    double m_zoom = 1.0;

private:
    void attach(QGraphicsScene *scene);
    QPen gridPen(const QColor &color) const;
};

// A page background as a native document stores it, in the values the page
// takes from it: colours already converted, the picture already decoded.
struct StoredBackground
{
    bool resampled = false;
    int imageTransparency = 100;
    int scaleType = 0;
    bool hasColor = false;
    bool hasGrid = false;
    int colorType = 0;
    QColor solidColor;
    QColor colorGradient;
    QColor colorGradient2;
    QColor gridColor;
    int gridType = 0;
    qint16 gridLinesWidth = 0;
    qint8 gridTransparency = 100;
    // Non-zero when the object carries image data.
    quint32 bitmapSize = 0;
    quint32 metafileSize = 0;
    // The decoded picture; null when the bytes did not load.
    QImage image;
};
