// The page sidebar: its invariants, geometry and the drag steps.
#include "onscreen.h"
#include "windowfixture.h"

#include <functional>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QHBoxLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

class Sidebar : public WindowFixture
{
protected:
    void SetUp() override { build(); }

    // Waits until no entry slides any more.
    bool slidesEnded() const
    {
        return QTest::qWaitFor(
            [this] {
                const auto slides = sidebar()->contentWidget()->findChildren<QPropertyAnimation *>();
                for (const QPropertyAnimation *slide : slides) {
                    if (slide->state() == QAbstractAnimation::Running)
                        return false;
                }
                return true;
            },
            5000);
    }
};

TEST_F(Sidebar, InvariantsHoldAfterRandomInsertsDeletesAndMoves)
{
    QRandomGenerator random(20261217);
    for (int step = 0; step < 120; ++step) {
        const int count = window->pageCount;
        switch (random.bounded(5)) {
        case 0:
            window->addPageAfter();
            break;
        case 1:
            window->addPageBefore();
            break;
        case 2:
            window->deleteCurrentPage(true);
            break;
        case 3:
            window->movePage(random.bounded(count) + 1, random.bounded(count) + 1);
            break;
        default:
            window->setPage(random.bounded(count) + 1);
            break;
        }
        expectSidebarConsistent();
        if (HasFatalFailure() || HasFailure())
            FAIL() << "after step " << step;
        EXPECT_EQ(
            window->pageLabel.text(),
            QStringLiteral("  %1  of  %2 ").arg(window->m_currentPage->pageId()).arg(window->pageCount));
    }
}

TEST_F(Sidebar, PageAndInsertionPointUnderThePointer)
{
    pagesUpTo(3);
    const int pitch = sidebar()->thumbnailHeight() + 4;
    const struct
    {
        double y;
        int page;
        int insertion;
    } cases[] = {
        {-50, 1, 1}, // above the list
        {0, 1, 1}, // top of the first place
        {pitch * 0.49, 1, 1}, // upper half of place 1
        {pitch * 0.51, 1, 2}, // lower half of place 1
        {pitch * 1.2, 2, 2}, // upper half of place 2
        {pitch * 2.7, 3, 4}, // lower half of the last place
        {pitch * 9.0, 3, 4}, // far below the list
    };
    for (const auto &c : cases) {
        int page = 0;
        int insertion = 0;
        sidebar()->getThumbnailitemPage(QPointF(10, c.y), page);
        sidebar()->getThumbnailitemMoveToPage(QPointF(10, c.y), insertion);
        EXPECT_EQ(page, c.page) << c.y;
        EXPECT_EQ(insertion, c.insertion) << c.y;
    }
}

TEST_F(Sidebar, EntrySizesFollowThePageAndTheSidebarWidth)
{
    // A 1024 x 768 page gives a 100 x 75 entry.
    PGThumbnailItem *entry = window->m_currentPage->thumbnailItem();
    ASSERT_NE(entry, nullptr);
    sidebar()->resize(135, 400);
    EXPECT_EQ(sidebar()->thumbnailWidth(), 100);
    EXPECT_EQ(entry->size(), QSize(100, 75));

    // 200 wide: 165-wide entries and a 32-pixel spacer before the buttons.
    sidebar()->resize(200, 400);
    EXPECT_EQ(sidebar()->thumbnailWidth(), 165);
    EXPECT_EQ(entry->width(), 165);
    EXPECT_EQ(entry->height(), int(768.0 / 1024.0 * 165));
    QSpacerItem *spacer = window->m_thumbnailPanel->barLayout()->itemAt(0)->spacerItem();
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->sizeHint().width(), 32);

    // The panel's bar holds the window's three page actions.
    const QList<QAction *> bar = window->m_thumbnailPanel->toolBar()->actions();
    EXPECT_EQ(bar,
              (QList<QAction *>{window->m_newPageTBAction, window->m_duplicatePageTBAction,
                                window->m_deletePageTBAction}));
}

// Page commands given while entries still slide: every entry still ends at
// its own place and in the sidebar's size.
TEST_F(Sidebar, EntriesEndInPlaceWhenSlidesOverlap)
{
    pagesUpTo(3);
    ASSERT_TRUE(slidesEnded());
    const struct
    {
        const char *name;
        std::function<void()> during;
    } cases[] = {
        // The pages behind a new page slide down slowly; deleting the new
        // page at once slides them back up quickly.
        {"new then delete",
         [this] {
             window->setPage(1);
             window->addPageAfter();
             window->pageDelete();
         }},
        // The sidebar widens while the new entry still slides in.
        {"new then a wider sidebar",
         [this] {
             window->addPageAfter();
             // The splitter gives the sidebar 200 pixels (its panel has 18
             // of margins).
             QList<int> sizes = window->m_splitter->sizes();
             sizes[1] += sizes[0] - 218;
             sizes[0] = 218;
             window->m_splitter->setSizes(sizes);
         }},
        {"two moves",
         [this] {
             window->movePage(1, 3);
             window->movePage(3, 1);
         }},
    };
    for (const auto &c : cases) {
        c.during();
        ASSERT_TRUE(slidesEnded()) << c.name;
        expectSidebarConsistent();
        const int w = sidebar()->thumbnailWidth();
        const int h = sidebar()->thumbnailHeight();
        for (int i = 0; i < pages().size(); ++i) {
            const PGThumbnailItem *entry = pages().at(i)->thumbnailItem();
            EXPECT_EQ(entry->geometry(), QRect(4, i * (h + 4), w, h)) << c.name << " page " << i + 1;
        }
    }
}

TEST_F(Sidebar, CurrentPageIsHighlightedAndRecorded)
{
    pagesUpTo(3);
    window->setPage(2);
    for (PageScene *page : pages())
        EXPECT_EQ(page->thumbnailItem()->isActive(), page->pageId() == 2);
    EXPECT_EQ(sidebar()->selectedPages(), QList<QString>{QStringLiteral("2")});
    EXPECT_EQ(sidebar()->currentIndex(), 1);
    window->m_actionRecorder->stopRecording();
    EXPECT_TRUE(
        readFile(workFile(QStringLiteral("vellumo0.proc"))).contains(QStringLiteral("<SetPage id=\"2\"")));
    // Out of range: nothing changes.
    sidebar()->currentPage(7);
    EXPECT_EQ(sidebar()->currentIndex(), 1);
}

// Only the current page's entry shows the highlight: its page view framed in
// blue on a light blue ground, its number black; the others plain with grey
// numbers. Page changes and a drag's shading turn the looks both ways.
TEST_F(Sidebar, OnlyTheCurrentEntryShowsTheHighlight)
{
    pagesUpTo(3);
    const QColor frame(80, 152, 202);
    const QColor grey(178, 178, 178);
    auto expectLooks = [&](int current, const char *step) {
        for (PageScene *page : pages()) {
            PGThumbnailItem *entry = page->thumbnailItem();
            const bool on = page->pageId() == current;
            const QImage view = entry->view()->grab().toImage();
            EXPECT_EQ(view.pixelColor(0, view.height() / 2) == frame, on)
                << step << " page " << page->pageId();
            EXPECT_EQ(entry->view()->viewport()->palette().color(QPalette::Window) == QColor(231, 240, 250),
                      on)
                << step << " page " << page->pageId();
            EXPECT_EQ(entry->numberLabel().palette().color(QPalette::WindowText),
                      on ? QColor(Qt::black) : grey)
                << step << " page " << page->pageId();
        }
    };
    for (int current : {2, 3, 1, 2}) {
        window->setPage(current);
        expectLooks(current, "page change");
    }
    // A drag shades the dragged entry in the plain look, and its end brings
    // the highlight back.
    sidebar()->shadeDragItems(true);
    const QImage shaded = pages().at(1)->thumbnailItem()->view()->grab().toImage();
    EXPECT_NE(shaded.pixelColor(0, shaded.height() / 2), frame);
    sidebar()->shadeDragItems(false);
    expectLooks(2, "shade ended");
}

TEST_F(Sidebar, DeletedPagesEntryIsFreed)
{
    pagesUpTo(2);
    QPointer<PGThumbnailItem> entry = window->m_currentPage->thumbnailItem();
    window->deleteCurrentPage(true);
    EXPECT_TRUE(entry.isNull());
    // The last page is never removed by the sidebar.
    sidebar()->deletePage(1);
    EXPECT_EQ(sidebar()->pageCount(), 1);
}

TEST_F(Sidebar, MoveRenumbersAndSelectsTheTarget)
{
    pagesUpTo(4);
    const QVector<PageScene *> before = pages();
    window->movePage(1, 3);
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[2], before[0], before[3]}));
    EXPECT_EQ(sidebar()->selectedPages(), QList<QString>{QStringLiteral("3")});
    expectSidebarConsistent();
    window->movePage(4, 2);
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[3], before[2], before[0]}));
    expectSidebarConsistent();
    window->movePage(0, 2); // out of range
    window->movePage(2, 5);
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[3], before[2], before[0]}));
}

// Pointer moves arrive merged: the dragged page walks one place per move and
// never past the last place, so no other page moves on its own.
TEST_F(Sidebar, DragStepsWalkOnePlaceAtATime)
{
    pagesUpTo(4);
    const QVector<PageScene *> before = pages();
    PGThumbnailWidget *content = sidebar()->contentWidget();
    QSignalSpy moves(content, &PGThumbnailWidget::movePage);

    struct Step
    {
        int t;
        QVector<int> order; // indices into before
    };
    // Press on page 1, jump two places, go below the last page, come back.
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    ASSERT_EQ(content->pressedPage(), 1);
    const Step steps[] = {
        {3, {1, 2, 0, 3}},
        {5, {1, 2, 3, 0}},
        {5, {1, 2, 3, 0}},
        {2, {1, 0, 2, 3}},
    };
    for (const Step &s : steps) {
        content->moveThumbnailItemTo(s.t);
        QVector<PageScene *> expected;
        for (int i : s.order)
            expected << before.at(i);
        EXPECT_EQ(pages(), expected) << s.t;
        expectSidebarConsistent();
    }
    for (const QList<QVariant> &move : moves)
        EXPECT_EQ(qAbs(move.at(0).toInt() - move.at(1).toInt()), 1);
}

// Counts the paints of a widget and collects what they covered.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }
};

// Ink on the page reaches its miniature, a burst of changes at most once
// per refresh period, and the last change of the burst always shows.
TEST_F(Sidebar, MiniatureFollowsThePageAtABoundedRate)
{
    PageScene *page = window->m_currentPage;
    PGThumbnailView *view = page->thumbnailItem()->view();
    view->fixShowView();
    QApplication::processEvents();
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    // Whatever was still due from building the window is painted first.
    QTest::qWait(3 * PGThumbnailView::RefreshMs);
    QApplication::processEvents();

    const QRectF pageRect = page->sceneRect();
    const int changes = 40;
    QRectF last;
    counter.paints = 0;
    counter.painted = QRegion();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < changes; ++i) {
        // A pen moving down the page: each report a little further.
        last = QRectF(pageRect.left() + pageRect.width() * i / changes,
                      pageRect.top() + pageRect.height() * i / changes, 8, 8);
        page->update(last);
        QApplication::processEvents();
    }
    const QRect lastInView = view->mapFromScene(last).boundingRect() & view->viewport()->rect();
    ASSERT_FALSE(lastInView.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return (QRegion(lastInView) - counter.painted).isEmpty(); }, 5000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(counter.paints, elapsed / PGThumbnailView::RefreshMs + 2)
        << elapsed << " ms for " << changes << " changes";
    EXPECT_TRUE(view->pendingRefresh().isEmpty());
    view->viewport()->removeEventFilter(&counter);
}

// Which of the watched widgets painted, in order: the page view's viewport
// as "page", any other as "miniature".
class PaintOrder : public QObject
{
public:
    QWidget *page = nullptr;
    QStringList order;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            order << (watched == page ? QStringLiteral("page") : QStringLiteral("miniature"));
        return false;
    }
};

// After an open the page view paints first and the miniatures in a later
// frame, held no longer than that; miniatures switched off meanwhile (full
// screen) stay off.
TEST_F(Sidebar, AfterAnOpenThePagePaintsBeforeTheMiniatures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("two.OVL"));
    putStroke(window->m_currentPage);
    pagesUpTo(2);
    putStroke(window->m_currentPage);
    ASSERT_TRUE(window->saveDataFile(file));
    QApplication::processEvents();

    const auto watchAll = [this](PaintOrder &paints) {
        paints.page = window->m_view->viewport();
        paints.page->installEventFilter(&paints);
        for (PGThumbnailView *view : sidebar()->views())
            view->viewport()->installEventFilter(&paints);
    };
    {
        ASSERT_TRUE(window->openDataFile(file));
        ASSERT_EQ(sidebar()->views().size(), 2);
        EXPECT_TRUE(sidebar()->holding());
        PaintOrder paints;
        watchAll(paints);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return paints.order.count(QStringLiteral("miniature")) == 2; }, 10000))
            << paints.order.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(paints.order.first(), QStringLiteral("page"));
        EXPECT_FALSE(sidebar()->holding());
    }
    {
        ASSERT_TRUE(window->openDataFile(file));
        ASSERT_TRUE(sidebar()->holding());
        window->enableThumbnails(false);
        EXPECT_FALSE(sidebar()->holding());
        PaintOrder paints;
        watchAll(paints);
        window->m_view->viewport()->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.order.contains(QStringLiteral("page")); }, 10000));
        QApplication::processEvents();
        for (PGThumbnailView *view : sidebar()->views())
            EXPECT_FALSE(view->updatesEnabled());
        window->enableThumbnails(true);
        for (PGThumbnailView *view : sidebar()->views())
            EXPECT_TRUE(view->updatesEnabled());
    }
}

// Short strokes written beside and across each other faster than the
// miniature repaints: it shows them as painting every item of the page shows
// them, once its refresh is through.
TEST_F(Sidebar, MiniatureOfQuickShortStrokesShowsThemAll)
{
    PageScene *page = window->m_currentPage;
    PGThumbnailView *miniature = page->thumbnailItem()->view();
    miniature->fixShowView();
    window->setMode(ShapeMode::Pen);
    QTest::qWait(3 * PGThumbnailView::RefreshMs);
    QApplication::processEvents();
    QWidget *port = window->m_view->viewport();
    const auto send = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, port->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
        QApplication::processEvents();
    };
    // Large enough in the miniature that a stroke's pixels count.
    const QPoint origin = window->m_view->mapFromScene(page->sceneRect().center()) - QPoint(200, 60);
    for (int k = 0; k < 12; ++k) {
        const QPoint o = origin + QPoint(30 * k, 0);
        send(QEvent::MouseButtonPress, o);
        send(QEvent::MouseMove, o + QPoint(20, 60));
        send(QEvent::MouseMove, o + QPoint(40, 100));
        send(QEvent::MouseButtonRelease, o + QPoint(40, 100));
        send(QEvent::MouseButtonPress, o + QPoint(36, 10));
        send(QEvent::MouseMove, o + QPoint(20, 50));
        send(QEvent::MouseMove, o + QPoint(4, 110));
        send(QEvent::MouseButtonRelease, o + QPoint(4, 110));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return miniature->pendingRefresh().isEmpty(); }, 5000));
    QTest::qWait(2 * PGThumbnailView::RefreshMs);
    QApplication::processEvents();
    const QImage cached = shownOnScreen(*miniature);
    miniature->setPaintCacheEnabled(false);
    const QImage direct = shownOnScreen(*miniature);
    miniature->setPaintCacheEnabled(true);
    ASSERT_EQ(cached.size(), direct.size());
    int differing = 0;
    for (int y = 0; y < cached.height(); ++y) {
        for (int x = 0; x < cached.width(); ++x)
            differing += cached.pixel(x, y) != direct.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
