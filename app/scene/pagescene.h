#pragma once
#include "base/shapemode.h"
#include "scene/pagewindow.h"
#include "scene/strokeindex.h"
#include "scene/vlrubberband.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QGraphicsScene>
#include <QList>
#include <QPen>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QUndoStack>

#include <deque>
#include <limits>
#include <memory>

class QImage;
class QMenu;
class QPixmap;
class QTextBlockFormat;
class QTextCharFormat;
class QTextList;
class QTimer;
class QUndoCommand;
class BackgroundImage;
class OVLObject;
class PGThumbnailItem;
class ScissorEraser;
struct StoredBackground;
class XMLStreamWriter;
class SelectionGroup;
class ShapeItem;
class ShapePenItem;
class ShapeTextItem;
class StrokeAutoGrouper;
class StrokeContainers;

// One page of the open document: its items, the tool settings with which new
// items are made, its own undo stack, its group list and the state of the
// pointer gesture in progress.
class PageScene : public QGraphicsScene
{
    Q_OBJECT
public:
    PageScene(QMenu *itemMenu, int pageId, ShapeMode::Mode mode, QObject *window);
    // A copy of a page's settings and background, without items; the next
    // page id. setDuplicateItems then copies the items.
    PageScene(const PageScene &other);
    ~PageScene() override;
    PageScene &operator=(const PageScene &) = delete;

    // The window that shows the page; null for a page without one.
    PageWindow *vellumo() const;
    ShapeMode::Mode getMode() const { return m_mode; }
    QMenu *itemMenu() const { return m_itemMenu; }
    QUndoStack *undoStack() { return &m_undoStack; }
    // The page number: the page's 1-based place in the document, kept by
    // the page sidebar.
    int pageId() const { return m_pageId; }
    void setPageId(int number) { m_pageId = number; }
    // The page's sidebar entry; only the sidebar sets it.
    PGThumbnailItem *thumbnailItem() const { return m_thumbnailItem; }
    void setThumbnailItem(PGThumbnailItem *item) { m_thumbnailItem = item; }
    QString pageIdText() const { return m_pageIdText; }
    void setPageIdText(const QString &text) { m_pageIdText = text; }

    // Options read from the main window.
    bool isSmoothDrawingOptionChosen() const;
    bool isAutogroupOptionChosen() const;
    int getSmartStrokeGroupTimeout() const;
    double getSmartStrokeGroupDistance() const;
    bool isDataLoggingOptionChosen() const;
    int getBoardWidth() const;
    QRect getParentRect() const;
    int getEraserPenSizeIndex() const;

    // Kind tests, z order, lookup.
    static bool isItem(QGraphicsItem *item);
    bool isItemType(int type) const;
    bool isPageEmpty(bool checkBackground) const;
    // The highest z any item has had on the page: kept up as items arrive
    // and change z, so that a new item finds "on top" without a walk over
    // the page. Removing an item may leave it high, which keeps "on top".
    double getMaxZValue() const { return m_maxZValue; }
    void noteZValue(double z)
    {
        if (z > m_maxZValue) {
            m_maxZValue = z;
            m_notesAtMaxZ = 1;
        } else if (z == m_maxZValue) {
            ++m_notesAtMaxZ;
        }
    }
    // Whether item has the highest z noted on the page and no other item
    // was noted at it (false also where one that was has left since).
    bool isAloneOnTop(const QGraphicsItem *item) const
    {
        return item->zValue() == m_maxZValue && m_notesAtMaxZ == 1;
    }
    // Called by the page's kinds of item when they join a page, change z or
    // change parent (change: the QGraphicsItem::GraphicsItemChange).
    static void noteItemChange(QGraphicsItem *item, int change);
    double getMinZValue() const;

    // A count of the page's items of the kinds its views can paint around
    // a stroke they follow (strokes, shapes, text boxes, groups, handles and
    // markers) and of its web items, kept as those items join and leave it,
    // and the highest z an item standing aside at the top level (not
    // content, such as the handle of a text box) has had on it: a view
    // learns what the page holds without a walk over it.
    int knownItemCount() const { return m_knownItems; }
    int webItemCount() const { return m_webItems; }
    // Of the known items, the selection handles and their markers, and how
    // many of those show: hidden (an item deselected keeps its handle),
    // they paint nothing.
    int handlePartCount() const { return m_handleParts; }
    int shownHandlePartCount() const { return m_shownHandles.size(); }
    // Items of no kind counted (or not yet counted: an item made as the
    // child of one on the page joins it unseen until recountItems).
    int otherItemCount() const;
    double topAsideZ() const { return m_topAsideZ; }
    void recountItems();
    // Called by the counted kinds of item from itemChange and their
    // destructors, and by the constructors of those that may be made on the
    // page. Aside: a kind whose z is noted where it stands at the top level
    // (VLObjectHandle).
    enum class Counted { Plain, Aside, Web };
    static void countItemChange(QGraphicsItem *item, Counted kind, QGraphicsItem::GraphicsItemChange change);
    static void countItemMadeOnPage(QGraphicsItem *item, Counted kind);
    static void countItemDestroyed(QGraphicsItem *item, Counted kind);
    double getZValue() const;
    SelectionGroup *findGroupItem(int groupId);

    void removeShapes();
    void removeGroups();
    void clearScene();

    // Pointer input.
    void addPenItem(QPointF point);
    ShapeItem *addLineItem(ShapeMode::Mode mode, QPointF point);
    ShapeItem *addRectItem(ShapeMode::Mode mode, QPointF point);
    void mouseReleaseUpdates(QGraphicsSceneMouseEvent *event);
    void checkShapeItem();
    void checkSelection();
    void checkWebConnection();
    void checkLogging();
    void checkRecording();
    void showSelectedItemHandles(bool show);
    void checkSelectedItemHandles(QGraphicsSceneMouseEvent *event);
    void moveSelection(QPointF releasePos);
    bool isGroupItemSelected() const;
    void selectRubberbandItems(QGraphicsSceneMouseEvent *event);
    void showGroupMenu(QPoint screenPos);

    // Group list.
    QGraphicsItem *createGroupItem();
    void addGroupItem(int groupId, int, QString);
    void addGroupItem(SelectionGroup *group);
    void removeGroupItem(SelectionGroup *group);
    const QList<SelectionGroup *> &groupList() const { return m_groupList; }

    void addShapeItem(QGraphicsItem *item);

    // Native documents: the page's items as native objects in z order, and
    // native objects back into items (defined with the storage code).
    QList<OVLObject *> updateOVLObjects();
    static bool zValueLessThan(QGraphicsItem *a, QGraphicsItem *b);
    // Stacking order: z, then of equal z the one that came to the top level
    // first. (A page without an index lists its items partly in memory
    // order, whatever order is asked for.)
    static bool stacksBelow(const QGraphicsItem *a, const QGraphicsItem *b);
    void drawOVLStrokeItem(OVLObject *object);
    void drawOVLShapeItem(OVLObject *object);
    void drawOVLTextItem(OVLObject *object);
    void drawOVLImageItem(OVLObject *object);
    void drawOVLFlashItem(OVLObject *object);
    void drawNormalImageItem(OVLObject *object);
    void addAdjustedImageItem(QPixmap *pixmap, OVLObject *object, double scale);
    QImage *getOVLImage(OVLObject *object);
    // The rendering of a document's master page, for a page without a
    // background of its own.
    void applyMasterBackground(const QPixmap &master);

    // Insertion of images and Flash items, page copies.
    QPointF calcItemPos(QSize size) const;
    bool checkImageSize(QPixmap *pixmap, double &scale) const;
    void addImage(QString &path);
    void addImage(QString &path, QPointF position);
    // A picture already decoded (through readImageFile) from path.
    void addImage(QString path, const QImage &decoded, QPointF position);
    void addImageItem(QPixmap *pixmap, QPointF position, QString path, double scale);
    ShapeItem *addImageItem(QPixmap *pixmap);
    void addFlashItem(QString path, QPointF *position);
    PageScene *getClone(const PageScene &other) const;
    void setDuplicateItems(const QList<QGraphicsItem *> &items);

    // Page XML: the page element, with the flag also its items.
    void write(XMLStreamWriter &xml, bool withItems);

    // Background state; the main window writes colours and flags directly.
    bool m_solidBackground = false;
    bool m_hasGrid = false;
    bool m_backdrop = false;
    bool m_resampled = false;
    QColor m_solidColor;
    QColor m_gradientTopColor;
    QColor m_gradientBottomColor;
    int m_GridLinesStyle = 0;
    int m_gridLineWidth = 0;
    QColor m_gridColor = Qt::gray;
    int m_gridTransparency = 100;
    QString m_backgroundImagePath;
    int m_imageScaleMode = 0;
    int m_imageTransparency = 100;
    bool hasBackgroundColor() const { return m_hasBackgroundColor; }
    void setHasBackgroundColor(bool on) { m_hasBackgroundColor = on; }
    // Background options were chosen for this page; set by the window only.
    bool backgroundOptionsSet() const { return m_backgroundOptionsSet; }
    void setBackgroundOptionsSet(bool on) { m_backgroundOptionsSet = on; }
    BackgroundImage *backgroundItem() const { return m_BGImageItem.get(); }

    void setBackgroundImageItem(QImage *image, int mode, int spare, double transparency);
    void setBackgroundImageItem(const QString &path, int mode, int spare, double transparency);
    void setBackgroundGridLinesItem(bool kind, const QColor &color, int lineWidth, int spacing,
                                    double transparency, const QSize &reference, int style);
    void setBackgroundImageVariables(const QString &path, int mode, int transparency);
    void setBackgroundGridLinesVariables(int style, int lineWidth, const QColor &color, int transparency);
    int getBackgroundGridLineStyle() const;
    int getBackgroundGridLineLineWidth() const;
    QColor getBackgroundGridLineColor() const;
    qreal getBackgroundGridLineTransp() const;
    qreal getBackgroundImageTransp() const;
    QPixmap &backgroundPixmap();
    void removeBackgroundImageItem();
    void addBackground(QPixmap &pixmap);
    void resetBackgroundSettings();
    void copyPageBackgroundImage(const PageScene &source);
    BackgroundImage *cloneBackgroundImage(const BackgroundImage &item);
    // A background as stored in a native document; null is refused with a
    // diagnostic line.
    void drawBackgroundImageItem(const StoredBackground *stored);
    QGraphicsItem *findShapeItem(const QString &remoteId) const;

    // Text editing on the page.
    ShapeTextItem *addTextItem(QPointF point);
    ShapeTextItem *addTextItem() { return addTextItem(QPointF(0, 0)); }
    ShapeTextItem *getSelectedTextItem() const;
    ShapeTextItem *textItemBeingEdited() const { return m_textItem; }
    bool textFlag() const { return m_textFlag; }

    // Applying the eraser's cuts of one gesture as one undo step.
    bool updateAfterErase();
    // True while an eraser segment takes its cut strokes off the page: a
    // view asked to paint then may show what it showed before, as the
    // pieces replacing the strokes are painted in the same turn.
    bool applyingErase() const { return m_applyingErase; }
    void notifyEraseDone();
    ScissorEraser *eraser() const { return m_eraser.get(); }

    // Where the page's strokes lie (kept by the strokes themselves).
    StrokeIndex &strokeIndex() { return m_strokeIndex; }
    // For a view that painted the page's items itself: what a paint of
    // items by QGraphicsView also does to the page (a request to repaint the
    // whole page counts as served, so that later changes are reported
    // again). viewport is the view's; painter is active on what it paints.
    void itemsPaintedBy(QPainter *painter, QWidget *viewport);

    // Tool settings as they stand.
    QPen penToolPen() const { return m_penToolPen; }
    QPen highlighterPen() const { return m_highlighterPen; }
    QPen shapePen() const { return m_shapePen; }
    QBrush noFillBrush() const { return m_noFillBrush; }
    QBrush solidBrush() const { return m_solidBrush; }
    QBrush shadedBrush() const { return m_shadedBrush; }
    QColor penColor() const { return m_penColor; }
    QColor highlighterColor() const { return m_highlighterColor; }
    QColor shapeColor() const { return m_shapeColor; }
    QColor textColor() const { return m_textColor; }
    QFont textFont() const { return m_textFont; }
    int penWidth() const { return m_penWidth; }

    // Gesture state.
    ShapePenItem *currentStroke() const { return m_penItem; }
    // The strokes last begun by the pen on this page, oldest first (at most
    // RecentStrokes): a view following strokes live paints those written
    // since it last painted over what it holds.
    static constexpr int RecentStrokes = 32;
    QVector<ShapePenItem *> strokesBegunAfter(const ShapePenItem *stroke) const;
    VLRubberband *rubberband() const { return m_rubberband; }
    bool isRubberbandActive() const { return m_rubberbandActive; }
    bool isMultiMoveActive() const { return m_multiMove; }
    QTimer *autoGroupTimer() const { return m_autoGroupTimer; }
    StrokeAutoGrouper *autoGrouper() const { return m_autoGrouper.get(); }
    // The parents that keep a large page's finished strokes off its top level.
    StrokeContainers *strokeContainers() const { return m_containers.get(); }
    bool movingStrokesInContainers() const;

signals:
    void itemInserted(ShapeItem *item);
    void textInserted(ShapeTextItem *item);
    void itemSelected(QGraphicsItem *item);
    void itemShapeInserted(QGraphicsItem *item);
    void setNormalView();
    void setCursor(QCursor cursor);
    void displayMessage(QString text);
    void itemSelected(bool selected);

public slots:
    void write(XMLStreamWriter &xml);
    void setDefaultFont();
    void setMode(ShapeMode::Mode mode);
    void setLineWidth(int width);
    void setHLWidth(int width);
    void setItemWidth(int width);
    void setEraserSize(int size);
    void deleteItem(QGraphicsItem *item);
    void addToUndoStack(QUndoCommand *command);
    void clearItems();
    void mapFromScenePos(QGraphicsSceneMouseEvent *event, QPoint &point);
    void initRubberband(QGraphicsSceneMouseEvent *event);
    void pageAboutToChange();
    void autogroupStrokes();
    void setHighlighterColor(QColor color);
    void setLineColor(QColor color);
    void setItemColor(QColor color);
    void setShapesMoveable();
    void setTextFlag(bool flag) { m_textFlag = flag; }
    // Clears the text selection of every text box and repaints.
    void clearTextSelection();

    // Text boxes: editing cycle, feedback from the box, formats from the
    // text tool window.
    void insertTextItem();
    void editTextItem(ShapeTextItem *item);
    void textEditorLostFocus(ShapeTextItem *item);
    void selectTextItems(bool select);
    void slotKeyboardStarted();
    void currentCharFormatChanged(const QTextCharFormat &format);
    void currentBlockFormatChanged(const QTextBlockFormat &format);
    void currentListFormatChanged(const QTextList *list);
    void textLostSelection();
    void textContentsChanged();
    void setTextBold(bool on);
    void setTextItalic(bool on);
    void setTextUnderline(bool on);
    void setTextColor(QColor color);
    void setTextBgColor(QColor color);
    void setTextBorderColor(QColor color);
    void setTextFont(QFont font);
    void increaseIndent();
    void decreaseIndent();
    void setTextIndent(int direction);
    void setTextAlignment(Qt::Alignment alignment);
    void setTextSubscript(bool on);
    void setTextSuperscript(bool on);
    void setTextBullets(bool on);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void writeDrawnItem(XMLStreamWriter &xml);
    // What the page needs of its window for backgrounds and content.
    QWidget *ownerWidget() const;
    QSize ownerSize() const;
    double ownerZoomFactor() const;
    void sendImageToMeeting(ShapeItem *image);
    QSize pageSize() const;
    int scaledGridSpacing(int spacing, const QSize &reference) const;
    void replaceBackgroundItem(BackgroundImage *item);
    void refreshBackgroundBrush();

    // Hooks to the stroke auto-grouper, the eraser and text handling, which
    // arrive with their own classes.
    void flushAutoGrouper(bool force);
    void autoGrouperStrokeStart(ShapePenItem *stroke);
    void autoGrouperAddStroke(ShapePenItem *stroke);
    bool checkTextMode(QGraphicsItem *item, QGraphicsSceneMouseEvent *event);
    bool isHeldByUndo(QGraphicsItem *item) const;
    // Lists a group on the page until it is freed.
    void listGroup(SelectionGroup *group);
    template <class Apply> void applyToSelectedText(Apply apply);

    QObject *m_Vellumo;
    QMenu *m_itemMenu;
    ShapeMode::Mode m_mode = ShapeMode::UnKnown;
    QPointF m_pressPos;
    QRectF m_dragRect;
    QFont m_textFont;
    QPen m_penToolPen;
    QPen m_highlighterPen;
    QPen m_shapePen;
    QBrush m_noFillBrush;
    QBrush m_solidBrush;
    QBrush m_shadedBrush;
    ShapeTextItem *m_textItem = nullptr;
    ShapePenItem *m_penItem = nullptr;
    std::deque<QPointer<ShapePenItem>> m_recentStrokes;
    ShapeItem *m_shapeItem = nullptr;
    QList<SelectionGroup *> m_groupList;
    QColor m_textColor;
    QColor m_shapeColor;
    QColor m_penColor;
    QColor m_highlighterColor;
    int m_penWidth = 6;
    int m_pageId;
    QString m_pageIdText;
    PGThumbnailItem *m_thumbnailItem = nullptr;
    QUndoStack m_undoStack;
    std::unique_ptr<ScissorEraser> m_eraser;
    bool m_eraseMacroOpen = false;
    bool m_applyingErase = false;
    QPointer<VLRubberband> m_rubberband;
    bool m_rubberbandActive = false;
    bool m_multiMove = false;
    QPointF m_multiMoveStart;
    // Where each selected item stood when the drag began: the page edge may
    // hold items back, so the pointer's travel is not every item's move.
    QHash<QGraphicsItem *, QPointF> m_multiMoveStartPos;
    bool m_repaintAfterHover = false;
    bool m_textFlag = false;
    std::unique_ptr<StrokeAutoGrouper> m_autoGrouper;
    // The background's image and grid painter, owned; and the fill flag.
    std::unique_ptr<BackgroundImage> m_BGImageItem;
    bool m_hasBackgroundColor = false;
    bool m_backgroundOptionsSet = false;
    QTimer *m_autoGroupTimer = nullptr;
    bool m_textEditFlag = false;
    double m_maxZValue = 0;
    int m_notesAtMaxZ = 0;
    int m_knownItems = 0;
    int m_webItems = 0;
    int m_handleParts = 0;
    QSet<const QGraphicsItem *> m_shownHandles;
    double m_topAsideZ = std::numeric_limits<double>::lowest();
    void countItem(QGraphicsItem *item, Counted kind, int step);
    void noteAsideZ(QGraphicsItem *item, Counted kind);
    void noteHandleShown(const QGraphicsItem *item, bool shown);
    // Strokes still on the page when it goes are let go by its destructor.
    StrokeIndex m_strokeIndex;
    std::unique_ptr<StrokeContainers> m_containers;
};
