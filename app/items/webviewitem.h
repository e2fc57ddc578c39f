#pragma once
#include "shapebaseitem.h"

#include <QByteArray>
#include <QGraphicsWebView>
#include <QPointF>
#include <QString>

#include <memory>

class VLObjectHandle;

// The page item that embeds a Shockwave movie, a Flash video or a web page.
// It keeps the movie's bytes for the native document and writes movies that
// came from a document into a private temporary folder to show them. No
// plug-in runs here: plug-ins and scripts stay off.
class WebViewItem : public QGraphicsWebView, public ShapeBaseItem
{
    Q_OBJECT
    Q_INTERFACES(ShapeBaseItem)
public:
    enum { Type = ItemType::Web };

    WebViewItem();
    ~WebViewItem() override;

    int type() const override { return Type; }

    void setFlashFileName(const QString &name);
    void loadData(const QString &name);
    void setContentData();
    void setMoviedata(char *data, int length);
    bool createFlashMoviedata(const QString &name);
    bool createFlash();
    bool copyTempFlash(const QString &source);
    void updateSize(QRectF rect);
    // The size a document states for the item, in any range a damaged file
    // may hold: a size not larger than the border or larger than a page
    // side may be gives the size of a new item.
    void setStoredSize(qint64 width, qint64 height);
    void resizeFlash(double dx, double dy, int corner);
    void resizeElement(QString tag);
    void setCenterPoint();

    void showHandles(bool on) override;
    void moveItem(PageScene *page, QPointF offset) override;
    void finalizeResize() override;

    // The page last built by setContentData and the folder it refers to.
    QString contentHtml() const { return m_contentHtml; }
    QUrl contentBaseUrl() const { return m_contentBaseUrl; }
    VLObjectHandle *handle() const { return m_handle.get(); }
    // The folder into which movies are written; private to this process.
    static QString tempFolder();

    int m_handleMode = ShapeMode::Flash;
    QString m_fileName;
    QString m_playerPath;
    int m_movieLength = 0;
    QByteArray m_movieData;
    int m_kind = 0;
    bool m_handleShown = false;
    int m_width = 500;
    int m_height = 500;
    QString m_tempFilePath;
    int m_border = 20;
    QPointF m_pressPos;

signals:
    void selectedChange(QGraphicsItem *item);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QString uniqueTempPath(const QString &name) const;

    std::unique_ptr<VLObjectHandle> m_handle;
    QString m_contentHtml;
    QUrl m_contentBaseUrl;
};
