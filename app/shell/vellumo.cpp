#include "vellumo.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "meeting/statemanager.h"

#include "menus/actionmanager.h"
#include "menus/orvixmonitor.h"
#include "panels/ccoversheet.h"
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "base/attributemanager.h"
#include "base/constants.h"
#include "shell/vlobjectactions.h"
#include "storage/actionrecorder.h"
#include "storage/logfile.h"
#include "tools/vltexttool.h"

#include <modalquestions.h>
#include <screenfacts.h>

#include <QAction>
#include <QGraphicsWidget>
#include <QMenu>
#include <QPixmap>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

QCursor imageCursor(const QString &path)
{
    QPixmap image(path);
    if (image.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(image, image.width() / 2, image.height() / 2);
}

} // namespace

Vellumo::Vellumo(QWidget *parent) : QMainWindow(parent)
{
    m_programTitle = ::programTitle;
    setWindowTitle(m_programTitle);
    resize(defaultWindowSize);
    move(defaultWindowPos);
    init();
}

Vellumo::~Vellumo()
{
    clearItems();
    // Pages go before the components they reach.
    for (PageScene *page : qAsConst(m_pages))
        m_undoGroup->removeStack(page->undoStack());
    if (m_view)
        m_view->setScene(nullptr);
    qDeleteAll(m_pages);
    m_pages.clear();
    m_currentPage = nullptr;
    delete m_orvixMonitor;
    m_orvixMonitor = nullptr;
    delete m_textBoxHolder;
    delete m_actionRecorder;
    delete m_logFile;
    delete m_attributeManager;
}

void Vellumo::init()
{
    resetItemIdCounter();
    ensureVellumoResources();
    m_attributeManager = new AttributeManager();
    m_logFile = new LogFile();
    m_actionRecorder = new ActionRecorder();
    m_actionManager = new ActionManager(this);
    m_undoGroup = new QUndoGroup(this);
    m_textBoxHolder = new QGraphicsWidget();
    m_coverSheet = new CCoverSheet(this);

    m_undoAction = new QAction(tr("Undo"), this);
    m_redoAction = new QAction(tr("Redo"), this);
    connect(m_undoAction, &QAction::triggered, m_undoGroup, &QUndoGroup::undo);
    connect(m_redoAction, &QAction::triggered, m_undoGroup, &QUndoGroup::redo);
    m_itemMenu = new QMenu(this);
    // The object edit actions fill the item context menu.
    m_objectActions = new VLObjectActions(this);
    m_fullScreenViewAction = new QAction(tr("Full Screen View"), this);
    m_fullScreenOffAction = new QAction(tr("Full Screen Off"), this);
    m_pageMenu = new QMenu(tr("Page"), this);
    m_zoomMenu = new QMenu(tr("Zoom"), this);

    m_penCursor = imageCursor(penCursorImage);
    m_highlighterCursor = imageCursor(highlighterCursorImage);
    m_shapeCursor = imageCursor(shapeCursorImage);

    const QSize screen = ScreenFacts::instance().primarySize();
    m_pageRect = QRectF(0, 0, screen.width() > 0 ? screen.width() : 1024, screen.height() > 0 ? screen.height() : 768);

    m_mainFrame = new QWidget(this);
    setCentralWidget(m_mainFrame);
    // The page view fits itself into the frame whenever the frame changes.
    m_mainFrame->installEventFilter(this);
    initView();
    initWheel();
    setCurrentPage(addPageAfterImpl());
    updateUndoRedoActions();
}

void Vellumo::initView()
{
    m_view = new VLView(this);
    m_view->setParent(m_mainFrame);
    connect(m_view, &VLView::displayMessage, this, &Vellumo::displayMessage);
    connect(this, &Vellumo::setEraserIndex, m_view, &VLView::setEraserSizeIndex);
    m_view->setSceneRect(m_pageRect);
    m_view->setAcceptDrops(true);
    m_coverSheet->setView(m_view);
    m_view->setCoverSheet(m_coverSheet);
    connect(this, &Vellumo::resetCursor, m_view, &VLView::resetCursor);
    m_view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    m_view->setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_view->setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing);
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_view->setCacheMode(QGraphicsView::CacheBackground);
    m_view->updateVLView();
}

void Vellumo::initWheel()
{
    // The driver monitor subscribes to the stylus driver.
    m_orvixMonitor = new OrvixMonitor(this);
}

PageScene *Vellumo::createPage(int pageId)
{
    auto *page = new PageScene(m_itemMenu, pageId, m_mode, this);
    page->setSceneRect(m_pageRect);
    page->setPageIdText(QString());
    m_undoGroup->addStack(page->undoStack());
    m_undoGroup->setActiveStack(page->undoStack());
    connectPage(page);
    return page;
}

void Vellumo::connectPage(PageScene *page)
{
    connect(page, &PageScene::itemShapeInserted, this, &Vellumo::itemShapeInserted);
    connect(page, QOverload<QGraphicsItem *>::of(&PageScene::itemSelected), this,
            QOverload<QGraphicsItem *>::of(&Vellumo::itemSelected));
    // By signature: the text box class is only declared here.
    connect(page, SIGNAL(textInserted(ShapeTextItem*)), this, SLOT(textInserted(ShapeTextItem*)));
    connect(page, &PageScene::setNormalView, this, &Vellumo::setNormalView);
    connect(this, &Vellumo::pageAboutToChange, page, &PageScene::pageAboutToChange);
}

PageScene *Vellumo::addPageAfterImpl()
{
    const int id = m_currentPage ? m_currentPage->pageId() + 1 : 1;
    PageScene *page = createPage(id);
    const int at = m_currentPage ? m_pages.indexOf(m_currentPage) + 1 : m_pages.size();
    m_pages.insert(at, page);
    return page;
}

PageScene *Vellumo::addPageBeforeImpl()
{
    const int id = m_currentPage ? m_currentPage->pageId() + 1 : 1;
    PageScene *page = createPage(id);
    const int at = m_currentPage ? qMax(0, m_pages.indexOf(m_currentPage)) : 0;
    m_pages.insert(at, page);
    return page;
}

PageScene *Vellumo::pageDuplicate()
{
    if (!m_currentPage)
        return nullptr;
    PageScene *copy = m_currentPage->getClone(*m_currentPage);
    copy->setPageIdText(QString());
    m_undoGroup->addStack(copy->undoStack());
    connectPage(copy);
    m_pages.insert(qBound(0, copy->pageId() - 1, int(m_pages.size())), copy);
    copy->setDuplicateItems(m_currentPage->items(Qt::AscendingOrder));
    return copy;
}

void Vellumo::deleteAllPages()
{
    resetItemIdCounter();
    if (m_view)
        m_view->setScene(nullptr);
    for (PageScene *page : qAsConst(m_pages))
        m_undoGroup->removeStack(page->undoStack());
    qDeleteAll(m_pages);
    m_pages.clear();
    m_currentPage = nullptr;
}

void Vellumo::setCurrentPage(PageScene *page)
{
    if (page == m_currentPage)
        return;
    emit pageAboutToChange();
    m_currentPage = page;
    if (page) {
        page->setMode(m_mode);
        m_undoGroup->setActiveStack(page->undoStack());
    }
    if (m_view)
        m_view->setScene(page);
    updateUndoRedoActions();
}

void Vellumo::setDocumentModified()
{
    m_documentModified = true;
    m_documentModifiedSinceAutosave = true;
}

void Vellumo::setFullScreenView()
{
    m_fullScreen = true;
    if (m_view)
        m_view->updateVLView();
}

void Vellumo::setPageRect(QRectF rect)
{
    m_pageRect = rect;
    for (PageScene *page : qAsConst(m_pages))
        page->setSceneRect(rect);
    if (m_view) {
        m_view->setSceneRect(rect);
        m_view->updateVLView();
    }
}

void Vellumo::zoomUpdate(double factor)
{
    if (m_fullScreen) {
        setNormalView();
        if (m_view)
            m_view->updateVLView();
    }
    m_zoomFactor = factor;
    if (m_view) {
        m_view->resetTransform();
        m_view->fitInView(m_view->sceneRect(), Qt::IgnoreAspectRatio);
        m_view->scale(factor, factor);
    }
}

QWidget *Vellumo::currentView() const
{
    // The annotation view takes over while the desktop is annotated.
    return m_view;
}

void Vellumo::setMode(ShapeMode::Mode mode)
{
    m_mode = mode;
    if (m_currentPage)
        m_currentPage->setMode(mode);
    if (mode != ShapeMode::Text)
        hideTextTool();
    emit resetCursor();
}

void Vellumo::setPointerMode()
{
    setMode(ShapeMode::Pointer);
}

int Vellumo::getEraserPenSizeIndex() const
{
    return m_view ? m_view->eraserSize() : 0;
}

QRect Vellumo::getMainRect() const
{
    return m_mainFrame ? m_mainFrame->rect() : QRect();
}

void Vellumo::updateUndoRedoActions()
{
    if (m_undoAction)
        m_undoAction->setEnabled(m_undoGroup && m_undoGroup->canUndo());
    if (m_redoAction)
        m_redoAction->setEnabled(m_undoGroup && m_undoGroup->canRedo());
    updateUndoRedoImages();
}

void Vellumo::updateUndoRedoImages()
{
    // The active and disabled icons of Undo and Redo come with the menus.
}

void Vellumo::clearItems()
{
    qDeleteAll(m_copyList);
    m_copyList.clear();
}

VLTextTool *Vellumo::getTextTool()
{
    if (!m_textTool)
        m_textTool = new VLTextTool(this);
    return m_textTool;
}

void Vellumo::hideTextTool()
{
    if (m_textTool)
        m_textTool->hide();
}

void Vellumo::showTextTool(ShapeTextItem *item)
{
    if (!item)
        return;
    VLTextTool *tool = getTextTool();
    // Beside the box as the view shows it.
    if (m_view && item->scene() == m_view->scene()) {
        const QRect box = m_view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        tool->move(m_view->mapTo(this, box.topRight()));
    }
    tool->show();
}

void Vellumo::resetTextTool()
{
    if (m_textTool)
        m_textTool->reset(true);
    if (m_currentPage)
        m_currentPage->setDefaultFont();
}

int Vellumo::confirmToSaveAnnotateView()
{
    // Desktop annotation arrives with the display modes.
    return m_annotating ? 3 : 0;
}

bool Vellumo::requestToSaveFile(bool)
{
    if (!m_documentModified)
        return false;
    const QMessageBox::StandardButton answer = ModalQuestions::instance().message(
        QMessageBox::Question, this, m_programTitle, tr("Do you want to save the changes?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No)
        return false;
    if (answer == QMessageBox::Yes) {
        // Saving arrives with the file commands; nothing is discarded until
        // it does, so the request counts as cancelled.
        displayMessage(QStringLiteral("Saving is not available in this build"));
    }
    return true;
}

bool Vellumo::openDataFile(QString path)
{
    // The document readers arrive with document storage.
    displayMessage(QStringLiteral("Cannot open ") + path);
    return false;
}

void Vellumo::setImageDropped(bool dropped)
{
    m_imageDropped = dropped;
    if (dropped && m_galleryClosedByView) {
        toggleGallery(true);
        m_galleryClosedByView = false;
    }
    showFlip(0, false);
    showFlip(1, false);
}

void Vellumo::showFlip(int which, bool show)
{
    if (which == 0)
        m_topFlipShown = show;
    else if (which == 1)
        m_bottomFlipShown = show;
}

void Vellumo::toggleGallery(bool show)
{
    // The gallery panel and its slide come with the side panels.
    m_galleryShown = show;
}

// --- what pages, items and the view ask of the window ------------------------------

PageWindow::DrawingOptions Vellumo::drawingOptions() const
{
    DrawingOptions options;
    options.smoothDrawing = m_smoothDrawing;
    options.autoGroup = m_autoGroup;
    options.autoGroupTimeout = m_autoGroupTimeout;
    options.autoGroupDistance = m_autoGroupDistance;
    return options;
}

QGraphicsItem *Vellumo::textBoxHolder() const
{
    return m_textBoxHolder;
}

QCursor Vellumo::toolCursor(ShapeMode::Mode mode) const
{
    if (mode == ShapeMode::Pen)
        return m_penCursor;
    if (mode == ShapeMode::Highlighter)
        return m_highlighterCursor;
    return m_shapeCursor;
}

void Vellumo::eraserSizeChosen(int size)
{
    emit setEraserIndex(size);
}

void Vellumo::pageFocusIn(QFocusEvent *event)
{
    focusInEvent(event);
}

void Vellumo::closeGalleryForDrag()
{
    toggleGallery(false);
    m_galleryClosedByView = true;
}

bool Vellumo::isDataLogging() const
{
    return m_logFile && m_logFile->isStarted();
}

bool Vellumo::isRecording() const
{
    return m_actionRecorder && m_actionRecorder->isRecording();
}

XMLStreamWriter *Vellumo::dataLogWriter()
{
    return isDataLogging() ? m_logFile->getXML() : nullptr;
}

XMLStreamWriter *Vellumo::recorderWriter()
{
    return isRecording() ? m_actionRecorder->getXML() : nullptr;
}

void Vellumo::itemFinished(QGraphicsItem *item, bool asNew)
{
    if (!m_stateManager || !item)
        return;
    switch (item->type()) {
    case ItemType::Stroke:
        m_stateManager->addItem(static_cast<ShapePenItem *>(item), asNew);
        break;
    case ItemType::Shape:
        m_stateManager->addItem(static_cast<ShapeItem *>(item));
        break;
    case ItemType::TextBox:
        m_stateManager->addTextItem(static_cast<ShapeTextItem *>(item), asNew);
        break;
    default:
        break;
    }
}

void Vellumo::itemChanged(int actionCode, QGraphicsItem *item)
{
    if (m_actionRecorder)
        m_actionRecorder->updateItem(actionCode, item);
    if (m_stateManager)
        m_stateManager->updateItem(actionCode, item);
}

void Vellumo::itemRemoved(QGraphicsItem *item)
{
    if (!m_stateManager || !item)
        return;
    if (item->type() == ItemType::Group)
        m_stateManager->deleteItem(static_cast<SelectionGroup *>(item));
    else if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
        m_stateManager->deleteItem(base);
}

void Vellumo::groupRecorded(QString &ids)
{
    if (m_actionRecorder)
        m_actionRecorder->groupRecord(ids);
}

void Vellumo::ungroupRecorded(QString &ids)
{
    if (m_actionRecorder)
        m_actionRecorder->ungroupRecord(ids);
}

bool Vellumo::isTextToolVisible() const
{
    return m_textTool && m_textTool->isVisible();
}

void Vellumo::refreshTextTool()
{
    if (m_textTool)
        m_textTool->reset(false);
}

bool Vellumo::takeTextToolColorDialogOpen()
{
    if (!m_textTool || !m_textTool->m_colorDialogOpen)
        return false;
    m_textTool->m_colorDialogOpen = false;
    return true;
}

void Vellumo::textCharFormatChanged(const QTextCharFormat &format)
{
    if (m_textTool)
        m_textTool->currentCharFormatChanged(format);
}

void Vellumo::textBlockFormatChanged(const QTextBlockFormat &format)
{
    if (m_textTool)
        m_textTool->currentBlockFormatChanged(format);
}

void Vellumo::textListFormatChanged(const QTextList *list)
{
    if (m_textTool)
        m_textTool->currentListFormatChanged(list);
}

void Vellumo::itemMenuAboutToShow()
{
    if (m_actionManager)
        m_actionManager->itemMenuAboutToShow();
}

void Vellumo::fillPageMenu(QMenu *menu)
{
    auto addIf = [menu](QAction *action) {
        if (action)
            menu->addAction(action);
    };
    addIf(m_fullScreen ? m_fullScreenOffAction : m_fullScreenViewAction);
    menu->addSeparator();
    addIf(m_undoAction);
    addIf(m_redoAction);
    menu->addSeparator();
    addIf(m_copyAction);
    addIf(m_pasteAction);
    addIf(m_selectAllAction);
    menu->addSeparator();
    if (m_pageMenu)
        menu->addMenu(m_pageMenu);
    if (m_zoomMenu && !m_fullScreen)
        menu->addMenu(m_zoomMenu);
    if (m_backgroundSettingsAction) {
        menu->addSeparator();
        menu->addAction(m_backgroundSettingsAction);
    }
}

void Vellumo::fillGroupMenu(QMenu *menu, bool severalSelected)
{
    auto addIf = [menu](QAction *action) {
        if (action)
            menu->addAction(action);
    };
    addIf(m_cutAction);
    addIf(m_copyAction);
    addIf(m_pasteAction);
    addIf(m_duplicateAction);
    addIf(m_deleteAction);
    addIf(m_selectAllAction);
    menu->addSeparator();
    QMenu *order = menu->addMenu(tr("Order"));
    if (m_bringToFrontAction)
        order->addAction(m_bringToFrontAction);
    if (m_sendToBackAction)
        order->addAction(m_sendToBackAction);
    menu->addSeparator();
    if (severalSelected)
        addIf(m_groupAction);
    addIf(m_ungroupAction);
}

void Vellumo::focusInEvent(QFocusEvent *event)
{
    QMainWindow::focusInEvent(event);
}

bool Vellumo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainFrame && event->type() == QEvent::Resize && m_view && m_zoomFactor == 1.0)
        m_view->updateVLView();
    return QMainWindow::eventFilter(watched, event);
}

void Vellumo::itemSelected(bool selected)
{
    if (m_deleteAction)
        m_deleteAction->setEnabled(selected);
    if (m_cutAction)
        m_cutAction->setEnabled(selected);
    if (selected && m_actionManager)
        m_actionManager->itemMenuAboutToShow();
}

void Vellumo::itemShapeInserted(QGraphicsItem *)
{
    setDocumentModified();
    updateUndoRedoActions();
}

void Vellumo::itemSelected(QGraphicsItem *)
{
    if (m_currentPage)
        m_currentPage->setMode(ShapeMode::Pointer);
    setMode(ShapeMode::Pointer);
}

void Vellumo::textInserted(ShapeTextItem *)
{
    if (m_currentPage)
        m_currentPage->setMode(ShapeMode::Text);
}

void Vellumo::setNormalView()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    if (m_view)
        m_view->updateVLView();
}

void Vellumo::displayMessage(QString text)
{
    if (m_logFile && m_logFile->isStarted())
        m_logFile->writeLine(text);
}

void Vellumo::recordAction()
{
    if (m_actionRecorder)
        m_actionRecorder->recordAction(qobject_cast<QAction *>(sender()));
}
