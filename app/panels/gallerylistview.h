#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>
#include <QStringList>

#include <functional>
#include <memory>

class GalleryListViewWidget;
class GalleryWindow;
class QDrag;
class QMimeData;
class QStandardItem;
class QStandardItemModel;

// The gallery's categories, in the order of the category bar and of the
// list's caches: untranslated names and header pictures.
struct GalleryCategory
{
    const char *name;
    const char *picture;
};
extern const GalleryCategory galleryCategories[13];
// The category's index in the table by its shown (translated) name; -1 when
// it is none of them.
int galleryCategoryIndex(const QString &shownName);

// The icon grid of one gallery category: reads the category's folder and its
// first-level sub-folders once, keeps every category's items and icon size,
// filters by sub-folder and drags the chosen files out as text paths.
class GalleryListView : public QListView
{
    Q_OBJECT
public:
    GalleryListView(GalleryWindow *window, GalleryListViewWidget *frame, const QString &root);
    ~GalleryListView() override;

    void setCurrentList(const QString &category);
    void restorePreviousList();
    void loadGalleryContents();
    int loadGalleryItems(const QString &subfolder);
    void showSubfolderImages(const QString &entry);
    void updateNavigatorButtons();

    QString currentCategory() const { return m_currentCategory; }
    QStringList currentEntries() const { return m_currentEntries; }
    int itemCount() const { return m_itemCount; }
    QStandardItemModel *itemModel() const { return m_model.get(); }
    // How many times a category was read from disk.
    int folderReads() const { return m_folderReads; }

    // The payload of dragging these rows: their paths joined by ";" as
    // "text/plain".
    QMimeData *dragData(const QModelIndexList &rows) const;
    // The drag picture of these rows (the first one's), null when it has none.
    QPixmap dragPicture(const QModelIndexList &rows) const;
    // Runs a built drag; by default QDrag::exec with the move action. Tests
    // take the drag instead.
    void setDragRunner(std::function<void(QDrag *)> runner) { m_dragRunner = std::move(runner); }

    static bool isFlashFile(const QString &path);

public slots:
    void sliderValueChanged(int value);
    void goPrevious();
    void goNext();
    void scrollbarValueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void doDrag(QMouseEvent *event);
    QString categoryFolder() const;

    GalleryWindow *m_window;
    QString m_root;
    GalleryListViewWidget *m_frame;
    std::unique_ptr<QStandardItemModel> m_model;
    int m_pressX = 0;
    int m_pressY = 0;
    QList<QStandardItem *> m_currentItems;
    QStringList m_currentEntries;
    QString m_currentCategory;
    int m_itemCount = 0;
    QList<QStandardItem *> m_cachedItems[13];
    QStringList m_cachedEntries[13];
    QHash<QString, QImage> m_thumbnails;
    QHash<QString, int> m_iconSizes;
    QImage m_flashPicture;
    int m_folderReads = 0;
    std::function<void(QDrag *)> m_dragRunner;
};
