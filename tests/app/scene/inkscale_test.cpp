// Ink on full pages: what a stroke reports as its bounds without building
// its outline, pen presses that leave the ink under them alone, eraser cuts
// that follow the pieces they made, repaints limited to what changed, and
// cached stroke painting that matches painting every path.
#include "onscreen.h"
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/vlobjecthandle.h"
#include "items/webviewitem.h"
#include "panels/ccoversheet.h"
#include "scene/undocommands.h"
#include "scene/strokecontainers.h"
#include "scene/strokeindex.h"
#include "scene/viewpaintcache.h"

#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScrollBar>
#include <QSet>
#include <QUndoStack>

#include <cmath>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

ShapePenItem *finishedStroke(PageScene *page, QVector<QPointF> points, int width, bool smooth,
                             ShapeMode::Mode mode = ShapeMode::Pen, const char *color = "#204080")
{
    auto *stroke =
        new ShapePenItem(mode, nullptr, page, points, QString::fromLatin1(color), page->getZValue(), width);
    stroke->m_smooth = smooth;
    stroke->refresh(nullptr, page, true);
    page->addItem(stroke);
    return stroke;
}

QVector<QPointF> wave(QPointF start, int n, double step, double height)
{
    QVector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(start + QPointF(i * step, height * std::sin(i * 0.6)));
    return points;
}

// A blinking caret would differ between two pictures taken apart: no
// blinking while it lives, the old rate after.
struct CaretStill
{
    const int flash = QApplication::cursorFlashTime();
    CaretStill() { QApplication::setCursorFlashTime(0); }
    ~CaretStill() { QApplication::setCursorFlashTime(flash); }
    CaretStill(const CaretStill &) = delete;
    CaretStill &operator=(const CaretStill &) = delete;
};

// One named edit of a table-driven test.
struct EditStep
{
    const char *name;
    std::function<void()> run;
};

TEST(InkBounds, MatchThePaintedOutline)
{
    struct Case
    {
        const char *name;
        QVector<QPointF> points;
        bool smooth;
    };
    const Case cases[] = {
        {"straight", {{10, 10}, {60, 10}, {110, 10}}, false},
        {"zigzag", {{10, 10}, {40, 60}, {70, 5}, {100, 80}}, false},
        {"tap", {{30, 30}, {30, 30}}, false},
        {"wave", wave({20, 40}, 30, 3, 12), false},
        {"smoothed wave", wave({20, 40}, 30, 3, 12), true},
    };
    PageScene page(nullptr, 1, ShapeMode::Pen, nullptr);
    for (const Case &c : cases) {
        for (int width : {1, 3, 10, 40}) {
            SCOPED_TRACE(testing::Message() << c.name << " width " << width);
            ShapePenItem *stroke = finishedStroke(&page, c.points, width, c.smooth);
            QPainterPathStroker stroker(stroke->m_pen);
            const QRectF painted = stroker.createStroke(stroke->path()).boundingRect();
            const QRectF bounds = stroke->pathRect();
            // Qt's outline draws round caps and joins with curves that
            // overshoot the true circle by a few ten-thousandths of the width.
            const double tol = 1e-3 * width + 1e-6;
            // Never smaller than what the pen covers ...
            EXPECT_LE(bounds.left(), painted.left() + tol);
            EXPECT_LE(bounds.top(), painted.top() + tol);
            EXPECT_GE(bounds.right(), painted.right() - tol);
            EXPECT_GE(bounds.bottom(), painted.bottom() - tol);
        }
    }
}

// A new item goes on top by a running mark of the page's highest z, not a
// walk over the page.
TEST(InkZOrder, NewItemsGoAboveEveryItemThePageHasHad)
{
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    const QVector<QPointF> line = {{10, 10}, {60, 10}, {110, 10}};
    ShapePenItem *first = finishedStroke(&page, line, 3, false);
    ShapePenItem *second = finishedStroke(&page, line, 3, false);
    EXPECT_GT(second->zValue(), first->zValue());

    // Brought to the front.
    first->setZValue(40);
    ShapePenItem *third = finishedStroke(&page, line, 3, false);
    EXPECT_GT(third->zValue(), 40);

    // Taking the top item off may leave the mark high: still on top.
    page.removeItem(third);
    delete third;
    ShapePenItem *fourth = finishedStroke(&page, line, 3, false);
    EXPECT_GT(fourth->zValue(), first->zValue());

    // A stroke that arrives with its own z (a meeting peer's) raises it.
    QVector<QPointF> points = line;
    auto *arrived =
        new ShapePenItem(ShapeMode::Pen, nullptr, &page, points, QStringLiteral("#000000"), 100, 3);
    arrived->refresh(nullptr, &page, true);
    page.addItem(arrived);
    EXPECT_GT(page.getZValue(), 100);

    // An emptied page starts again.
    page.clearScene();
    EXPECT_DOUBLE_EQ(page.getMaxZValue(), 0);
}

class InkOnPage : public ViewFixture
{
protected:
    QList<ShapePenItem *> strokes() const { return itemsOf<ShapePenItem>(ItemType::Stroke); }
    // The page area the view repaints for what f does. Measured at the
    // viewport's paint events: listening to QGraphicsScene::changed would
    // itself switch Qt to repainting the whole page for every removed item.
    template <class F> QList<QRectF> repaintedBy(F f)
    {
        QCoreApplication::processEvents();
        PaintRecorder recorder(view);
        f();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.painted.isEmpty(); }, 5000));
        // Updates queued by the first paint's pass come in the next ones.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return recorder.painted;
    }

    struct PaintRecorder : QObject
    {
        explicit PaintRecorder(QGraphicsView *v) : view(v) { view->viewport()->installEventFilter(this); }
        ~PaintRecorder() override { view->viewport()->removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region()) {
                    painted.append(view->mapToScene(r).boundingRect());
                }
            }
            return false;
        }
        QGraphicsView *view;
        QList<QRectF> painted;
    };
};

TEST_F(InkOnPage, PenAndEraserPressesLeaveTheInkUnderThemAlone)
{
    window->setMode(ShapeMode::Pen);
    gesture({{100, 200}, {150, 200}, {200, 200}, {250, 200}, {300, 200}});
    ASSERT_EQ(strokes().size(), 1);
    ShapePenItem *under = strokes().first();

    for (ShapeMode::Mode mode : {ShapeMode::Pen, ShapeMode::Highlighter, ShapeMode::Eraser}) {
        SCOPED_TRACE(int(mode));
        window->setMode(mode);
        QSignalSpy selected(page, SIGNAL(itemSelected(bool)));
        // Starts right on the first stroke, away from where the eraser would cut.
        press({120, 200});
        EXPECT_FALSE(under->isSelected());
        EXPECT_EQ(under->handle(), nullptr);
        drag({120, 260});
        release({120, 300});
        EXPECT_EQ(under->handle(), nullptr);
        for (const QList<QVariant> &call : qAsConst(selected))
            EXPECT_FALSE(call.at(0).toBool());
    }
}

TEST_F(InkOnPage, EraserCutsThePiecesItMadeEarlierInTheGesture)
{
    page->setEraserSize(3);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 200}, {150, 200}, {200, 200}, {250, 200}, {300, 200}, {350, 200}});
    ASSERT_EQ(strokes().size(), 1);
    const int steps = page->undoStack()->count();

    // Down through the stroke, along under it and up through it again: the
    // second crossing cuts a piece the first one made.
    window->setMode(ShapeMode::Eraser);
    gesture({{170, 150}, {170, 250}, {280, 250}, {280, 150}});
    QList<ShapePenItem *> pieces = strokes();
    ASSERT_EQ(pieces.size(), 3);
    std::sort(pieces.begin(), pieces.end(), [](ShapePenItem *l, ShapePenItem *r) {
        return l->m_points.first().x() < r->m_points.first().x();
    });
    EXPECT_NEAR(pieces.at(0)->m_points.last().x(), scenePos({170, 200}).x() - 13, 0.01);
    EXPECT_NEAR(pieces.at(1)->m_points.first().x(), scenePos({170, 200}).x() + 13, 0.01);
    EXPECT_NEAR(pieces.at(1)->m_points.last().x(), scenePos({280, 200}).x() - 13, 0.01);
    EXPECT_NEAR(pieces.at(2)->m_points.first().x(), scenePos({280, 200}).x() + 13, 0.01);
    EXPECT_EQ(page->undoStack()->count(), steps + 1);
    page->undoStack()->undo();
    EXPECT_EQ(strokes().size(), 1);
}

TEST_F(InkOnPage, EraserReachesAStrokeBeyondItsPoints)
{
    page->setEraserSize(3);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 200}, {150, 200}, {200, 200}});
    ASSERT_EQ(strokes().size(), 1);
    const double end = strokes().first()->m_points.last().x();

    // Ten units past the stroke's last point, within the eraser's reach of 13.
    window->setMode(ShapeMode::Eraser);
    const int x = view->mapFromScene(QPointF(end + 10, 0)).x();
    gesture({{x, 150}, {x, 180}, {x, 220}, {x, 250}});
    ASSERT_EQ(strokes().size(), 1);
    EXPECT_LT(strokes().first()->m_points.last().x(), end - 1);
}

// On a full page the eraser looks only at the strokes near its path: what
// it cuts is still every stroke its path reaches, however long the stroke
// or wide its pen, and nothing else.
TEST_F(InkOnPage, EraserOnAFullPageCutsWhatItsPathReaches)
{
    page->setEraserSize(3); // 20 units: a pen of width w is reached (w + 20) / 2 from its points
    const double x = scenePos({500, 0}).x();
    const double top = scenePos({0, 60}).y();
    const double bottom = scenePos({0, 700}).y();
    // Ink all over the page beside the path, none within reach of it.
    QVector<ShapePenItem *> filler;
    for (int i = 0; i < 600; ++i) {
        const double fx = (i % 2 ? x + 40 : x - 180) + (i % 7) * 3.5;
        filler.append(finishedStroke(page, wave({fx, top + (i / 2) * 2.1}, 12, 10, 2), 2, i % 3 == 0));
    }
    const struct Case
    {
        const char *name;
        QVector<QPointF> points;
        int width;
        bool cut;
    } cases[] = {
        {"short, across the path", {{x - 30, 300}, {x - 10, 302}, {x + 15, 301}}, 2, true},
        {"short, out of reach", {{x - 60, 320}, {x - 40, 322}, {x - 13, 321}}, 2, false},
        {"wide pen reaching the path from afar", {{x - 70, 340}, {x - 45, 342}, {x - 20, 341}}, 30, true},
        {"long, across the page and the path",
         {{x - 450, top}, {x, (top + bottom) / 2}, {x + 400, bottom}},
         3,
         true},
        {"long, beside the path",
         {{x - 450, top}, {x - 200, (top + bottom) / 2}, {x - 30, bottom}},
         3,
         false},
    };
    QVector<ShapePenItem *> made;
    for (const Case &c : cases)
        made.append(finishedStroke(page, c.points, c.width, false));
    QCoreApplication::processEvents();

    window->setMode(ShapeMode::Eraser);
    const int vx = view->mapFromScene(QPointF(x, 0)).x();
    QVector<QPoint> path;
    for (int y = 40; y <= 720; y += 8)
        path.append({vx, y});
    gesture(path);
    for (int i = 0; i < made.size(); ++i)
        EXPECT_EQ(made.at(i)->scene() != page, cases[i].cut) << cases[i].name;
    int kept = 0;
    for (ShapePenItem *stroke : filler)
        kept += stroke->scene() == page ? 1 : 0;
    EXPECT_EQ(kept, filler.size()) << "strokes out of reach were cut";
}

TEST_F(InkOnPage, OneChangeRepaintsOnlyWhereItIs)
{
    page->setEraserSize(3);
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {150, 100}, {200, 100}});
    gesture({{100, 400}, {150, 400}, {200, 400}, {250, 400}});
    gesture({{100, 550}, {150, 550}, {200, 550}, {250, 550}});
    ASSERT_EQ(strokes().size(), 3);
    ShapePenItem *far = nullptr;
    for (ShapePenItem *stroke : strokes()) {
        const double y = stroke->m_points.first().y();
        if (y < scenePos({0, 300}).y())
            far = stroke;
        else if (y > scenePos({0, 500}).y()) {
            // A group of one, as the page makes them: cutting its stroke
            // leaves it empty until the pieces join.
            auto *group = new SelectionGroup(page);
            page->addGroupItem(group);
            stroke->setShapeGroup(group);
        }
    }
    ASSERT_NE(far, nullptr);
    const QRectF farArea = far->sceneBoundingRect();

    // Each change below happens in the lower half of the page, far from the
    // first stroke; the cut goes through a loose stroke and a grouped one.
    QUndoStack *undo = page->undoStack();
    struct Change
    {
        const char *name;
        ShapeMode::Mode mode;
        std::function<void()> act;
    };
    const Change changes[] = {
        {"erase cut", ShapeMode::Eraser,
         [&] {
             gesture({{175, 350}, {175, 420}, {175, 500}, {175, 600}});
         }},
        {"undo of the cut", ShapeMode::Eraser, [&] { undo->undo(); }},
        {"redo of the cut", ShapeMode::Eraser, [&] { undo->redo(); }},
        {"new stroke", ShapeMode::Pen,
         [&] {
             gesture({{100, 650}, {150, 650}, {200, 650}});
         }},
        {"undo of the stroke", ShapeMode::Pen, [&] { undo->undo(); }},
        {"redo of the stroke", ShapeMode::Pen, [&] { undo->redo(); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        window->setMode(change.mode);
        const int before = strokes().size();
        const QList<QRectF> painted = repaintedBy(change.act);
        EXPECT_NE(strokes().size(), before);
        EXPECT_EQ(far->scene(), page);
        EXPECT_FALSE(painted.isEmpty());
        for (const QRectF &r : painted)
            EXPECT_FALSE(r.intersects(farArea))
                << "repainted " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
}

void expectSamePixels(const QImage &expected, const QImage &actual, const char *what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < expected.height(); ++y) {
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            if (e[x] != a[x]) {
                if (differing++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    EXPECT_EQ(differing, 0) << what << ": first difference at " << first.x() << "," << first.y();
}

// A view of the page with no frame or scroll bars, shown with its cache
// off.
void showBare(VLView &view, PageScene &page, QSize size)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setScene(&page);
    view.resize(size);
    view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    view.setPaintCacheEnabled(false);
    view.show();
}

TEST(InkPainting, CachedStrokesPaintTheSamePixelsAsEveryPath)
{
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    page.setSceneRect(0, 0, 640, 400);
    // Overlapping ink of several widths, smoothed and not, with highlighter
    // over it, at fractional positions.
    for (int i = 0; i < 40; ++i) {
        const QPointF start(15.3 + (i * 47) % 560, 12.7 + (i * 29) % 360);
        const bool highlighter = i % 5 == 0;
        finishedStroke(&page, wave(start, 20, 2.7, 6 + i % 4), highlighter ? 14 : 1 + i % 6, i % 2 == 0,
                       highlighter ? ShapeMode::Highlighter : ShapeMode::Pen,
                       highlighter ? "#f0e020" : "#402010");
    }
    VLView view(nullptr);
    showBare(view, page, QSize(640, 400));
    view.setSceneRect(0, 0, 640, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setPaintCacheEnabled(true);

    const QImage cold = shownOnScreen(view);
    ASSERT_TRUE(view.paintCache().holds(&page)) << "the view paints from its cache";
    EXPECT_TRUE(view.paintCache().stale(&page).isEmpty());
    const QImage warm = shownOnScreen(view);

    view.setPaintCacheEnabled(false);
    const QImage direct = shownOnScreen(view);

    expectSamePixels(direct, cold, "first paint");
    expectSamePixels(direct, warm, "paint from the cache");
}

// A large paint of a page full of strokes is shared between threads, each a
// band of rows: every pixel as one paint of the whole, at a fractional and
// at a rotated view transform, and once strokes were selected and
// deselected.
TEST(InkPainting, AFullPageIsPaintedInBandsWithTheSamePixels)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one processor: paints are not shared";
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    page.setSceneRect(0, 0, 1000, 700);
    for (int i = 0; i < 2400; ++i) {
        const QPointF start(7.3 + (i * 37) % 900, 5.9 + (i * 13) % 680 + (i % 7) * 0.37);
        const bool highlighter = i % 11 == 0;
        finishedStroke(&page, wave(start, 18, 3.1, 2 + i % 5), highlighter ? 12 : 1 + i % 5, i % 3 != 0,
                       highlighter ? ShapeMode::Highlighter : ShapeMode::Pen,
                       highlighter ? "#f0e020" : (i % 2 ? "#402010" : "#104060"));
    }
    VLView view(nullptr);
    showBare(view, page, QSize(1000, 700));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QList<QGraphicsItem *> strokes = page.items();
    const struct
    {
        const char *name;
        QTransform transform;
        std::function<void()> before;
    } cases[] = {
        {"scaled", QTransform::fromScale(0.93, 0.93), [] {}},
        {"rotated", QTransform().rotate(3).scale(0.87, 0.87), [] {}},
        {"strokes selected and deselected (their handles stay, hidden)", QTransform::fromScale(0.93, 0.93),
         [&] {
             for (int i = 0; i < 6; ++i) {
                 auto *stroke = static_cast<ShapePenItem *>(strokes.at(i * 300));
                 stroke->setSelected(true);
                 stroke->showHandles(true);
                 ASSERT_TRUE(stroke->handle() && stroke->handle()->isVisible());
             }
             page.clearSelection();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        view.setTransform(c.transform);
        // In bands first: Qt's paint of every item would be the first to
        // paint (and so hide) a handle left showing.
        view.setPaintCacheEnabled(true);
        view.invalidatePaintCache();
        const int banded = view.bandedRenders();
        const QImage shared = shownOnScreen(view);
        EXPECT_GT(view.bandedRenders(), banded) << "the page was painted on one thread";
        view.setPaintCacheEnabled(false);
        const QImage direct = shownOnScreen(view);
        expectSamePixels(direct, shared, "painted in bands");
    }
}

// A page that no view shows still reports its changes to the views that
// keep its image, and a page that goes takes its image with it.
TEST(InkPainting, KeptPagesFollowTheirChangesAndGoWithThem)
{
    QObject owner;
    auto first = std::make_unique<PageScene>(nullptr, 1, ShapeMode::Pen, &owner);
    PageScene second(nullptr, 2, ShapeMode::Pen, &owner);
    for (PageScene *page : {first.get(), &second}) {
        page->setSceneRect(0, 0, 400, 300);
        finishedStroke(page, wave({40.5, 100.25}, 30, 6.1, 12), 4, true);
    }
    VLView view(nullptr);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(400, 300);
    view.setSceneRect(0, 0, 400, 300);
    view.setScene(first.get());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    shownOnScreen(view);
    view.setScene(&second);
    shownOnScreen(view);
    ASSERT_TRUE(view.paintCache().holds(first.get()));
    ASSERT_TRUE(view.paintCache().stale(first.get()).isEmpty());

    // Changed while no view shows it.
    finishedStroke(first.get(), wave({60.5, 200.75}, 20, 5.3, 8), 6, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.paintCache().stale(first.get()).isEmpty());
    view.setScene(first.get());
    const QImage cached = shownOnScreen(view);
    view.setPaintCacheEnabled(false);
    expectSamePixels(shownOnScreen(view), cached, "back on the changed page");
    view.setPaintCacheEnabled(true);

    view.setScene(&second);
    const PageScene *gone = first.get();
    first.reset();
    EXPECT_FALSE(view.paintCache().holds(gone));
    EXPECT_EQ(view.paintCache().pageCount(), 1);
}

class CountedPicture : public QGraphicsPixmapItem
{
public:
    using QGraphicsPixmapItem::QGraphicsPixmapItem;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        if (widget == countedFor)
            ++paints;
        QGraphicsPixmapItem::paint(painter, option, widget);
    }
    QWidget *countedFor = nullptr;
    int paints = 0;
};

// The page in the window's view, painted from the view's cache after each
// step of an editing session and compared with painting every item.
class CachedView : public ViewFixture
{
protected:
    QImage shown() { return shownOnScreen(*view); }
    // A 560 x 400 picture on the page whose paints in the view are counted,
    // the pen chosen and the view painted.
    CountedPicture *penOverPicture(const QColor &colour)
    {
        QPixmap picture(560, 400);
        picture.fill(colour);
        auto *below = new CountedPicture(picture);
        below->setPos(scenePos({40, 80}));
        page->addItem(below);
        below->countedFor = view->viewport();
        window->setMode(ShapeMode::Pen);
        QCoreApplication::processEvents();
        shown();
        return below;
    }

    // Pixels within left out (viewport coordinates) are not compared.
    void expectAsPaintedAfresh(const std::string &what, const QRect &leftOut = QRect())
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(view->isPaintCacheEnabled());
        QImage cached = shown();
        ASSERT_TRUE(view->paintCache().holds(view->scene())) << "the view paints from its cache";
        view->setPaintCacheEnabled(false);
        view->resetCachedContent();
        QImage direct = shown();
        view->setPaintCacheEnabled(true);
        if (!leftOut.isEmpty()) {
            for (QImage *image : {&cached, &direct}) {
                QPainter blank(image);
                blank.fillRect(leftOut, Qt::black);
            }
        }
        expectSamePixels(direct, cached, what.c_str());
    }
    QVector<QPoint> line(QPoint from, QPoint to, int n = 12)
    {
        QVector<QPoint> points;
        for (int i = 0; i <= n; ++i)
            points.append(from + (to - from) * i / n + QPoint(0, (i % 3) * 2));
        return points;
    }
    void typeText(const QString &text)
    {
        ShapeTextItem *box = page->textItemBeingEdited();
        ASSERT_NE(box, nullptr);
        for (QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            page->sendEvent(box, &key);
        }
    }
};

TEST_F(CachedView, EveryEditPaintsTheSamePixelsAsPaintingEveryItem)
{
    PageScene *first = page;
    const EditStep steps[] = {
        {"pen stroke",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({120, 140}, {420, 190}));
         }},
        {"highlighter over it",
         [&] {
             window->setMode(ShapeMode::Highlighter);
             gesture(line({150, 120}, {380, 230}));
         }},
        {"second pen stroke",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({200, 300}, {500, 260}, 20));
         }},
        {"eraser cut",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({300, 100}, {305, 330}));
         }},
        {"undo", [&] { page->undoStack()->undo(); }},
        {"redo", [&] { page->undoStack()->redo(); }},
        {"undo again", [&] { page->undoStack()->undo(); }},
        {"select and move",
         [&] {
             window->setPointerMode();
             gesture({{200, 300}, {230, 320}, {260, 340}, {262, 341}});
         }},
        {"click off the selection",
         [&] {
             click({700, 600});
         }},
        {"text box",
         [&] {
             window->setMode(ShapeMode::Text);
             click({250, 420});
             typeText(QStringLiteral("Ink 42"));
             click({700, 600});
             window->setPointerMode();
         }},
        {"zoom in", [&] { window->zoomIn(); }},
        {"scroll",
         [&] {
             view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 37);
             view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 23);
         }},
        {"stroke while zoomed",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({100, 100}, {300, 180}));
         }},
        {"scroll back",
         [&] {
             view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() - 52);
             view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 9);
         }},
        {"fit to the page", [&] { window->fitToPage(); }},
        {"window resized", [&] { window->resize(1000, 820); }},
        {"new page", [&] { window->addPageAfter(); }},
        {"stroke on the new page",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({300, 300}, {600, 340}));
         }},
        {"back to the first page",
         [&] {
             window->pagePrevious();
             EXPECT_EQ(window->m_currentPage, first);
         }},
        {"first page changed while not shown",
         [&] {
             window->pageNext();
             ASSERT_NE(window->m_currentPage, first);
             finishedStroke(first, wave({140.5, 380.25}, 30, 4.1, 9), 5, true);
             first->undoStack()->undo();
             window->pagePrevious();
             ASSERT_EQ(window->m_currentPage, first);
         }},
        {"cover sheet on", [&] { window->m_coverSheet->onViewUsecoversheet(); }},
        {"stroke under the cover sheet",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({130, 500}, {330, 520}));
         }},
        {"cover sheet off", [&] { window->m_coverSheet->onViewUsecoversheet(); }},
    };
    for (const EditStep &step : steps) {
        // The cache is warm when the page changes.
        shown();
        step.run();
        page = window->m_currentPage;
        // The page reports its changes from the event loop, as the window
        // sees them.
        QCoreApplication::processEvents();
        expectAsPaintedAfresh(step.name);
    }
}

// A page switch back and forth paints nothing again when nothing changed,
// and the view keeps the images of only a few pages.
TEST_F(CachedView, RecentPagesAreNotPaintedAgain)
{
    PageScene *first = page;
    window->setMode(ShapeMode::Pen);
    gesture({{100, 100}, {200, 150}, {300, 120}});
    shown();
    QCoreApplication::processEvents();
    shown();
    ASSERT_TRUE(view->paintCache().stale(first).isEmpty());

    window->addPageAfter();
    shown();
    window->pagePrevious();
    ASSERT_EQ(window->m_currentPage, first);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->paintCache().stale(first).isEmpty()) << "the first page is painted again";
    page = first;
    expectAsPaintedAfresh("back on the first page");

    // More pages than the view keeps: the first one goes.
    for (int i = 0; i < ViewPaintCache::KeptPages + 1; ++i) {
        window->addPageAfter();
        shown();
        EXPECT_LE(view->paintCache().pageCount(), 1 + ViewPaintCache::KeptPages);
    }
    EXPECT_FALSE(view->paintCache().holds(first));
}

// States the first tour passes through only briefly: a page background
// changed and reset, a stroke half drawn, a selected stroke with its
// handles, a text box being typed into, a rubber band being dragged.
// A stroke being drawn over ink shows, after every move the window sees
// and after the release, the pixels of painting every item: with the pen
// and the highlighter, over ink and a text box, zoomed in, and after the
// page changed elsewhere during the stroke.
// The view's scale is fractional (the page fitted to the window), where a
// thin pen's pixels once depended on the stroke's own clip.
TEST_F(CachedView, AStrokeBeingDrawnPaintsAsAfreshAtEveryMove)
{
    for (int i = 0; i < 40; ++i)
        finishedStroke(page, wave({60.0 + 9 * (i % 8), 80.0 + 11 * i}, 40, 3.1, 5 + i % 4), 1 + i % 5, i % 2 == 0,
                       i % 7 == 3 ? ShapeMode::Highlighter : ShapeMode::Pen);
    window->setMode(ShapeMode::Text);
    click({330, 250});
    ASSERT_NE(page->textItemBeingEdited(), nullptr);
    click({700, 600});
    QCoreApplication::processEvents();
    struct Case
    {
        const char *name;
        ShapeMode::Mode mode;
        bool zoomed;
        // Run part way through the stroke.
        std::function<void()> during;
    } cases[] = {
        {"pen", ShapeMode::Pen, false, nullptr},
        {"highlighter", ShapeMode::Highlighter, false, nullptr},
        {"page changed elsewhere",
         ShapeMode::Pen,
         false,
         [&] { finishedStroke(page, wave({500, 500}, 20, 3, 6), 3, false); }},
        {"page changed under the stroke",
         ShapeMode::Pen,
         false,
         [&] { finishedStroke(page, wave({140, 160}, 20, 3, 6), 3, false); }},
        {"zoomed in", ShapeMode::Pen, true, nullptr},
    };
    int followedLive = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.zoomed)
            window->zoomIn();
        window->setMode(c.mode);
        QCoreApplication::processEvents();
        shown();
        const QVector<QPoint> path = line({110, 120}, {420, 330}, 24);
        press(path.first());
        QCoreApplication::processEvents();
        for (int i = 1; i < path.size(); ++i) {
            drag(path.at(i));
            QCoreApplication::processEvents();
            if (i == 4) {
                shown();
                // Live following may give up under load (a late report of
                // an earlier change); it must work somewhere in the tour.
                if (view->paintCache().liveItem(page))
                    ++followedLive;
            }
            if (i == path.size() / 2 && c.during) {
                c.during();
                QCoreApplication::processEvents();
            }
            if (i % 5 == 0)
                expectAsPaintedAfresh("move " + std::to_string(i));
        }
        release(path.last());
        QCoreApplication::processEvents();
        expectAsPaintedAfresh("released");
    }
    EXPECT_GT(followedLive, 0) << "no stroke was followed live";
}

// A picture that counts the paints one widget gives it.

// Writing line after line over a picture: the view follows each stroke over
// what it painted before, from the press to the next stroke, and paints
// nothing below the ink again, with the same pixels as a fresh paint.
TEST_F(CachedView, StrokesWrittenOneAfterAnotherPaintNothingBelowThemAgain)
{
    // Its edges stay well away from the ink: Qt draws a picture's edge
    // pixels at a fractional scale by where the paint's clip falls.
    CountedPicture *below = penOverPicture(QColor(230, 240, 200));
    // The first stroke starts from a page not followed: its place is
    // painted anew. Each later one starts from the one before (unless
    // something else on the page reported a change meanwhile, which ends
    // following: under load the window's own timers may).
    int untouched = 0;
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        below->paints = 0;
        const QVector<QPoint> path = line({110 + 7 * k, 170 + 35 * k}, {430, 190 + 35 * k}, 16);
        press(path.first());
        QCoreApplication::processEvents();
        for (int i = 1; i < path.size(); ++i) {
            drag(path.at(i));
            QCoreApplication::processEvents();
            shown();
        }
        release(path.last());
        QCoreApplication::processEvents();
        shown();
        if (k > 0 && below->paints == 0)
            ++untouched;
    }
    EXPECT_GE(untouched, 2) << "strokes drawn over the picture painted it again";
    expectAsPaintedAfresh("after the strokes");
}

// Strokes written faster than a view repaints (the sidebar's miniature
// repaints at a bounded rate) are painted over what the view holds, in the
// order written, without painting what lies below them again.
TEST_F(CachedView, StrokesWrittenBetweenTwoPaintsArePaintedOverThePicture)
{
    CountedPicture *below = penOverPicture(QColor(200, 225, 245));
    auto write = [&](int k) {
        // Inside the picture, well away from its edges (see above).
        const QVector<QPoint> path = line({100 + 9 * k, 140 + 20 * k}, {420 - 5 * k, 160 + 20 * k}, 10);
        press(path.first());
        QCoreApplication::processEvents();
        for (int i = 1; i < path.size(); ++i) {
            drag(path.at(i));
            QCoreApplication::processEvents();
        }
        release(path.last());
        QCoreApplication::processEvents();
    };
    // Unless something else on the page reported a change meanwhile (under
    // load the window's own timers may).
    int untouched = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        write(4 * round);
        shown();
        view->viewport()->setUpdatesEnabled(false);
        for (int k = 1; k < 4; ++k)
            write(4 * round + k);
        below->paints = 0;
        view->viewport()->setUpdatesEnabled(true);
        shown();
        if (below->paints == 0)
            ++untouched;
        expectAsPaintedAfresh("after strokes written between two paints");
    }
    EXPECT_GE(untouched, 2) << "strokes written between two paints painted the picture below again";
}

// Strokes written between two paints across the stroke the view followed
// last: a short tick entirely within that stroke's reach, a long stroke
// crossing it written before the view saw the followed stroke's release
// (its smoothed path), and either with a new stroke being drawn at the
// paint. Every one shows as painting every item shows it.
TEST_F(CachedView, StrokesWrittenBetweenTwoPaintsAcrossTheFollowedOneAllShow)
{
    window->setMode(ShapeMode::Pen);
    QCoreApplication::processEvents();
    shown();
    auto write = [&](const QVector<QPoint> &path, bool paint, bool finish = true) {
        press(path.first());
        QCoreApplication::processEvents();
        for (int i = 1; i < path.size(); ++i) {
            drag(path.at(i));
            QCoreApplication::processEvents();
            if (paint)
                shown();
        }
        if (!finish)
            return;
        release(path.last());
        QCoreApplication::processEvents();
    };
    struct Case
    {
        const char *name;
        bool releaseUnseen; // the followed stroke's release not yet painted
        QVector<QPoint> between;
        bool drawingAtPaint; // a new stroke begun before the paint
    };
    const Case cases[] = {
        {"short tick on it", false, line({300, 195}, {312, 228}, 3), false},
        {"short tick on it, a new stroke begun", false, line({300, 195}, {312, 228}, 3), true},
        {"long stroke across it, its release unseen", true, line({300, 60}, {330, 420}, 14), false},
        {"long stroke across it, its release unseen, a new stroke begun", true,
         line({300, 60}, {330, 420}, 14), true},
        {"its release unseen, a new stroke begun across it", true, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page->clearScene();
        QCoreApplication::processEvents();
        shown();
        const QVector<QPoint> followed = line({100, 200}, {520, 225}, 16);
        write(followed, true, !c.releaseUnseen);
        if (!c.releaseUnseen)
            shown();
        view->viewport()->setUpdatesEnabled(false);
        if (c.releaseUnseen) {
            release(followed.last());
            QCoreApplication::processEvents();
        }
        if (!c.between.isEmpty())
            write(c.between, false);
        if (c.drawingAtPaint)
            write(c.between.isEmpty() ? line({420, 120}, {460, 330}, 6) : line({560, 300}, {700, 340}, 6),
                  false, false);
        view->viewport()->setUpdatesEnabled(true);
        shown();
        expectAsPaintedAfresh("at the paint");
        if (c.drawingAtPaint) {
            release(c.between.isEmpty() ? QPoint(460, 330) : QPoint(700, 340));
            QCoreApplication::processEvents();
            expectAsPaintedAfresh("the new stroke released");
        }
    }
}

TEST_F(CachedView, OpenGesturesAndBackgroundsPaintAsAfresh)
{
    const CaretStill still;
    window->setMode(ShapeMode::Pen);
    gesture(line({150, 200}, {450, 260}));
    const EditStep steps[] = {
        {"background colour",
         [&] { window->updateBackgroundSolidColor(QColor(200, 230, 250), true, true, false); }},
        {"background gradient",
         [&] { window->updateBackgroundGradientColor(Qt::yellow, Qt::darkGreen, true, false, false); }},
        {"background grid lines",
         [&] {
             // As the background dialog applies them: the colour first, then
             // the grid, before the page repaints.
             window->updateBackgroundSolidColor(QColor(250, 250, 235), true, true, true);
             window->backgroundGridLinesSet(true);
             window->updateBackgroundGridLines(true, Qt::blue, 2, 40, 1.0, QSize(1024, 768), 0);
         }},
        {"background reset", [&] { page->resetBackgroundSettings(); }},
        {"half-drawn stroke",
         [&] {
             window->setMode(ShapeMode::Pen);
             const QVector<QPoint> points = line({120, 400}, {520, 460}, 9);
             press(points.first());
             for (int i = 1; i < points.size(); ++i)
                 drag(points.at(i));
         }},
        {"half-drawn stroke finished",
         [&] {
             release({520, 460});
         }},
        {"stroke selected",
         [&] {
             window->setPointerMode();
             click({300, 230});
         }},
        {"selection dropped",
         [&] {
             click({700, 650});
         }},
        {"text being typed",
         [&] {
             window->setMode(ShapeMode::Text);
             click({250, 550});
             typeText(QStringLiteral("Open"));
         }},
        {"text left",
         [&] {
             click({700, 650});
             window->setPointerMode();
         }},
        {"rubber band dragged",
         [&] {
             press({60, 60});
             drag({200, 150});
             drag({400, 300});
         }},
        {"rubber band let go",
         [&] {
             release({400, 300});
         }},
        {"image added",
         [&] {
             QPixmap picture(120, 80);
             picture.fill(QColor(30, 140, 60));
             ASSERT_NE(page->addImageItem(&picture), nullptr);
         }},
        {"image dragged",
         [&] {
             window->setPointerMode();
             const QPoint at = view->mapFromScene(
                 itemsOf<QGraphicsItem>(ItemType::Shape).first()->sceneBoundingRect().center());
             gesture({at, at + QPoint(20, 10), at + QPoint(45, 33)});
         }},
        {"page deleted, a kept page shown",
         [&] {
             window->addPageAfter();
             window->setMode(ShapeMode::Pen);
             gesture(line({200, 500}, {600, 520}));
             window->deleteCurrentPage(false);
         }},
        {"full screen", [&] { window->setFullScreenView(); }},
        {"back from full screen", [&] { window->setNormalView(); }},
    };
    for (const EditStep &step : steps) {
        shown();
        step.run();
        page = window->m_currentPage;
        QCoreApplication::processEvents();
        expectAsPaintedAfresh(step.name);
    }
}

// The page's lookup of its strokes answers as a walk over every stroke does,
// whatever happened to them: each lookup is checked against the strokes'
// scene bounds as they are then.
TEST(StrokeLookup, FindsTheStrokesWhoseBoundsMeetTheArea)
{
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    page.setSceneRect(0, 0, 1000, 700);
    QVector<ShapePenItem *> all;
    for (int i = 0; i < 120; ++i)
        all.append(finishedStroke(&page, wave({10.5 + (i % 10) * 95, 12.25 + (i / 10) * 55}, 16, 4.3, 5),
                                  1 + i % 6, i % 2 == 0));
    // Half of them with their moves reported by Qt, as the pointer tool
    // leaves every stroke; the rest as written.
    for (int i = 0; i < all.size(); i += 2)
        all[i]->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    // One long enough to be kept apart from the grid.
    ShapePenItem *wide = finishedStroke(&page, {{5, 5}, {990, 690}, {5, 690}}, 3, false);
    wide->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    ShapePenItem *drawing = nullptr;
    ShapePenItem *held = nullptr;
    std::unique_ptr<ShapePenItem> removed;
    const auto draw = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            drawing->addPoint({500.0 + i * 14, 600.0 - i * 17});
            drawing->refresh(nullptr, &page, false);
        }
    };

    const auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(page.strokeIndex().count(), page.items().size());
        const QRectF areas[] = {{0, 0, 1000, 700}, {300.5, 200.25, 40, 30}, {-50, -50, 60, 60},
                                {640, 410, 1, 1},  {0, 350, 1000, 2},       {2000, 2000, 10, 10}};
        for (const QRectF &area : areas) {
            QVector<StrokeIndex::Found> found;
            ASSERT_TRUE(page.strokeIndex().strokesIn(area, &found));
            QSet<QGraphicsItem *> got;
            for (const StrokeIndex::Found &f : found)
                got.insert(f.stroke);
            QSet<QGraphicsItem *> expected;
            for (QGraphicsItem *item : page.items()) {
                const QRectF b = item->sceneBoundingRect();
                if (b.left() <= area.right() && area.left() <= b.right() && b.top() <= area.bottom()
                    && area.top() <= b.bottom())
                    expected.insert(item);
            }
            EXPECT_EQ(got, expected) << "area " << area.x() << "," << area.y() << " " << area.width() << "x"
                                     << area.height();
        }
    };
    const EditStep steps[] = {
        {"written", [] {}},
        {"moved by their points",
         [&] {
             all[3]->moveStrokes({230.5, 140});
             all[4]->moveStrokes({-80, 300});
         }},
        {"moved, turned and scaled by Qt",
         [&] {
             all[6]->setPos(310.25, 95);
             all[8]->setRotation(35);
             all[10]->setScale(2.5);
             all[12]->setTransform(QTransform::fromTranslate(-120, 44));
         }},
        {"moved by Qt without telling",
         [&] {
             all[5]->setPos(400, 250);
             all[7]->setRotation(-20);
         }},
        {"wider pen",
         [&] {
             QPen pen = all[14]->m_pen;
             pen.setWidth(40);
             all[14]->setPen(pen);
         }},
        {"removed, deleted and put back",
         [&] {
             page.removeItem(all[20]);
             removed.reset(all[20]);
             delete all[21];
             all[21] = nullptr;
             page.removeItem(all[22]);
             page.addItem(all[22]);
         }},
        {"given a parent that then moves",
         [&] {
             held = all[30];
             held->setParentItem(all[31]);
             all[31]->setPos(0, 260);
         }},
        {"let go by its parent", [&] { held->setParentItem(nullptr); }},
        {"flag taken away, then moved",
         [&] {
             all[40]->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
             all[40]->setPos(-300, 0);
         }},
        {"drawing begun",
         [&] {
             // With its moves reported: its growth is reported all the same.
             drawing = new ShapePenItem(ShapeMode::Pen, nullptr, &page);
             drawing->setPen(QPen(Qt::black, 4));
             drawing->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
             page.addItem(drawing);
             draw(0, 3);
         }},
        {"drawing grown", [&] { draw(3, 30); }},
        {"drawn", [&] { drawing->refresh(nullptr, &page, true); }},
        {"the long one cut short",
         [&] {
             wide->setPoints({{5, 5}, {60, 40}});
             wide->redraw(&page);
         }},
        {"page emptied", [&] { page.clear(); }},
    };
    for (const EditStep &step : steps) {
        step.run();
        check(step.name);
    }
}

// Against a walk over every stroke, in arrival order: strokes of equal z
// stack as Qt stacks them, in the order they last joined the page.
TEST(StrokeLookup, KeepsTheOrderStrokesJoinedThePageIn)
{
    QObject owner;
    PageScene page(nullptr, 1, ShapeMode::Pen, &owner);
    ShapePenItem *a = finishedStroke(&page, wave({10, 10}, 10, 5, 3), 3, false);
    ShapePenItem *b = finishedStroke(&page, wave({12, 11}, 10, 5, 3), 3, false);
    const auto order = [&](ShapePenItem *stroke) {
        QVector<StrokeIndex::Found> found;
        page.strokeIndex().strokesIn(QRectF(0, 0, 100, 100), &found);
        for (const StrokeIndex::Found &f : found)
            if (f.stroke == stroke)
                return f.order;
        ADD_FAILURE() << "not found";
        return std::uint64_t(0);
    };
    EXPECT_LT(order(a), order(b));
    page.removeItem(a);
    page.addItem(a);
    EXPECT_GT(order(a), order(b)) << "put back, it joined last";
    b->setParentItem(a);
    b->setParentItem(nullptr);
    EXPECT_GT(order(b), order(a)) << "let go by a parent, it joined last";
}

// The page in the window, dense with strokes, painted from the view's cache
// after each step (its stale parts painted with the strokes the page's
// lookup finds there) and compared with QGraphicsView's own paint of every
// item.
TEST_F(CachedView, PartsPaintedFromThePageLookupMatchQtsPaint)
{
    // Rows of short strokes close enough to overlap, in several pens, with
    // highlighter among them; two strokes of equal z across them.
    for (int i = 0; i < 420; ++i) {
        const QPointF start = scenePos({60 + (i % 6) * 120, 80}) + QPointF(0.37 * (i % 3), (i / 6) * 7.3);
        const bool highlighter = i % 9 == 4;
        finishedStroke(page, wave(start, 26, 4.1, 3 + i % 3), highlighter ? 10 : 1 + i % 4, i % 2 == 0,
                       highlighter ? ShapeMode::Highlighter : ShapeMode::Pen,
                       highlighter ? "#e0d020" : (i % 2 ? "#402010" : "#104070"));
    }
    ShapePenItem *red =
        finishedStroke(page, wave(scenePos({100, 300}), 40, 6.2, 4), 6, true, ShapeMode::Pen, "#d02020");
    ShapePenItem *blue =
        finishedStroke(page, wave(scenePos({104, 301}), 40, 6.2, -4), 6, true, ShapeMode::Pen, "#2020d0");
    blue->setZValue(red->zValue());
    window->setMode(ShapeMode::Pen);
    QCoreApplication::processEvents();
    QUndoStack *undo = page->undoStack();
    ShapePenItem *added = nullptr;
    struct Step
    {
        const char *name;
        std::function<void()> run;
        bool lookedUp; // the page's lookup served the repaint
    };
    const Step steps[] = {
        {"stroke added",
         [&] {
             added = finishedStroke(page, wave(scenePos({200, 150}), 30, 5.5, 9), 5, true);
         },
         true},
        {"stroke deleted", [&] { delete added; }, true},
        {"stroke of equal z put back, now above",
         [&] {
             page->removeItem(red);
             page->addItem(red);
         },
         true},
        {"stroke moved by its points", [&] { red->moveStrokes(QPointF(13.5, 6.25)); }, true},
        {"stroke moved and turned by Qt",
         [&] {
             blue->setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
             blue->setPos(20.5, -8.25);
             blue->setRotation(6);
         },
         true},
        {"stroke turned back without telling",
         [&] {
             blue->setFlag(QGraphicsItem::ItemSendsGeometryChanges, false);
             blue->setRotation(0);
             blue->setPos(0, 0);
         },
         true},
        {"pen widened",
         [&] {
             QPen pen = red->m_pen;
             pen.setWidth(21);
             red->setPen(pen);
             red->redraw(page);
         },
         true},
        {"stroke raised", [&] { blue->setZValue(page->getZValue()); }, true},
        {"pen stroke",
         [&] {
             gesture(line({150, 200}, {520, 330}));
         },
         true},
        {"undo", [&] { undo->undo(); }, true},
        {"redo", [&] { undo->redo(); }, true},
        {"eraser cut across the rows",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({330, 90}, {345, 450}, 30));
         },
         true},
        {"undo of the cut", [&] { undo->undo(); }, true},
        {"redo of the cut", [&] { undo->redo(); }, true},
        {"stroke half drawn",
         [&] {
             window->setMode(ShapeMode::Pen);
             const QVector<QPoint> points = line({100, 420}, {600, 120}, 16);
             press(points.first());
             for (int i = 1; i < points.size(); ++i) {
                 drag(points.at(i));
                 QCoreApplication::processEvents();
             }
         },
         false},
        {"stroke finished",
         [&] {
             release({600, 120});
         },
         false},
        {"background colour",
         [&] { window->updateBackgroundSolidColor(QColor(200, 230, 250), true, true, false); }, true},
        {"grid lines",
         [&] {
             window->updateBackgroundSolidColor(QColor(250, 250, 235), true, true, true);
             window->backgroundGridLinesSet(true);
             window->updateBackgroundGridLines(true, Qt::blue, 2, 40, 1.0, QSize(1024, 768), 0);
         },
         true},
        {"zoomed in", [&] { window->zoomIn(); }, true},
        {"eraser cut while zoomed",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({420, 100}, {400, 500}, 30));
         },
         true},
        {"view turned",
         [&] {
             view->rotate(4);
             finishedStroke(page, wave(scenePos({300, 300}), 30, 4.5, 7), 4, true);
         },
         true},
        {"background picture: Qt paints",
         [&] {
             QImage picture(317, 203, QImage::Format_RGB32);
             for (int y = 0; y < picture.height(); ++y)
                 for (int x = 0; x < picture.width(); ++x)
                     picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
             // As the background dialog applies it: with the colour, which
             // repaints the page.
             window->updateBackgroundImage(&picture, 1, 0, 0.7);
             window->updateBackgroundSolidColor(QColor(230, 240, 200), true, true, false);
         },
         false},
        {"eraser cut over the picture",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({300, 120}, {280, 480}, 30));
         },
         false},
        {"gradient: Qt paints",
         [&] { window->updateBackgroundGradientColor(Qt::yellow, Qt::darkGreen, true, false, false); },
         false},
        {"picture added: Qt paints",
         [&] {
             QPixmap picture(120, 80);
             picture.fill(QColor(30, 140, 60));
             ASSERT_NE(page->addImageItem(&picture), nullptr);
         },
         false},
    };
    for (const Step &step : steps) {
        shown();
        const int before = view->lookupRenders();
        step.run();
        QCoreApplication::processEvents();
        expectAsPaintedAfresh(step.name);
        if (step.lookedUp) {
            EXPECT_GT(view->lookupRenders(), before) << step.name << ": painted without the lookup";
        }
    }
}

} // namespace

namespace {

// Ticks with a short stroke across each, as quick handwriting gives them:
// press, moves and release of each as pointer events in turn.
struct PointerStep
{
    enum Kind { Press, Move, Release } kind;
    QPoint at;
};

QVector<PointerStep> ticksAndCrosses(QPoint from, int count)
{
    QVector<PointerStep> steps;
    for (int k = 0; k < count; ++k) {
        const QPoint o = from + QPoint(22 * k, 0);
        steps += {{PointerStep::Press, o},
                  {PointerStep::Move, o + QPoint(6, 9)},
                  {PointerStep::Move, o + QPoint(12, 16)},
                  {PointerStep::Move, o + QPoint(20, 14)},
                  {PointerStep::Release, o + QPoint(20, 14)},
                  {PointerStep::Press, o + QPoint(14, -4)},
                  {PointerStep::Move, o + QPoint(10, 8)},
                  {PointerStep::Move, o + QPoint(4, 20)},
                  {PointerStep::Release, o + QPoint(4, 20)}};
    }
    return steps;
}

} // namespace

// Short strokes written faster than the view paints: the window paints
// after every few pointer events (1 to 9), so that a paint finds one or more
// strokes begun, drawn and finished since the last one, beside and across
// the stroke it followed. All the ink shows, whether the page has reported
// its changes before each paint (the event loop ran) or not yet (a
// synchronous repaint, an expose).
TEST_F(CachedView, ShortStrokesWrittenQuicklyAllShowWhateverThePaintsMissed)
{
    window->setMode(ShapeMode::Pen);
    QCoreApplication::processEvents();
    shown();
    const QVector<PointerStep> steps = ticksAndCrosses({200, 300}, 10);
    for (const bool reported : {true, false}) {
        for (int every = 1; every <= 9; ++every) {
            SCOPED_TRACE(testing::Message() << "a paint every " << every << " pointer events"
                                            << (reported ? "" : ", the page's reports still queued"));
            page->clearScene();
            QCoreApplication::processEvents();
            shown();
            for (int i = 0; i < steps.size(); ++i) {
                const PointerStep &step = steps.at(i);
                if (step.kind == PointerStep::Press)
                    press(step.at);
                else if (step.kind == PointerStep::Move)
                    drag(step.at);
                else
                    release(step.at);
                if ((i + 1) % every == 0) {
                    if (reported)
                        QCoreApplication::processEvents();
                    shown();
                }
            }
            QCoreApplication::processEvents();
            expectAsPaintedAfresh("after the strokes");
        }
    }
}

// Whether the view follows a new stroke live, decided from the page's count
// of its items by kind: anything that may repaint on its own below the
// stroke, anything the view does not know and anything at or above the
// stroke's z stops it, also when it arrives in the same turn as the press;
// what the view knows does not. The pixels are those of a fresh paint
// either way.
TEST_F(CachedView, ANewStrokeIsFollowedOnlyWhereNothingElseMayChangeBelowIt)
{
    const CaretStill still;
    window->setMode(ShapeMode::Pen);
    // A text box has the focus only on an active page.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    std::vector<std::unique_ptr<QGraphicsItem>> foreign;
    const auto foreignItem = [&](QGraphicsItem *parent) {
        auto *item = new QGraphicsRectItem(0, 0, 40, 30, parent);
        item->setBrush(Qt::darkCyan);
        item->setZValue(-1);
        if (!parent) {
            item->setPos(scenePos({600, 560}));
            page->addItem(item);
            foreign.emplace_back(item);
        }
        return item;
    };
    const auto strokeAtZ = [&](double z) {
        QVector<QPointF> points = wave(scenePos({560, 520}), 20, 4, 5);
        auto *stroke =
            new ShapePenItem(ShapeMode::Pen, nullptr, page, points, QStringLiteral("#a03020"), z, 5);
        stroke->refresh(nullptr, page, true);
        page->addItem(stroke);
    };
    // The first two strokes of the page as the members of a new group.
    const auto groupOfTwo = [&] {
        auto *group = new SelectionGroup(page);
        QList<QGraphicsItem *> members;
        for (ShapePenItem *stroke : itemsOf<ShapePenItem>(ItemType::Stroke).mid(0, 2))
            members.append(stroke);
        group->setItems(members);
        page->addToUndoStack(new CreateGroup(group, page));
    };
    // A text box written in the text mode, the pen chosen again.
    ShapeTextItem *box = nullptr;
    const auto writeBox = [&] {
        window->setMode(ShapeMode::Text);
        click({600, 600});
        typeText(QStringLiteral("Ink 42"));
        click({700, 650});
        window->setMode(ShapeMode::Pen);
        box = itemsOf<ShapeTextItem>(ItemType::TextBox).value(0);
        ASSERT_NE(box, nullptr);
        box->setZValue(-1);
    };
    struct Case
    {
        const char *name;
        std::function<void()> before; // before the press, painted
        std::function<void()> sameTurn; // after the press, before any paint
        bool follows;
        // Qt draws the dashed frame of a box with the focus with the dashes
        // where the repaint's clip puts them: only the pixels elsewhere are
        // those of a fresh paint.
        QRect framed = QRect();
    };
    const Case cases[] = {
        {"nothing else", nullptr, nullptr, true},
        {"a web item below it, added in the same turn", nullptr,
         [&] {
             auto *web = new WebViewItem();
             web->setZValue(-1);
             web->setPos(scenePos({600, 520}));
             page->addItem(web);
         },
         false},
        {"a foreign item below it, added in the same turn", nullptr, [&] { foreignItem(nullptr); }, false},
        {"a foreign item made as the child of ink on the page", nullptr,
         [&] { foreignItem(itemsOf<ShapePenItem>(ItemType::Stroke).first()); }, false},
        {"a foreign item that has gone again", [&] { foreign.clear(); }, nullptr, true},
        {"a text box taking the focus in the same turn", writeBox,
         [&] {
             // As while it is being edited.
             box->setTextInteractionFlags(Qt::TextEditorInteraction);
             box->setFocus();
             ASSERT_TRUE(page->isActive());
             ASSERT_TRUE(box->hasFocus());
         },
         false, QRect(560, 560, 440, 120)},
        {"a text box written and selected once (its handle beside it)",
         [&] {
             writeBox();
             box->setSelected(true);
             box->setSelected(false);
         },
         nullptr, true},
        {"ink added at its z in the same turn", nullptr, [&] { strokeAtZ(page->currentStroke()->zValue()); },
         false},
        {"ink added above it in the same turn", nullptr,
         [&] { strokeAtZ(page->currentStroke()->zValue() + 1); }, false},
        {"ink grouped, taken off and put back",
         [&] {
             groupOfTwo();
             page->undoStack()->undo();
             page->undoStack()->redo();
             ShapePenItem *last = itemsOf<ShapePenItem>(ItemType::Stroke).last();
             page->deleteItem(last);
             page->undoStack()->undo();
         },
         nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page->clearScene();
        for (int i = 0; i < 8; ++i)
            finishedStroke(page, wave({60.0 + 9 * (i % 8), 80.0 + 11 * i}, 40, 3.1, 5 + i % 4), 1 + i % 5,
                           i % 2 == 0);
        if (c.before)
            c.before();
        QCoreApplication::processEvents();
        shown();
        // Live following may give up under load (a late report of an earlier
        // change): a stroke that may be followed is tried a few times.
        bool followed = false;
        for (int attempt = 0; attempt < (c.follows ? 3 : 1) && !followed; ++attempt) {
            const QVector<QPoint> path = line({140, 150 + 30 * attempt}, {420, 170 + 30 * attempt}, 10);
            press(path.first());
            if (c.sameTurn)
                c.sameTurn();
            for (int i = 1; i < path.size(); ++i) {
                drag(path.at(i));
                QCoreApplication::processEvents();
                shown();
                followed = followed || view->paintCache().liveItem(page) == page->currentStroke();
            }
            expectAsPaintedAfresh("while drawn", c.framed);
            release(path.last());
            QCoreApplication::processEvents();
            expectAsPaintedAfresh("released", c.framed);
        }
        EXPECT_EQ(followed, c.follows);
        box = nullptr;
    }
    foreign.clear();
}

// A stroke once selected keeps its selection handle, hidden: repaints of
// the page go through its lookup again once nothing shows a handle, and
// every picture matches Qt's paint, also while one does; on a page whose
// strokes stand in holders too.
class CachedViewAfterSelection : public CachedView, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override { StrokeContainers::setThreshold(StrokeContainers::kDefaultThreshold); }
    // A view point on the stroke's line.
    QPoint on(const ShapePenItem *stroke) const
    {
        return view->mapFromScene(stroke->mapToScene(stroke->path().pointAtPercent(0.5)));
    }
    QPoint markerOf(const ShapePenItem *stroke, int position) const
    {
        const VLResizeMarker *marker = stroke->handle() ? stroke->handle()->marker(position) : nullptr;
        return marker ? view->mapFromScene(marker->sceneBoundingRect().center()) : QPoint();
    }
};

TEST_P(CachedViewAfterSelection, RepaintsGoThroughThePageLookupAgainWithQtsPixels)
{
    const bool holders = GetParam();
    if (holders)
        StrokeContainers::setThreshold(100);
    QVector<ShapePenItem *> strokes;
    for (int i = 0; i < 320; ++i) {
        const QPointF start = scenePos({60 + (i % 8) * 80, 80}) + QPointF(0.31 * (i % 3), (i / 8) * 9.7);
        strokes.append(finishedStroke(page, wave(start, 16, 4.3, 3), 1 + i % 3, i % 2 == 0, ShapeMode::Pen,
                                      i % 2 ? "#402010" : "#104070"));
    }
    window->setMode(ShapeMode::Pen);
    QCoreApplication::processEvents();
    ASSERT_EQ(page->strokeContainers()->containerCount() > 0, holders);
    // In the last row and column: nothing below or right of its markers.
    ShapePenItem *target = strokes.last();
    ShapePenItem *inBand = strokes.at(8 * 8 + 1);
    QUndoStack *undo = page->undoStack();
    const QPoint off(700, 600);
    const auto expectNoHandleShown = [&] {
        EXPECT_TRUE(page->selectedItems().isEmpty());
        EXPECT_EQ(page->shownHandlePartCount(), 0);
        ASSERT_NE(target->handle(), nullptr);
        EXPECT_FALSE(target->handle()->isVisible());
    };
    enum class Lookup { Serves, Any };
    struct Step
    {
        const char *name;
        std::function<void()> run;
        Lookup lookup;
    };
    const Step steps[] = {
        {"a stroke selected by a click",
         [&] {
             window->setPointerMode();
             click(on(target));
             ASSERT_TRUE(target->isSelected());
             ASSERT_TRUE(target->handle() && target->handle()->isVisible());
         },
         Lookup::Any},
        {"the selected stroke dragged", [&] { gesture(line(on(target), on(target) + QPoint(30, 20))); },
         Lookup::Any},
        {"deselected by a click off it",
         [&] {
             click(off);
             expectNoHandleShown();
         },
         Lookup::Serves},
        {"eraser cut across the rows",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({250, 90}, {265, 480}, 30));
         },
         Lookup::Serves},
        {"undo of the cut", [&] { undo->undo(); }, Lookup::Serves},
        {"several selected by a band",
         [&] {
             window->setPointerMode();
             gesture(line({40, 150}, {300, 260}));
             ASSERT_GT(page->selectedItems().size(), 1);
             ASSERT_TRUE(inBand->isSelected());
             EXPECT_GT(page->shownHandlePartCount(), 0);
         },
         Lookup::Any},
        {"moved together", [&] { gesture(line(on(inBand), on(inBand) + QPoint(25, 15))); }, Lookup::Any},
        {"deselected together",
         [&] {
             click(off);
             expectNoHandleShown();
             EXPECT_FALSE(inBand->handle()->isVisible());
         },
         Lookup::Serves},
        {"a stroke selected again", [&] { click(on(target)); }, Lookup::Any},
        {"a stroke added over its rotate marker, away from it",
         [&] {
             ASSERT_TRUE(target->handle() && target->handle()->rotator());
             const QRectF marker = target->handle()->rotator()->sceneBoundingRect();
             ASSERT_FALSE(marker.intersects(target->sceneBoundingRect()));
             // Over the marker's top: clear of the stem the frame draws
             // below it, beyond the frame's own bounds, which a partial
             // paint of Qt's leaves out.
             finishedStroke(page, wave(marker.center() - QPointF(20, 15), 10, 4, 2), 2, false);
         },
         Lookup::Any},
        {"resized through its handle",
         [&] {
             ASSERT_TRUE(target->isSelected());
             const QRectF was = target->sceneBoundingRect();
             const QPoint corner = markerOf(target, 4);
             ASSERT_FALSE(corner.isNull());
             gesture(line(corner, corner + QPoint(40, 30), 8));
             ASSERT_NE(target->sceneBoundingRect(), was) << "the drag resized the stroke";
         },
         Lookup::Any},
        {"deselected after the resize",
         [&] {
             click(off);
             expectNoHandleShown();
         },
         Lookup::Serves},
        {"undo of the resize", [&] { undo->undo(); }, Lookup::Serves},
        {"redo of the resize", [&] { undo->redo(); }, Lookup::Serves},
        {"eraser cut across the once selected",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line(on(inBand) + QPoint(-30, -40), on(target) + QPoint(10, 20), 30));
         },
         Lookup::Serves},
        {"undo of that cut", [&] { undo->undo(); }, Lookup::Serves},
    };
    for (const Step &step : steps) {
        shown();
        const int before = view->lookupRenders();
        step.run();
        QCoreApplication::processEvents();
        expectAsPaintedAfresh(step.name);
        if (step.lookup == Lookup::Serves) {
            EXPECT_GT(view->lookupRenders(), before) << step.name << ": painted without the lookup";
        }
    }
}

// A selected stroke that leaves the page (deleted, its drawing undone)
// takes its shown handle with it: the frame and the rotate stem it drew go
// from the view's pixels too, and the page's lookup serves the view again.
TEST_P(CachedViewAfterSelection, ASelectedStrokeLeavingThePageTakesItsHandlePixels)
{
    if (GetParam())
        StrokeContainers::setThreshold(100);
    QVector<ShapePenItem *> strokes;
    for (int i = 0; i < 160; ++i) {
        const QPointF start = scenePos({60 + (i % 8) * 80, 80}) + QPointF(0.31 * (i % 3), (i / 8) * 9.7);
        strokes.append(finishedStroke(page, wave(start, 16, 4.3, 3), 1 + i % 3, i % 2 == 0));
    }
    window->setMode(ShapeMode::Pen);
    QCoreApplication::processEvents();
    QUndoStack *undo = page->undoStack();
    const auto selectOne = [&](ShapePenItem *stroke) {
        window->setPointerMode();
        click(on(stroke));
        ASSERT_TRUE(stroke->isSelected());
        ASSERT_TRUE(stroke->handle() && stroke->handle()->isVisible());
        QCoreApplication::processEvents();
        shown();
    };
    struct Step
    {
        const char *name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a selected stroke deleted",
         [&] {
             selectOne(strokes.at(8 * 10 + 3));
             page->deleteItem(strokes.at(8 * 10 + 3));
         }},
        {"its deletion undone", [&] { undo->undo(); }},
        {"a selected stroke erased",
         [&] {
             ShapePenItem *stroke = strokes.at(8 * 16 + 4);
             selectOne(stroke);
             window->setMode(ShapeMode::Eraser);
             const QPoint at = on(stroke);
             gesture(line(at + QPoint(-5, -30), at + QPoint(5, 30), 20));
         }},
        {"a selected stroke deleted outright (as a peer's removal does)",
         [&] {
             ShapePenItem *stroke = strokes.at(8 * 18 + 1);
             selectOne(stroke);
             strokes.removeOne(stroke);
             delete stroke;
         }},
        {"a selected stroke resized, the resize undone while it stays selected",
         [&] {
             ShapePenItem *stroke = strokes.at(8 * 12 + 5);
             selectOne(stroke);
             const QPoint corner = markerOf(stroke, 4);
             ASSERT_FALSE(corner.isNull());
             gesture(line(corner, corner + QPoint(40, 30), 8));
             QCoreApplication::processEvents();
             shown();
             undo->undo();
             QCoreApplication::processEvents();
             expectAsPaintedAfresh("undone, still selected");
             click({700, 600});
         }},
        {"a selected stroke dragged, the move undone while it stays selected",
         [&] {
             ShapePenItem *stroke = strokes.at(8 * 14 + 2);
             selectOne(stroke);
             click(on(stroke));
             gesture(line(on(stroke), on(stroke) + QPoint(30, 40)));
             QCoreApplication::processEvents();
             shown();
             undo->undo();
             QCoreApplication::processEvents();
             expectAsPaintedAfresh("undone, still selected");
             click({700, 600});
         }},
        {"a new stroke selected, then its drawing undone",
         [&] {
             window->setMode(ShapeMode::Pen);
             gesture(line({300, 420}, {420, 440}));
             ShapePenItem *fresh = nullptr;
             for (ShapePenItem *stroke : itemsOf<ShapePenItem>(ItemType::Stroke))
                 if (!strokes.contains(stroke))
                     fresh = stroke;
             ASSERT_NE(fresh, nullptr);
             selectOne(fresh);
             undo->undo();
         }},
    };
    for (const Step &step : steps) {
        shown();
        step.run();
        QCoreApplication::processEvents();
        const int before = view->lookupRenders();
        expectAsPaintedAfresh(step.name);
        EXPECT_EQ(page->shownHandlePartCount(), 0) << step.name;
        // A stroke drawn afterwards is painted through the lookup again.
        window->setMode(ShapeMode::Pen);
        gesture(line({500, 150}, {560, 170}, 6));
        QCoreApplication::processEvents();
        shown();
        EXPECT_GT(view->lookupRenders(), before) << step.name << ": painted without the lookup";
        undo->undo();
        QCoreApplication::processEvents();
    }
}

// A text box's handle stands beside it at the top level: the box deleted
// while selected leaves no shown handle part behind, nor a count of one,
// and the page of strokes goes through its lookup again.
TEST_F(CachedView, ATextBoxDeletedWhileSelectedLeavesNoHandleShown)
{
    for (int i = 0; i < 40; ++i)
        finishedStroke(page, wave(scenePos({60 + (i % 8) * 80, 80}) + QPointF(0, (i / 8) * 12.5), 16, 4.3, 3), 2,
                       false);
    const auto expectCounted = [&](const char *what) {
        int parts = 0;
        int shownParts = 0;
        for (QGraphicsItem *item : page->items())
            if (item->type() == ItemType::Handle) {
                ++parts;
                shownParts += item->isVisible() ? 1 : 0;
            }
        EXPECT_EQ(page->handlePartCount(), parts) << what;
        EXPECT_EQ(page->shownHandlePartCount(), shownParts) << what;
    };
    window->setMode(ShapeMode::Text);
    click({300, 450});
    typeText(QStringLiteral("Ink"));
    click({700, 600});
    window->setPointerMode();
    ShapeTextItem *box = itemsOf<ShapeTextItem>(ItemType::TextBox).value(0);
    ASSERT_NE(box, nullptr);
    box->setSelected(true);
    QCoreApplication::processEvents();
    shown();
    expectCounted("selected");
    page->deleteItem(box);
    QCoreApplication::processEvents();
    expectCounted("deleted");
    expectAsPaintedAfresh("the box deleted");
    click({700, 600});
    QCoreApplication::processEvents();
    expectCounted("clicked off");
    EXPECT_EQ(page->shownHandlePartCount(), 0);
    const int before = view->lookupRenders();
    window->setMode(ShapeMode::Pen);
    gesture(line({500, 350}, {560, 370}, 6));
    QCoreApplication::processEvents();
    expectAsPaintedAfresh("a stroke after");
    EXPECT_GT(view->lookupRenders(), before) << "painted without the lookup";
    page->undoStack()->undo();
    page->undoStack()->undo();
    QCoreApplication::processEvents();
    expectCounted("the deletion undone");
    expectAsPaintedAfresh("the deletion undone");
}

INSTANTIATE_TEST_SUITE_P(Pages, CachedViewAfterSelection, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "InHolders" : "Flat");
                         });

// The page's count of its items by kind stays that of its items through
// the edits that add, remove, regroup and free them; it is what lets a view
// skip a walk over the page.
TEST_F(CachedView, ThePageCountsItsItemsByKindThroughEveryEdit)
{
    const auto expectCounted = [&](const char *what) {
        SCOPED_TRACE(what);
        int known = 0;
        int web = 0;
        int handleParts = 0;
        int shownHandleParts = 0;
        for (QGraphicsItem *item : page->items()) {
            if (item->type() == ItemType::Handle) {
                ++handleParts;
                shownHandleParts += item->isVisible() ? 1 : 0;
            }
            switch (item->type()) {
            case ItemType::Web:
                ++web;
                break;
            case ItemType::Stroke:
            case ItemType::Shape:
            case ItemType::TextBox:
            case ItemType::Group:
            case ItemType::GroupMarker:
            case ItemType::Handle:
                ++known;
                break;
            default:
                ADD_FAILURE() << "an item of type " << item->type();
            }
        }
        EXPECT_EQ(page->knownItemCount(), known);
        EXPECT_EQ(page->webItemCount(), web);
        EXPECT_EQ(page->handlePartCount(), handleParts);
        EXPECT_EQ(page->shownHandlePartCount(), shownHandleParts);
        EXPECT_EQ(page->otherItemCount(), 0);
    };
    const EditStep steps[] = {
        {"strokes",
         [&] {
             window->setMode(ShapeMode::Pen);
             for (int i = 0; i < 4; ++i)
                 gesture(line({120, 120 + 40 * i}, {420, 140 + 40 * i}));
         }},
        {"a stroke selected (its handle and markers)",
         [&] {
             window->setPointerMode();
             click({270, 170});
         }},
        {"the selected stroke deleted",
         [&] {
             const QList<QGraphicsItem *> selected = page->selectedItems();
             ASSERT_FALSE(selected.isEmpty());
             page->deleteItem(selected.first());
         }},
        {"undo", [&] { page->undoStack()->undo(); }},
        {"a group of two",
         [&] {
             auto *group = new SelectionGroup(page);
             QList<QGraphicsItem *> members;
             for (ShapePenItem *stroke : itemsOf<ShapePenItem>(ItemType::Stroke).mid(0, 2))
                 members.append(stroke);
             group->setItems(members);
             page->addToUndoStack(new CreateGroup(group, page));
         }},
        {"the group undone", [&] { page->undoStack()->undo(); }},
        {"and redone", [&] { page->undoStack()->redo(); }},
        {"a text box, selected",
         [&] {
             window->setMode(ShapeMode::Text);
             click({300, 450});
             typeText(QStringLiteral("Ink"));
             click({700, 600});
             window->setPointerMode();
             if (ShapeTextItem *box = itemsOf<ShapeTextItem>(ItemType::TextBox).value(0))
                 box->setSelected(true);
         }},
        {"a web item",
         [&] {
             auto *web = new WebViewItem();
             web->setPos(scenePos({500, 500}));
             page->addToUndoStack(new AddCommand(web, page));
         }},
        {"eraser cut",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({300, 100}, {305, 330}));
         }},
        {"everything undone",
         [&] {
             while (page->undoStack()->canUndo())
                 page->undoStack()->undo();
         }},
        {"everything redone",
         [&] {
             while (page->undoStack()->canRedo())
                 page->undoStack()->redo();
         }},
        {"a copy of the page", [&] { window->addPageAfter(); }},
        {"the page cleared",
         [&] {
             window->pagePrevious();
             page = window->m_currentPage;
             page->clearScene();
         }},
    };
    for (const EditStep &step : steps) {
        step.run();
        page = window->m_currentPage;
        // Markers of a freed handle go from the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        expectCounted(step.name);
    }
}

// A change the view repaints leaves none of the page stale: the page marks
// a wider margin around a change than the view repaints around it, and that
// frame is painted with the change, not by a later paint on its own (the
// first stroke after a full page was painted again paid for the whole
// page's outline).
TEST_F(CachedView, AChangeIsRepaintedWithoutAStaleFrameAroundIt)
{
    for (int i = 0; i < 20; ++i)
        finishedStroke(page, wave({60.0 + 9 * (i % 8), 80.0 + 11 * i}, 40, 3.1, 5 + i % 4), 1 + i % 5,
                       i % 2 == 0);
    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the pen chosen (every item changes)", [&] { window->setMode(ShapeMode::Pen); }},
        {"the pointer chosen", [&] { window->setPointerMode(); }},
        {"a stroke added",
         [&] {
             finishedStroke(page, wave({300.5, 300.25}, 20, 5.3, 8), 6, false);
         }},
        {"a stroke moved", [&] { itemsOf<ShapePenItem>(ItemType::Stroke).first()->moveBy(13.3, 7.6); }},
        {"a stroke taken off",
         [&] {
             page->undoStack()->push(
                 new DeleteCommand(page, itemsOf<ShapePenItem>(ItemType::Stroke).first()));
         }},
    };
    // Counts the viewport's paints.
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    view->viewport()->installEventFilter(&paints);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::processEvents();
        shown();
        ASSERT_TRUE(view->paintCache().stale(page).isEmpty());
        paints.count = 0;
        c.change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
        const QRegion stale = view->paintCache().stale(page);
        EXPECT_TRUE(stale.isEmpty()) << "stale after the view's repaint: " << stale.boundingRect().width()
                                     << "x" << stale.boundingRect().height() << " in " << stale.rectCount()
                                     << " rectangles";
        expectAsPaintedAfresh("after the change");
    }
    view->viewport()->removeEventFilter(&paints);
}

namespace {

// The page's lookup against Qt's own stacking of the page, through the
// window's edits that restack, copy, regroup, move, cut and paste ink: the
// lookup's order (z, then arrival) is the order a partial repaint paints
// strokes in, and each stroke is found where it now lies.
TEST_F(CachedView, ThePageLookupStacksAndPlacesStrokesAsQtThroughEveryEdit)
{
    window->setMode(ShapeMode::Pen);
    for (int i = 0; i < 24; ++i)
        gesture(line({100 + (i % 6) * 40, 100 + (i / 6) * 30}, {300 + (i % 6) * 40, 160 + (i / 6) * 30}, 10));
    QCoreApplication::processEvents();
    const auto strokes = [&] { return itemsOf<ShapePenItem>(ItemType::Stroke); };
    const auto select = [&](const QList<int> &which) {
        page->clearSelection();
        const QList<ShapePenItem *> all = strokes();
        for (int i : which)
            all.at(i % all.size())->setSelected(true);
    };
    const auto run = [&](QAction *action) {
        ASSERT_NE(action, nullptr);
        action->setEnabled(true);
        action->trigger();
    };
    // A drag of the stroke at index which from the middle of its points.
    const auto dragStroke = [&](int which, QPoint by) {
        ShapePenItem *stroke = strokes().at(which);
        const QPoint at = view->mapFromScene(stroke->mapToScene(stroke->m_points.at(stroke->m_points.size() / 2)));
        press(at);
        for (int i = 1; i <= 6; ++i) {
            drag(at + by * i / 6);
            QCoreApplication::processEvents();
        }
        release(at + by);
    };
    QUndoStack *undo = page->undoStack();
    const EditStep steps[] = {
        {"written", [] {}},
        {"sent to back",
         [&] {
             window->setPointerMode();
             select({3, 5, 7});
             run(window->m_sendToBackAction);
         }},
        {"brought forward (to the z of what it meets)",
         [&] {
             select({1});
             run(window->m_bringForwardAction);
         }},
        {"sent backward",
         [&] {
             select({2});
             run(window->m_sendBackwardAction);
         }},
        {"undo", [&] { undo->undo(); }},
        {"redo", [&] { undo->redo(); }},
        {"duplicated",
         [&] {
             select({4, 6});
             run(window->m_duplicateAction);
         }},
        {"grouped",
         [&] {
             select({8, 9, 10});
             run(window->m_groupAction);
         }},
        {"ungrouped",
         [&] {
             page->clearSelection();
             for (QGraphicsItem *group : itemsOf<QGraphicsItem>(ItemType::Group))
                 group->setSelected(true);
             run(window->m_ungroupAction);
         }},
        {"ungroup undone", [&] { undo->undo(); }},
        {"group undone", [&] { undo->undo(); }},
        {"given the z of another, grouped and let go again (it joins last)",
         [&] {
             page->clearSelection();
             const QList<ShapePenItem *> all = strokes();
             ShapePenItem *a = all.at(11);
             const double old = a->zValue();
             a->setZValue(all.at(12)->zValue());
             undo->push(new ZValueCommand(a, old));
             select({11, 13});
             run(window->m_groupAction);
             page->clearSelection();
             for (QGraphicsItem *group : itemsOf<QGraphicsItem>(ItemType::Group))
                 group->setSelected(true);
             run(window->m_ungroupAction);
         }},
        {"moved by Qt alone",
         [&] {
             page->clearSelection();
             ShapePenItem *stroke = strokes().at(14);
             ASSERT_TRUE(stroke->flags() & QGraphicsItem::ItemSendsGeometryChanges);
             stroke->setPos(stroke->pos() + QPointF(150, 90));
         }},
        {"dragged by Qt",
         [&] {
             page->clearSelection();
             dragStroke(0, {21, 14});
         }},
        {"selection dragged",
         [&] {
             select({0, 1, 2, 3});
             dragStroke(1, {21, -14});
         }},
        {"turned", [&] { run(window->m_rotateRightAction); }},
        {"flipped", [&] { run(window->m_flipHorAction); }},
        {"turn and flip undone",
         [&] {
             undo->undo();
             undo->undo();
         }},
        {"erased",
         [&] {
             window->setMode(ShapeMode::Eraser);
             gesture(line({200, 80}, {230, 300}, 20));
         }},
        {"erase undone", [&] { undo->undo(); }},
        {"erase redone", [&] { undo->redo(); }},
        {"cut",
         [&] {
             window->setPointerMode();
             select({0, 2});
             run(window->m_cutAction);
         }},
        {"pasted", [&] { run(window->m_pasteAction); }},
    };
    for (const EditStep &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        QCoreApplication::processEvents();
        QVector<StrokeIndex::Found> found;
        ASSERT_TRUE(page->strokeIndex().strokesIn(page->sceneRect().adjusted(-200, -200, 200, 200), &found, 1 << 20));
        std::vector<StrokeIndex::Found> stacked(found.begin(), found.end());
        std::sort(stacked.begin(), stacked.end(), [](const StrokeIndex::Found &a, const StrokeIndex::Found &b) {
            const double za = a.stroke->zValue(), zb = b.stroke->zValue();
            return za < zb || (za == zb && a.order < b.order);
        });
        QList<QGraphicsItem *> ours;
        for (const StrokeIndex::Found &f : stacked)
            if (!f.stroke->parentItem())
                ours.append(f.stroke);
        // Qt sorts the items it finds in an area as it stacks them.
        QList<QGraphicsItem *> qts;
        const auto inArea = page->items(page->sceneRect().adjusted(-200, -200, 200, 200),
                                        Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
        for (QGraphicsItem *item : inArea)
            if (item->type() == ItemType::Stroke && !item->parentItem())
                qts.append(item);
        ASSERT_GT(qts.size(), 10);
        EXPECT_EQ(ours, qts) << "stacked differently";
        for (ShapePenItem *stroke : strokes()) {
            QVector<StrokeIndex::Found> at;
            page->strokeIndex().strokesIn(stroke->sceneBoundingRect(), &at);
            EXPECT_TRUE(std::any_of(at.begin(), at.end(), [&](const StrokeIndex::Found &f) { return f.stroke == stroke; }))
                << "not found where it lies";
        }
    }
}

} // namespace
