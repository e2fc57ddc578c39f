/*
 * Shows a Flash movie, a Flash video or a web page as a page item that can be selected, dragged
 * and resized. The suffix of the name sets m_kind, by which loadData either wraps an embed element
 * in a small HTML page or loads the name as a URL. Movie bytes enter through setMoviedata or
 * createFlashMoviedata, and createFlash writes them to a temporary file, so name and bytes have to
 * be set first. m_width and m_height hold the outer size, and the embed element gets m_border
 * less. The selection handle is made at the first selection and then kept; the mouse handlers
 * switch it on and off.
 */
#include "webviewitem.h"

#include "vlobjecthandle.h"

#include "base/constants.h"
#include "base/helpers.h"
#include "scene/pagescene.h"
#include "shared/outsidefile.h"
#include "scene/undocommands.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include <cmath>
#include <memory>

namespace {

// A value put into an attribute of the embedding page: quotes of either
// kind and markup characters become entities.
QString htmlValue(const QString &value)
{
    // toHtmlEscaped leaves the single quote alone, yet the attributes built in setContentData are
    // delimited by single quotes. The quote has to be replaced second: done first, the ampersand
    // of its entity would itself be escaped.
    QString escaped = value.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return escaped;
}

QString wmode()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return QStringLiteral("transparent");
#else
    return QStringLiteral("opaque");
#endif
}

} // namespace

WebViewItem::WebViewItem() : QGraphicsWebView(nullptr), ShapeBaseItem(ShapeMode::Flash)
{
    m_playerPath = QCoreApplication::applicationDirPath() + QStringLiteral("/OrvixFLVplayer.swf");
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Pages run their scripts; plug-ins stay off, since no player for
    // Flash exists on this platform.
    QWebSettings *s = settings();
    s->setAttribute(QWebSettings::PluginsEnabled, false);
    s->setAttribute(QWebSettings::JavascriptEnabled, true);
    s->setAttribute(QWebSettings::JavaEnabled, false);
}

WebViewItem::~WebViewItem()
{
    // The handle keeps a raw pointer to this item, so it is freed here while the item is still
    // whole.
    PageScene::countItemDestroyed(this, PageScene::Counted::Web);
    m_handle.reset();
    m_movieData.clear();
    m_fileName.clear();
}

void WebViewItem::setFlashFileName(const QString &name)
{
    m_fileName = name;
    // Case does not matter: "Clip.SWF" gives 1 and "clip.flv" gives 2. Any other name, the empty
    // one included, gives 3 and is treated as a web address by loadData.
    if (name.endsWith(tr(".swf"), Qt::CaseInsensitive))
        m_kind = 1;
    else if (name.endsWith(tr(".flv"), Qt::CaseInsensitive))
        m_kind = 2;
    else
        m_kind = 3;
}

void WebViewItem::loadData(const QString &name)
{
    setFlashFileName(name);
    if (m_kind == 1 || m_kind == 2) {
        resize(m_width, m_height);
        setContentData();
    } else {
        // fromUserInput also takes an address typed without its scheme.
        load(QUrl::fromUserInput(name));
    }
}

void WebViewItem::setContentData()
{
    // The embed element is smaller than the item by m_border in each direction: 500 by 500 with a
    // border of 20 gives 480 by 480. resizeElement uses the same difference, so both have to
    // change together.
    const int w = m_width - m_border;
    const int h = m_height - m_border;
    const QString folder = QFileInfo(m_fileName).absolutePath() + QLatin1Char('/');
    QString bare = m_fileName;
    // The movie is named relative to the base URL: "/a/b/clip.swf" with the folder "/a/b/" leaves
    // "clip.swf".
    bare.remove(folder);
    if (m_kind == 1) {
        m_contentBaseUrl = QUrl::fromLocalFile(folder);
        // All values go into one arg call, which fills the places in a single pass. With chained
        // calls, a file name containing "%2" would be taken for a place to fill.
        m_contentHtml =
            QStringLiteral("<html><body><embed src='%1' wmode='%2' width=%3 height=%4></embed></body></html>")
                .arg(htmlValue(bare), wmode(), QString::number(w), QString::number(h));
    } else if (m_kind == 2) {
        // Here the embedded object is the player, so the base is the player's folder, and the
        // video reaches it by its full name in flashvars.
        m_contentBaseUrl = QUrl::fromLocalFile(QFileInfo(m_playerPath).absolutePath() + QLatin1Char('/'));
        m_contentHtml =
            QStringLiteral("<html><body><embed src='%1' flashvars='file=%2&autoplay=false' wmode='%3' "
                           "width=%4 height=%5></embed></body></html>")
                .arg(htmlValue(m_playerPath), htmlValue(m_fileName), wmode(), QString::number(w),
                     QString::number(h));
    } else {
        // For other kinds the last built page and base URL stay as they were and nothing is
        // loaded.
        return;
    }
    setHtml(m_contentHtml, m_contentBaseUrl);
}

void WebViewItem::setMoviedata(char *data, int length)
{
    if (length < 1 || !data)
        return;
    // The bytes are copied, so the caller keeps its buffer. Three bytes make an array of four with
    // the closing zero; m_movieLength is not touched here.
    m_movieData = QByteArray(data, length);
    // The bytes are followed by one zero byte, as the document writer expects.
    m_movieData.append('\0');
}

// Name and kind change even when the file cannot be opened; the bytes are then empty and the
// length 0. After a successful read the length equals the array size, with no zero byte appended.
bool WebViewItem::createFlashMoviedata(const QString &name)
{
    setFlashFileName(name);
    m_movieData.clear();
    m_movieLength = 0;
    QFile file(name);
    if (!openOutsideFile(file)) {
        qDebug() << "Cannot open current flash file to create moviedata.";
        return false;
    }
    m_movieData = file.readAll();
    m_movieLength = m_movieData.size();
    return true;
}

QString WebViewItem::tempFolder()
{
    // One private folder (mode 0700) per process, removed when it ends.
    static std::unique_ptr<QTemporaryDir> folder;
    // Made again when something removed it (a temporary-folder cleaner).
    if (!folder || !folder->isValid() || !QFileInfo(folder->path()).isDir())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vellumo-flash-XXXXXX"));
    // Failure is reported as an empty path, which uniqueTempPath passes on, so nothing is written
    // outside the private folder.
    if (!folder->isValid()) {
        qDebug() << "Cannot create temp directory for flash file, action failed.";
        return QString();
    }
    return folder->path();
}

QString WebViewItem::uniqueTempPath(const QString &name) const
{
    const QString folder = tempFolder();
    if (folder.isEmpty())
        return QString();
    // A unique name that keeps the movie's own name and suffix, so two
    // movies of one name never overwrite each other.
    QTemporaryFile file(folder + QStringLiteral("/XXXXXX-") + QFileInfo(name).fileName());
    // The file must outlive this object: it stays on disk, empty, and so reserves its name until
    // the caller reopens and fills it. "clip.swf" becomes six random characters, a hyphen and
    // "clip.swf".
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

bool WebViewItem::createFlash()
{
    if (m_kind == 1 && m_fileName.isEmpty()) {
        qDebug() << "Invalid data. Cannot generate a Shockwave Flash item.";
        return false;
    }
    if (m_kind == 2 && (m_fileName.isEmpty() || m_movieLength == 0 || m_movieData.isEmpty())) {
        qDebug() << "Invalid data. Cannot generate a Flash Movie item.";
        return false;
    }
    const QString target = uniqueTempPath(m_fileName);
    if (target.isEmpty())
        return false;
    m_tempFilePath = target;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Cannot create flash file:" << target;
        return false;
    }
    // The smaller of the two sizes counts. With three movie bytes, the added zero and a length of
    // 3, only the movie is written, and a length beyond the array cannot read past its end.
    file.write(m_movieData.constData(), qMin(m_movieLength, m_movieData.size()));
    return true;
}

bool WebViewItem::copyTempFlash(const QString &source)
{
    if (source.isEmpty())
        return false;
    // Cleared first, so that a failed copy leaves an empty path and not that of an earlier movie.
    m_tempFilePath.clear();
    QFile in(source);
    if (!openOutsideFile(in)) {
        qDebug() << "Cannot open the source flash file, copy failed.";
        return false;
    }
    const QString target = uniqueTempPath(source);
    QFile out(target);
    // The empty target is tested before the open, so no file without a name is opened.
    if (target.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Cannot open the temp flash file, copy failed.";
        return false;
    }
    out.write(in.readAll());
    m_tempFilePath = target;
    return true;
}

// Sets the item to a given rectangle and brings the embed elements and the handle along at once.
// The stored sides lose their fraction: a width of 300.7 is kept as 300.
void WebViewItem::updateSize(QRectF rect)
{
    m_rect = rect;
    setGeometry(rect);
    m_width = int(rect.width());
    m_height = int(rect.height());
    resizeElement(QStringLiteral("embed"));
    if (m_handle)
        m_handle->updateSize(false);
}

void WebViewItem::setStoredSize(qint64 width, qint64 height)
{
    // The test runs in 64 bits before the narrowing to int, where 4294967796 would wrap to a
    // harmless looking 500. With a border of 20, a side of 20 is refused and 21 passes. One bad
    // side resets both: 800 by 10 becomes 500 by 500.
    const bool sound =
        width > m_border && height > m_border && width <= largestPageSide && height <= largestPageSide;
    m_width = sound ? int(width) : 500;
    m_height = sound ? int(height) : 500;
}

// Moves the two edges that meet at the dragged corner and leaves the opposite corner in place. For
// a 200 by 100 item at (100, 100), corner 0 dragged by (10, 5) gives 190 by 95 at (110, 105), with
// m_width 10 and m_height 5 less. The embed elements keep their old size until finalizeResize. An
// unknown corner changes nothing.
void WebViewItem::resizeFlash(double dx, double dy, int corner)
{
    const QRectF g = geometry();
    double x1 = g.x(), y1 = g.y();
    double x2 = x1 + g.width(), y2 = y1 + g.height();
    const double d = std::hypot(x2 - x1, y2 - y1);
    const double e = d - 30 + 0.5;
    const bool small = d <= 30;
    switch (corner) {
    case 0:
        m_width -= int(dx);
        m_height -= int(dy);
        x1 += dx - (small ? e : 0);
        y1 += dy - (small ? e : 0);
        break;
    case 1:
        m_width += int(dx);
        m_height -= int(dy);
        y1 += dy - (small ? e : 0);
        x2 += dx + (small ? e : 0);
        break;
    case 2:
        m_width += int(dx);
        m_height += int(dy);
        x2 += dx + (small ? e : 0);
        y2 += dy + (small ? e : 0);
        break;
    case 3:
        m_width -= int(dx);
        m_height += int(dy);
        x1 += dx - (small ? e : 0);
        y2 += dy + (small ? e : 0);
        break;
    default:
        break;
    }
    m_rect = QRectF(x1, y1, x2 - x1, y2 - y1);
    setGeometry(m_rect);
}

void WebViewItem::resizeElement(QString tag)
{
    QWebFrame *frame = page() ? page()->mainFrame() : nullptr;
    if (!frame)
        return;
    const QWebElementCollection elements = frame->findAllElements(tag);
    // A QWebElement refers to the element in the page, so setting attributes on the loop's copy
    // changes the page itself. For kind 3 this reaches matching elements of the loaded web page
    // too.
    for (QWebElement element : elements) {
        element.setAttribute(QStringLiteral("width"), QString::number(m_width - m_border));
        element.setAttribute(QStringLiteral("height"), QString::number(m_height - m_border));
    }
}

void WebViewItem::finalizeResize()
{
    resizeElement(QStringLiteral("embed"));
}

void WebViewItem::setCenterPoint()
{
    // The origin is a fixed point in item coordinates and does not follow a change of size, so
    // this has to be called again after one.
    setTransformOriginPoint(boundingRect().center());
}

void WebViewItem::showHandles(bool on)
{
    // The handle exists only after a first selection; until then there is nothing to show.
    if (!m_handle)
        return;
    m_handle->enableItems(on);
    if (on)
        m_handle->updateSize(false);
}

void WebViewItem::moveItem(PageScene *page, QPointF offset)
{
    if (!page)
        return;
    // The item already stands at its new place when this is called, so the old one is computed
    // back: position (130, 80) with offset (30, 10) gives (100, 70).
    QPointF old = pos() - offset;
    page->addToUndoStack(new MoveCommand(this, old, rotation()));
}

QVariant WebViewItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    PageScene::countItemChange(this, PageScene::Counted::Web, change);
    if (change == ItemSceneHasChanged || change == ItemZValueHasChanged || change == ItemParentHasChanged)
        PageScene::noteItemChange(this, change);
    if (change == ItemSelectedHasChanged) {
        emit selectedChange(this);
        if (value.toBool()) {
            if (!m_handle)
                m_handle = std::make_unique<VLObjectHandle>(this, ShapeMode::Mode(m_handleMode));
            // The handle may have been made, or taken off, while the item was on no page, so it is
            // put on the page here if it is on none.
            if (scene() && m_page && !m_handle->scene())
                m_handle->setScene(m_page);
            m_handle->updateSize(true);
        } else {
            // Undoes what a click did in mouseReleaseEvent: the next selection starts with a
            // movable item again.
            m_handleShown = false;
            setFlag(QGraphicsItem::ItemIsMovable, true);
        }
    } else if (change == ItemSceneChange) {
        // This change is announced before the item moves to the new scene; the value is null when
        // it leaves its scene.
        auto *page = qobject_cast<PageScene *>(value.value<QGraphicsScene *>());
        if (page) {
            m_page = page;
            if (m_handle)
                m_handle->setScene(page);
        } else if (m_handle && m_handle->scene()) {
            // The handle of a web item is a top-level item of the page, not a child, so it does
            // not leave together with its item.
            takeFromScene(m_handle.get());
        }
    }
    return QGraphicsWebView::itemChange(change, value);
}

void WebViewItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The scene position gives the offset of a move, the screen position the drag test in the
    // release.
    m_pressPos = event->scenePos();
    m_pressPoint = event->screenPos();
    // QGraphicsItem's handler does the selecting; the web view's handler passes the press to the
    // page.
    QGraphicsItem::mousePressEvent(event);
    QGraphicsWebView::mousePressEvent(event);
}

void WebViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_handle)
        m_handle->enableItems(false);
    QGraphicsWebView::mouseMoveEvent(event);
}

void WebViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // mouseMoveEvent switched the markers off; they return only if an earlier click had shown
        // them.
        if (m_handleShown && m_handle) {
            m_handle->enableItems(true);
            m_handle->updateSize(false);
        }
        // A release that fails the drag test counts as a click: it shows the frame and locks the
        // item in place until it is deselected. Otherwise a move is recorded, but only in pointer
        // mode and with at most one item selected.
        if (!checkDragTol(event->screenPos())) {
            if (m_handle) {
                m_handle->updateSize(true);
                m_handleShown = true;
                setFlag(QGraphicsItem::ItemIsMovable, false);
            }
        } else if (m_page && m_page->getMode() == ShapeMode::Pointer && m_page->selectedItems().size() <= 1) {
            moveItem(m_page, event->scenePos() - m_pressPos);
        }
    }
    QGraphicsWebView::mouseReleaseEvent(event);
}

void WebViewItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsWebView::mouseDoubleClickEvent(event);
}
