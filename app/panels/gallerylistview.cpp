/*
 * Shows the pictures and Flash files of one gallery category as thumbnails that can be resized,
 * paged sideways, filtered by subfolder and dragged out. Callers first choose a category with
 * setCurrentList and then call loadGalleryContents, which reads the folder only if no items are
 * cached for it. Items belong to the model while shown and to m_cachedItems while another category
 * is shown, so each has one owner at a time. The file path in an item's Qt::UserRole ties it all
 * together: it finds the thumbnail, decides the filter and is the text that is dragged.
 */
#include "gallerylistview.h"

#include "gallerylistviewwidget.h"
#include "panelwindow.h"
#include "base/imagefile.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>

// A category's position here is also its index in m_cachedItems and m_cachedEntries. The names are
// only marked for translation and are translated at each lookup, under the same "QObject" context
// that QObject::tr uses.
const GalleryCategory galleryCategories[13] = {
    {QT_TRANSLATE_NOOP("QObject", "Art & Design"), ":/Gallery/images/art.png"},
    {QT_TRANSLATE_NOOP("QObject", "Geography"), ":/Gallery/images/geography.png"},
    {QT_TRANSLATE_NOOP("QObject", "Health"), ":/Gallery/images/health.png"},
    {QT_TRANSLATE_NOOP("QObject", "History & Social Studies"), ":/Gallery/images/history.png"},
    {QT_TRANSLATE_NOOP("QObject", "Literature & Language Arts"), ":/Gallery/images/literature.png"},
    {QT_TRANSLATE_NOOP("QObject", "Mathematics"), ":/Gallery/images/math.png"},
    {QT_TRANSLATE_NOOP("QObject", "Music & Theatre"), ":/Gallery/images/music.png"},
    {QT_TRANSLATE_NOOP("QObject", "Recreation & Games"), ":/Gallery/images/sports.png"},
    {QT_TRANSLATE_NOOP("QObject", "Science"), ":/Gallery/images/science.png"},
    {QT_TRANSLATE_NOOP("QObject", "Classroom Tools"), ":/Gallery/images/classroomtools.png"},
    {QT_TRANSLATE_NOOP("QObject", "Templates & Backgrounds"), ":/Gallery/images/backgrounds.png"},
    {QT_TRANSLATE_NOOP("QObject", "Dynamic Content"), ":/Gallery/images/dynamicContent.png"},
    {QT_TRANSLATE_NOOP("QObject", "Tips & Tricks"), ":/Gallery/images/tipstricks.png"},
};

// Compares with the translated name, the form in which categories are passed around here. Returns
// -1 for an unknown name, and callers must then leave the caches alone.
int galleryCategoryIndex(const QString &shownName)
{
    for (int i = 0; i < 13; ++i)
        if (QObject::tr(galleryCategories[i].name) == shownName)
            return i;
    return -1;
}

namespace {

const QStringList kNameFilters = {QStringLiteral("*.swf"), QStringLiteral("*.bmp"),  QStringLiteral("*.png"),
                                  QStringLiteral("*.gif"), QStringLiteral("*.jpeg"), QStringLiteral("*.jpg")};
// Qt::AlignHCenter is 4 and Qt::AlignBottom is 64, together 68.
const int kAlignment = 68; // centred horizontally, at the bottom
const int kThumbnail = 80;

} // namespace

GalleryListView::GalleryListView(GalleryWindow *window, GalleryListViewWidget *frame, const QString &root)
    : QListView(frame), m_window(window), m_root(root), m_frame(frame),
      m_flashPicture(QStringLiteral(":/Gallery/images/flash_icon.png"))
{
    setFlow(QListView::TopToBottom);
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral("QListView {\nfont-size: 12pt; \nfont: Myriad Pro; \n}"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridSize(QSize(100, 110));
    // The icons are drawn at the slider's size, not the style's default.
    setIconSize(QSize(kThumbnail, kThumbnail));
    setResizeMode(QListView::Adjust);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &GalleryListView::scrollbarValueChanged);
}

// The view lets go of the model before the model is destroyed. Shown items are deleted by the
// model and cached ones here; none is deleted twice, because setCurrentList empties a category's
// cache when it takes the items out.
GalleryListView::~GalleryListView()
{
    setModel(nullptr);
    for (auto &items : m_cachedItems)
        qDeleteAll(items);
}

bool GalleryListView::isFlashFile(const QString &path)
{
    return path.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
}

// The shown category name doubles as the folder name below the gallery root.
QString GalleryListView::categoryFolder() const
{
    return m_root + QLatin1Char('/') + m_currentCategory;
}

// Parks the old category and makes the new one current, but does not fill the view;
// loadGalleryContents does that from m_currentItems.
void GalleryListView::setCurrentList(const QString &category)
{
    restorePreviousList();
    // On the first call no category is current, so the slider's value is stored under the first
    // one. If that is also the category being opened, it keeps the slider's present size.
    const QString previous =
        m_currentCategory.isEmpty() ? QObject::tr(galleryCategories[0].name) : m_currentCategory;
    m_iconSizes.insert(m_root + QLatin1Char('/') + previous, m_frame->getSliderValue());
    // Each category remembers its own icon size and starts at 80 when it has none. 80 gives a grid
    // of 100 by 110, the same as the constructor sets.
    const int size = m_iconSizes.value(m_root + QLatin1Char('/') + category, kThumbnail);
    m_frame->setSliderValue(size);
    setGridSize(QSize(size + 20, size + 30));
    setIconSize(QSize(size, size));

    const int index = galleryCategoryIndex(category);
    if (index >= 0) {
        m_currentItems = m_cachedItems[index];
        m_currentEntries = m_cachedEntries[index];
        // The items belong to the model again while their category shows.
        m_cachedItems[index].clear();
    } else {
        m_currentItems.clear();
        m_currentEntries.clear();
    }
    m_currentCategory = category;
}

// Takes the shown items out of the model without deleting them and stores them under the current
// category. It must run while m_currentCategory still names the old one.
void GalleryListView::restorePreviousList()
{
    if (m_currentCategory.isEmpty() || !m_model)
        return;
    const QList<QStandardItem *> items = m_model->takeColumn(0);
    const int index = galleryCategoryIndex(m_currentCategory);
    if (index < 0) {
        // An unknown category has no cache slot, so its items are deleted. m_currentItems still
        // points to them until setCurrentList clears it right afterwards.
        qDeleteAll(items);
        return;
    }
    m_cachedItems[index] = items;
    m_cachedEntries[index] = m_currentEntries;
}

// Fills the model and the combo box for the current category. An empty m_currentItems means
// nothing is cached, so a category without usable files is read again on each call.
void GalleryListView::loadGalleryContents()
{
    m_frame->clearComboBox();
    if (!m_model)
        m_model = std::make_unique<QStandardItemModel>();
    // The items shown belong to the current items; take them out unharmed.
    m_model->takeColumn(0);
    m_model->clear();

    if (m_currentItems.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_folderReads;
        m_itemCount = 0;
        m_currentEntries.clear();
        const QDir folder(categoryFolder());
        // Files lying directly in the category folder count towards the total but get no entry of
        // their own.
        if (!folder.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty())
            m_itemCount += loadGalleryItems(QString());
        const QStringList subfolders = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : subfolders) {
            const int n = loadGalleryItems(name);
            m_currentEntries << name + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
            m_itemCount += n;
        }
        // The total is known only after all subfolders are read, so "All" is put in front last.
        // Three loose files, 5 in Birds and 2 in Maps give "All (10)", "Birds (5)", "Maps (2)".
        m_currentEntries.prepend(QObject::tr("All") + QStringLiteral(" (") + QString::number(m_itemCount)
                                 + QLatin1Char(')'));
        // Override cursors are stacked, so every path out of this branch must restore the one set
        // at its start.
        QApplication::restoreOverrideCursor();
    } else {
        m_itemCount = m_currentItems.size();
    }

    if (!m_currentItems.isEmpty())
        m_model->appendColumn(m_currentItems);
    if (model() != m_model.get())
        setModel(m_model.get());
    // A new listing starts unfiltered, so rows hidden by an earlier subfolder choice must not stay
    // hidden.
    for (int row = 0; row < m_model->rowCount(); ++row)
        setRowHidden(row, false);
    setViewMode(QListView::IconMode);
    // Filling top to bottom with wrapping starts a new column to the right when one is full. The
    // list thus grows sideways, which is why paging uses the horizontal scroll bar.
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    m_frame->loadComboBox(m_currentEntries);
    update();
    show();
    updateNavigatorButtons();
}

// Reads one folder without going deeper; an empty name means the category folder itself. Returns
// the number of items made, not of files found, so the counts in the combo box leave out pictures
// that cannot be read.
int GalleryListView::loadGalleryItems(const QString &subfolder)
{
    QString path = categoryFolder();
    if (!subfolder.isEmpty())
        path += QLatin1Char('/') + subfolder;
    const QFileInfoList files =
        QDir(path).entryInfoList(kNameFilters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    int added = 0;
    for (const QFileInfo &file : files) {
        // Forward slashes are needed because showSubfolderImages searches the path for "/name/".
        const QString filePath = QDir::fromNativeSeparators(file.filePath());
        const bool flash = isFlashFile(filePath);
        QImage image;
        if (!flash)
            readImageFile(filePath, &image);
        // A file that is neither a picture nor a Flash file would be an item
        // without icon or path: leave it out.
        if (image.isNull() && !flash)
            continue;
        auto *item = flash ? new QStandardItem(file.fileName()) : new QStandardItem();
        item->setEditable(false);
        item->setSizeHint(QSize(100, 100));
        if (!image.isNull()) {
            const QImage thumb =
                image.scaled(kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Kept apart from the item so that the slider and the drag picture can use it without
            // reading the file again.
            m_thumbnails.insert(filePath, thumb);
            item->setIcon(QPixmap::fromImage(thumb));
            item->setData(filePath, Qt::UserRole);
            item->setText(file.baseName());
            item->setToolTip(file.baseName());
        } else {
            m_thumbnails.insert(filePath, m_flashPicture);
            item->setIcon(QPixmap::fromImage(m_flashPicture.scaled(
                kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            item->setData(filePath, Qt::UserRole);
        }
        item->setData(kAlignment, Qt::TextAlignmentRole);
        m_currentItems.append(item);
        ++added;
    }
    return added;
}

void GalleryListView::showSubfolderImages(const QString &entry)
{
    // Name and count sit before and inside the last " (", so a folder may
    // have brackets in its own name.
    const int open = entry.lastIndexOf(QStringLiteral(" ("));
    // "Birds (EU) (12)" splits at position 10 into the name "Birds (EU)" and the count 12, which
    // becomes m_itemCount for the navigator buttons.
    const QString name = open >= 0 ? entry.left(open) : entry;
    if (open >= 0) {
        const int close = entry.lastIndexOf(QLatin1Char(')'));
        m_itemCount = entry.mid(open + 2, close - open - 2).toInt();
    }
    if (!m_model)
        return;
    // Only the part below the category folder counts, so a folder of the
    // gallery root's own path matches nothing.
    const QString prefix = categoryFolder() + QLatin1Char('/');
    const QString needle = QLatin1Char('/') + name + QLatin1Char('/');
    const bool all = name == QObject::tr("All");
    for (int row = 0; row < m_model->rowCount(); ++row) {
        bool shown = true;
        if (!all) {
            QString path = m_model->item(row)->data(Qt::UserRole).toString();
            // One character less is cut so that the leading slash stays: "Birds/a.png" below the
            // category becomes "/Birds/a.png" and matches "/Birds/". A loose file becomes "/a.png"
            // and shows only under "All".
            if (path.startsWith(prefix))
                path = path.mid(prefix.length() - 1);
            shown = path.contains(needle);
        }
        setRowHidden(row, !shown);
    }
    updateNavigatorButtons();
}

// Each icon is scaled from the stored thumbnail and not from the last icon, so moving the slider
// back and forth does not add up losses. A value of 120 gives items of 140 by 140 in a grid of 140
// by 150.
void GalleryListView::sliderValueChanged(int value)
{
    if (!m_model)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        const QString path = item->data(Qt::UserRole).toString();
        const auto found = m_thumbnails.constFind(path);
        if (found != m_thumbnails.constEnd())
            item->setIcon(QPixmap::fromImage(
                found->scaled(value, value, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        item->setSizeHint(QSize(value + 20, value + 20));
    }
    setIconSize(QSize(value, value));
    if (m_model->rowCount() > 0)
        setGridSize(QSize(value + 20, value + 30));
}

void GalleryListView::goNext()
{
    QScrollBar *bar = horizontalScrollBar();
    // Moves by one view width and stops at the end: with a width of 500 and a maximum of 700 the
    // steps are 0, 500, 700.
    bar->setValue(qMin(bar->value() + width(), bar->maximum()));
}

void GalleryListView::goPrevious()
{
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(qMax(bar->value() - width(), 0));
}

// Sets the buttons for the left end, the middle and the right end, in that order. Since goNext and
// goPrevious move the same bar, their clicks lead here too.
void GalleryListView::scrollbarValueChanged(int value)
{
    const int maximum = horizontalScrollBar()->maximum();
    if (value == 0) {
        m_frame->showPreviousButton(false);
        m_frame->showNextButton(true);
    } else if (value > 0 && value < maximum) {
        m_frame->showPreviousButton(true);
        m_frame->showNextButton(true);
    } else if (value == maximum && value > 0) {
        m_frame->showPreviousButton(true);
        m_frame->showNextButton(false);
    }
}

// Estimates 100 pixels per item: at a width of 500, four items give 400 and hide Next, while five
// give 500 and show it as long as the bar is not at its end. The Previous button is left to
// scrollbarValueChanged.
void GalleryListView::updateNavigatorButtons()
{
    const QScrollBar *bar = horizontalScrollBar();
    m_frame->showNextButton(100 * m_itemCount >= width() && bar->value() < bar->maximum());
}

void GalleryListView::resizeEvent(QResizeEvent *event)
{
    // The layout comes first because the button check reads the scroll bar's position and maximum.
    doItemsLayout();
    updateNavigatorButtons();
    QListView::resizeEvent(event);
}

// --- dragging out --------------------------------------------------------------------

void GalleryListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressX = event->pos().x();
        m_pressY = event->pos().y();
    }
    QListView::mousePressEvent(event);
}

void GalleryListView::mouseMoveEvent(QMouseEvent *event)
{
    // A small shake is not a drag: from a press at (10,10), moving to (12,11) gives 3 and does
    // nothing, while (12,12) gives 4 and starts one.
    if ((event->pos() - QPoint(m_pressX, m_pressY)).manhattanLength() > 3)
        doDrag(event);
    QListView::mouseMoveEvent(event);
}

// Joins the paths with semicolons; CornerFlip splits at the same character and takes a drop of one
// path only. The caller becomes the owner of the returned data.
QMimeData *GalleryListView::dragData(const QModelIndexList &rows) const
{
    QStringList paths;
    for (const QModelIndex &index : rows)
        paths << index.data(Qt::UserRole).toString();
    auto *data = new QMimeData;
    data->setText(paths.join(QLatin1Char(';')));
    return data;
}

// Shows the first dragged row only, even when several are dragged. A null pixmap means the drag
// goes on without a picture.
QPixmap GalleryListView::dragPicture(const QModelIndexList &rows) const
{
    if (rows.isEmpty())
        return QPixmap();
    const QString path = rows.first().data(Qt::UserRole).toString();
    if (isFlashFile(path))
        return QPixmap::fromImage(m_flashPicture);
    // The listing made the thumbnail already.
    const QImage thumb = m_thumbnails.value(path);
    if (!thumb.isNull())
        return QPixmap::fromImage(thumb);
    QImage picture;
    if (!readImageFile(path, &picture))
        return QPixmap();
    return QPixmap::fromImage(
        picture.scaled(kThumbnail, kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void GalleryListView::doDrag(QMouseEvent *)
{
    QModelIndexList rows;
    for (const QModelIndex &index :
         selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList())
        if (!isRowHidden(index.row()))
            rows << index;
    if (rows.isEmpty())
        return;
    // Cleared before the drag starts; CornerFlip sets it to true when a drop lands there.
    if (m_window)
        m_window->setImageDropped(false);
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData(rows));
    const QPixmap picture = dragPicture(rows);
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        // Holds the picture by its middle.
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    // When a runner is set it receives the finished drag in place of exec(), which would block
    // here until the drag ends.
    if (m_dragRunner)
        m_dragRunner(drag);
    else
        drag->exec(Qt::MoveAction);
    drag->deleteLater();
}

void GalleryListView::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void GalleryListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    const bool uris = data->hasFormat(QStringLiteral("text/uri-list"));
    QWidget *source = qobject_cast<QWidget *>(event->source());
    if (uris && source && isAncestorOf(source)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (uris || data->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void GalleryListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QListView::dragLeaveEvent(event);
}

// Drags may pass over the list, but a drop changes nothing: its contents come only from the
// gallery folders.
void GalleryListView::dropEvent(QDropEvent *event)
{
    event->ignore();
}
