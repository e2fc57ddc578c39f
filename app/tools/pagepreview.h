#pragma once
#include <QColor>
#include <QDateTime>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>

class BackgroundImage;
class BackgroundSetting;
class QGraphicsScene;

// The reduced picture of a page background inside the background dialog:
// the colour or gradient as the scene's brush and one page-background item
// (image and grid lines together) rebuilt from scratch at every change.
class PagePreviewer : public QGraphicsView
{
    Q_OBJECT
public:
    PagePreviewer(QGraphicsView *area, QWidget *dialog);
    ~PagePreviewer() override;

    static constexpr int kWidth = 241;
    static constexpr int kHeight = 151;

    QSize sizeHint() const override { return QSize(1, 1); }

    void setGridLineStyle(int style);
    void setGridLineWidth(int index);
    void setGridLineTranspValue(int value);
    void setImageTranspValue(int value);
    void setBackgroundGridLinesValues(int style, int widthIndex, const QColor &color, double value);
    void setBackgroundGridLines(bool on);
    void setBackgroundImageValues(const QString &path, int mode, int value);
    void setBackgroundImage();
    void addExistImage(const QImage &image);
    void removeCurrentImage();
    void setBackgroundSolidColor(const QColor &color);
    void setBackgroundGradientColor(const QColor &top, const QColor &bottom);
    void updatePreview();
    void updateImageChange();
    void updateLineGridChange();
    void reset();

    // The view that shows the scene over the dialog's preview area.
    QGraphicsView *previewView() const { return m_view; }
    QGraphicsScene *scene() const { return m_Scene; }
    BackgroundImage *item() const { return m_ImageItem.get(); }

    int m_gridSpacing = 8;
    QImage m_image;
    bool m_gridOn = false;
    bool m_imageOn = false;
    int m_gridStyle = 0;
    int m_gridLineWidth = 1;
    QColor m_gridColor = QColor(0, 255, 0);
    double m_gridTransparency = 1.0;
    QString m_imagePath;
    int m_scaleMode = 1;
    double m_imageTransparency = 1.0;

public slots:
    void removeBackgroundImage(bool clearPath);
    void removeBackgroundImage() { removeBackgroundImage(true); }

    // Decodes a chosen picture file (checked, once) for the preview to
    // rebuild from; false when it is refused.
    bool decodeImageFile(const QString &path);

private:
    // The picture of the file at the image path, decoded once: every control
    // change rebuilds the preview, and a large photo takes long to decode
    // and to scale. Read again when the file changes on disk.
    const QPixmap &decodedImageFile(const QString &path);
    // The decoded picture brought to the preview's size for a scale mode.
    QPixmap preparedImageFile(int mode, const QSize &size, int ratio);
    struct DecodedFile
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        QPixmap pixmap;
        // The last scaled copy and what it was scaled for.
        QPixmap prepared;
        int preparedMode = -1;
        QSize preparedSize;
        int preparedRatio = 0;
    };
    DecodedFile m_decoded;

    QGraphicsView *m_view = nullptr;
    QGraphicsScene *m_Scene = nullptr;
    BackgroundSetting *m_Parent = nullptr;
    // Shown in the scene while it exists; removed from it before it goes.
    std::unique_ptr<BackgroundImage> m_ImageItem;
};
