// A large page keeps its finished strokes in containers; nothing a user, a
// file or a peer sees may differ from the same page without them. Each
// scenario runs twice, with containers switched off and with a low
// threshold, and every step's stacking order, pixels and saved file are
// compared.
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "meeting/meetingfixture.h"
#include "meeting/statemanager.h"
#include "menus/vlmenu.h"
#include "scene/pagescene.h"
#include "scene/strokecontainers.h"
#include "scene/vlview.h"
#include "shell/vellumo.h"

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr int kLowThreshold = 20;

// What one step of a scenario left: the page's content in stacking order,
// what the view and a plain render of the page show, and (where saved) the
// file's bytes.
struct Snapshot
{
    QString step;
    QString listed;
    QString order;
    QImage view;
    QImage render;
    QByteArray saved;
    int containers = 0;
};

class PageRun
{
public:
    // shared: the document is shared through a loopback meeting server, so
    // that peers' strokes arrive as they do in a meeting.
    explicit PageRun(int threshold, bool shared = false)
    {
        StrokeContainers::setThreshold(threshold);
        resetItemIdCounter();
        if (shared) {
            server = std::make_unique<LoopbackMeetingServer>();
            EXPECT_TRUE(server->start());
            meetingtest::storeSettings(server->port(), QStringLiteral("http"), QStringLiteral("ann"),
                                       QStringLiteral("pa55"));
        }
        window = std::make_unique<Vellumo>();
        window->options.autoGroup = false;
        window->resize(1000, 800);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The window fits the page to the view once, a second after it
        // starts: before the scenario, not at a step that depends on how
        // busy the machine is (the two runs would then differ by it).
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->firstViewDue(); }, 20000));
        page = window->m_currentPage;
        port = window->m_view->viewport();
        if (shared) {
            window->m_menus->shareDocument();
            EXPECT_NE(window->m_stateManager.get(), nullptr);
        }
    }
    ~PageRun()
    {
        window.reset();
        server.reset();
        StrokeContainers::setThreshold(StrokeContainers::kDefaultThreshold);
    }

    // Strokes as the page reads them: row after row of short waves.
    void fill(int count, int firstRow = 0)
    {
        for (int i = 0; i < count; ++i) {
            const int row = firstRow + i / 8;
            const QPointF start(20 + (i % 8) * 70, 20 + row * 24);
            QVector<QPointF> points;
            for (int k = 0; k < 12; ++k)
                points.append(start + QPointF(k * 6, 8 * std::sin(k * 0.8)));
            auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, page, points,
                                            i % 2 ? QStringLiteral("#000080") : QStringLiteral("#a02000"),
                                            page->getZValue(), 5);
            stroke->refresh(nullptr, page, true);
            page->addItem(stroke);
        }
    }

    void mouse(QEvent::Type type, QPointF scenePos)
    {
        const QPoint at = window->m_view->mapFromScene(scenePos);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, port->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &event);
        QCoreApplication::processEvents();
    }
    void gesture(const QVector<QPointF> &points)
    {
        mouse(QEvent::MouseButtonPress, points.first());
        for (int i = 1; i + 1 < points.size(); ++i)
            mouse(QEvent::MouseMove, points.at(i));
        mouse(QEvent::MouseButtonRelease, points.last());
    }
    // A stroke drawn with the pen across the page at height y.
    void draw(double x, double y)
    {
        window->setMode(ShapeMode::Pen);
        QVector<QPointF> points;
        for (int k = 0; k < 10; ++k)
            points.append(QPointF(x + k * 12, y + 10 * std::sin(k * 0.9)));
        gesture(points);
    }

    QList<ShapePenItem *> strokes() const
    {
        QList<ShapePenItem *> list;
        for (QGraphicsItem *item : page->items())
            if (item->type() == ItemType::Stroke && !StrokeContainers::pageParent(item))
                list.append(static_cast<ShapePenItem *>(item));
        // By id: both runs pick the same strokes.
        std::sort(list.begin(), list.end(),
                  [](ShapePenItem *a, ShapePenItem *b) { return a->m_id < b->m_id; });
        return list;
    }
    void select(const QList<QGraphicsItem *> &items)
    {
        page->clearSelection();
        for (QGraphicsItem *item : items)
            item->setSelected(true);
    }
    static void run(QAction *action)
    {
        ASSERT_NE(action, nullptr);
        action->setEnabled(true);
        action->trigger();
    }

    void snap(const QString &step, bool save = false)
    {
        // The pointer leaves the view: no item shows as hovered.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(port, &leave);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        Snapshot shot;
        shot.step = step;
        page = window->m_currentPage;
        // What the page's own walks see (Qt lists the items of a page
        // without an index partly by address, so as a set), and the
        // stacking order of everything shown.
        shot.listed = describe(page->items(Qt::AscendingOrder), true);
        shot.order = describe(
            page->items(QRectF(-1e6, -1e6, 2e6, 2e6), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder));
        shot.view = port->grab().toImage();
        const QRectF area = page->sceneRect();
        shot.render = QImage(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        shot.render.fill(Qt::white);
        {
            QPainter painter(&shot.render);
            page->render(&painter, QRectF(QPointF(), area.size()), area);
        }
        if (save) {
            const QString path = folder.filePath(QStringLiteral("page%1.ovl").arg(snaps.size()));
            EXPECT_TRUE(window->saveDataFile(path));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            shot.saved = file.readAll();
        }
        shot.containers = page->strokeContainers()->containerCount();
        checkContainers();
        snaps.append(shot);
    }

    static QString describe(const QList<QGraphicsItem *> &items, bool sorted = false)
    {
        QStringList keys;
        for (QGraphicsItem *item : items) {
            if (StrokeContainers::isContainer(item))
                continue;
            QString key = QString::number(item->type() - QGraphicsItem::UserType) + QLatin1Char(':');
            if (auto *base = dynamic_cast<ShapeBaseItem *>(item))
                key += QString::number(base->m_id);
            else if (item->type() == ItemType::Group)
                key += QLatin1Char('g') + QString::number(static_cast<SelectionGroup *>(item)->groupId);
            key += QLatin1Char('@') + QString::number(item->zValue(), 'g', 17);
            if (QGraphicsItem *parent = StrokeContainers::pageParent(item))
                key += QLatin1String(" in ") + QString::number(parent->type() - QGraphicsItem::UserType);
            keys.append(key);
        }
        if (sorted)
            keys.sort();
        return keys.join(QLatin1Char(' '));
    }

    // What containers promise, checked directly: strokes of equal z inside
    // in the order they came, ranges that no other item at the top level
    // comes near.
    void checkContainers()
    {
        QList<QGraphicsItem *> top;
        QList<StrokeContainer *> containers;
        for (QGraphicsItem *item : page->items()) {
            if (StrokeContainers::isContainer(item))
                containers.append(static_cast<StrokeContainer *>(item));
            else if (!item->parentItem())
                top.append(item);
        }
        for (StrokeContainer *container : qAsConst(containers)) {
            EXPECT_EQ(container->zValue(), container->lo);
            EXPECT_EQ(container->pos(), QPointF());
            EXPECT_TRUE(container->transform().isIdentity());
            const QGraphicsItem *last = nullptr;
            for (QGraphicsItem *child : container->childItems()) {
                EXPECT_EQ(child->type(), ItemType::Stroke);
                if (last) {
                    EXPECT_TRUE(PageScene::stacksBelow(last, child));
                }
                EXPECT_GE(child->zValue(), container->lo);
                EXPECT_LE(child->zValue(), container->hi);
                last = child;
            }
            for (QGraphicsItem *other : qAsConst(top)) {
                const double z = other->zValue();
                EXPECT_FALSE(z >= container->lo - StrokeContainers::kMargin
                             && z <= container->hi + StrokeContainers::kMargin)
                    << "item of type " << other->type() << " at z " << z << " inside [" << container->lo
                    << ", " << container->hi << "]";
            }
        }
    }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    MemorySecretStore store;
    seams::ScopedInstall<SecretStore> storeGuard{&store};
    QTemporaryDir folder;
    std::unique_ptr<LoopbackMeetingServer> server;
    std::unique_ptr<Vellumo> window;
    PageScene *page = nullptr;
    QWidget *port = nullptr;
    QList<Snapshot> snaps;
};

using Scenario = std::function<void(PageRun &)>;

std::string firstDifference(const QString &a, const QString &b)
{
    const QStringList x = a.split(QLatin1Char(' '));
    const QStringList y = b.split(QLatin1Char(' '));
    for (int i = 0; i < std::min(x.size(), y.size()); ++i) {
        if (x.at(i) != y.at(i))
            return QStringLiteral("first difference at %1: %2 against %3")
                .arg(i)
                .arg(x.at(i), y.at(i))
                .toStdString();
    }
    return QStringLiteral("lengths %1 and %2").arg(x.size()).arg(y.size()).toStdString();
}

// Runs the scenario without containers and with them; every step must look,
// stack and save the same. Returns the containers the second run had.
int expectSameWithContainers(const Scenario &scenario, bool shared = false)
{
    QList<Snapshot> without;
    {
        PageRun plain(0, shared);
        scenario(plain);
        without = plain.snaps;
    }
    QList<Snapshot> with;
    {
        PageRun held(kLowThreshold, shared);
        scenario(held);
        with = held.snaps;
    }
    EXPECT_EQ(without.size(), with.size());
    int containers = 0;
    for (int i = 0; i < std::min(without.size(), with.size()); ++i) {
        const Snapshot &a = without.at(i);
        const Snapshot &b = with.at(i);
        SCOPED_TRACE(a.step.toStdString());
        EXPECT_EQ(a.containers, 0);
        containers += b.containers;
        EXPECT_EQ(a.listed.toStdString(), b.listed.toStdString()) << firstDifference(a.listed, b.listed);
        EXPECT_EQ(a.order.toStdString(), b.order.toStdString());
        EXPECT_TRUE(a.view == b.view) << "the view shows something else";

        EXPECT_TRUE(a.render == b.render) << "the page renders otherwise";
        EXPECT_TRUE(a.saved == b.saved) << "the saved file differs";
    }
    return containers;
}

TEST(HeldStrokes, DrawingUndoRedoAndDeletingLookTheSame)
{
    const int containers = expectSameWithContainers([](PageRun &run) {
        run.fill(60);
        run.snap(QStringLiteral("filled"));
        for (int i = 0; i < 6; ++i)
            run.draw(40 + i * 30, 120 + i * 40);
        run.snap(QStringLiteral("drawn"), true);
        run.page->undoStack()->undo();
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("two undone"));
        run.page->undoStack()->redo();
        run.snap(QStringLiteral("one redone"));
        run.draw(300, 300);
        run.snap(QStringLiteral("drawn after undo"));
        // Deleting strokes from the middle of the page and taking it back.
        run.window->setPointerMode();
        const auto strokes = run.strokes();
        run.select({strokes.at(10), strokes.at(30)});
        PageRun::run(run.window->m_deleteObjectAction);
        run.snap(QStringLiteral("deleted"));
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("deletion undone"), true);
        run.page->clearSelection();
        run.draw(200, 500);
        run.snap(QStringLiteral("drawn after the deletion"));
    });
    EXPECT_GT(containers, 0);
}

TEST(HeldStrokes, ZOrderGroupsAndMovesLookTheSame)
{
    const int containers = expectSameWithContainers([](PageRun &run) {
        run.fill(80);
        run.draw(60, 200);
        run.snap(QStringLiteral("gathered"));
        run.window->setPointerMode();
        auto strokes = run.strokes();
        // Raising and sinking strokes held in the middle of containers.
        run.select({strokes.at(5), strokes.at(40)});
        PageRun::run(run.window->m_bringToFrontAction);
        run.snap(QStringLiteral("to front"));
        run.select({strokes.at(20), strokes.at(60)});
        PageRun::run(run.window->m_sendToBackAction);
        run.snap(QStringLiteral("to back"));
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("to back undone"));
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("to front undone"), true);
        run.page->undoStack()->redo();
        run.page->clearSelection();
        run.snap(QStringLiteral("to front redone"));
        // One step forward or back takes the z of a stroke beside it plus or
        // minus a step: often exactly the z of another stroke of the page.
        strokes = run.strokes();
        for (int i : {26, 47, 9}) {
            run.select({strokes.at(i)});
            PageRun::run(i == 47 ? run.window->m_sendBackwardAction : run.window->m_bringForwardAction);
        }
        run.page->clearSelection();
        run.snap(QStringLiteral("stepped"), true);
        // Items that take the z of a stroke that left its container: a
        // newer stroke raised first, an older one after it (which Qt now
        // counts as the later), then the newer one given the older one's z,
        // as a peer's change of z does; and a held stroke given the z of a
        // newer one beside it.
        strokes = run.strokes();
        ShapePenItem *older = strokes.at(17);
        ShapePenItem *newer = strokes.at(44);
        run.select({newer});
        PageRun::run(run.window->m_bringToFrontAction);
        run.select({older});
        PageRun::run(run.window->m_bringToFrontAction);
        run.page->clearSelection();
        newer->setZValue(older->zValue());
        strokes.at(52)->setZValue(strokes.at(53)->zValue());
        run.snap(QStringLiteral("ties"), true);
        // A group of strokes from two containers, taken apart again.
        strokes = run.strokes();
        run.select({strokes.at(12), strokes.at(13), strokes.at(50)});
        PageRun::run(run.window->m_groupAction);
        run.snap(QStringLiteral("grouped"), true);
        PageRun::run(run.window->m_ungroupAction);
        run.page->clearSelection();
        run.snap(QStringLiteral("ungrouped"));
        run.page->undoStack()->undo();
        run.page->clearSelection();
        run.snap(QStringLiteral("ungroup undone"));
        // Moving a held stroke by dragging it.
        strokes = run.strokes();
        ShapePenItem *moved = strokes.at(33);
        const QPointF from = moved->sceneBoundingRect().center();
        run.select({moved});
        run.gesture({from, from + QPointF(10, 5), from + QPointF(40, 30), from + QPointF(40, 30)});
        run.page->clearSelection();
        run.snap(QStringLiteral("moved"), true);
        run.draw(100, 600);
        run.snap(QStringLiteral("drawn after all"));
    });
    EXPECT_GT(containers, 0);
}

TEST(HeldStrokes, ErasingLooksTheSame)
{
    const int containers = expectSameWithContainers([](PageRun &run) {
        run.fill(64);
        run.draw(60, 300);
        run.snap(QStringLiteral("gathered"));
        run.page->setEraserSize(3);
        run.window->setMode(ShapeMode::Eraser);
        run.gesture({{60, 10}, {62, 80}, {64, 150}, {66, 220}});
        run.snap(QStringLiteral("erased"), true);
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("erase undone"));
        run.page->undoStack()->redo();
        run.snap(QStringLiteral("erase redone"));
        run.draw(100, 400);
        run.snap(QStringLiteral("drawn after erasing"), true);
    });
    EXPECT_GT(containers, 0);
}

// The pieces of a cut stroke, and the stroke an undo puts back, come with
// its z, inside a container's range: they join that container. Splitting it
// would move every stroke above them to another container, and each stroke
// moved is repainted: an erase on a large page repainted most of it.
TEST(HeldStrokes, AnEraseRepaintsOnlyWhatItCutsAndKeepsTheContainers)
{
    PageRun run(kLowThreshold);
    run.fill(96);
    run.draw(60, 400);
    run.snap(QStringLiteral("gathered"));
    const int containers = run.page->strokeContainers()->containerCount();
    ASSERT_GE(containers, 1);
    const QList<ShapePenItem *> before = run.strokes();

    run.page->setEraserSize(3);
    run.window->setMode(ShapeMode::Eraser);
    QCoreApplication::processEvents();
    QRectF repainted;
    const auto watch = QObject::connect(run.page, &QGraphicsScene::changed, [&](const QList<QRectF> &rects) {
        for (const QRectF &r : rects)
            repainted |= r;
    });
    // Down the middle of the second column of strokes, over the rows of the
    // containers in the middle of the page.
    run.gesture({{122, 80}, {124, 120}, {126, 160}, {128, 200}});
    QCoreApplication::processEvents();

    QRectF cutArea;
    for (ShapePenItem *stroke : before) {
        if (!run.strokes().contains(stroke))
            cutArea |= stroke->sceneBoundingRect();
    }
    ASSERT_FALSE(cutArea.isEmpty()) << "the gesture cut nothing";
    const QRectF reach = cutArea.adjusted(-4, -4, 4, 4);
    EXPECT_TRUE(reach.contains(repainted)) << "repainted " << repainted.x() << "," << repainted.y() << " "
                                           << repainted.width() << "x" << repainted.height();
    EXPECT_EQ(run.page->strokeContainers()->containerCount(), containers);
    run.snap(QStringLiteral("erased"));

    repainted = QRectF();
    run.page->undoStack()->undo();
    QCoreApplication::processEvents();
    EXPECT_TRUE(reach.contains(repainted));
    EXPECT_EQ(run.page->strokeContainers()->containerCount(), containers);
    run.snap(QStringLiteral("undone"));
    QObject::disconnect(watch);
}

TEST(HeldStrokes, OtherItemsAndPeersStrokesAmongHeldOnes)
{
    const int containers = expectSameWithContainers([](PageRun &run) {
        run.fill(48);
        run.draw(60, 300);
        run.snap(QStringLiteral("gathered"));
        const auto strokes = run.strokes();
        // A peer's stroke and a shape at z values inside a held run, one of
        // them equal to a held stroke's.
        QVector<QPointF> line{{30, 40}, {300, 60}, {400, 40}};
        auto *peer = new ShapePenItem(ShapeMode::Pen, nullptr, run.page, line, QStringLiteral("#00a000"),
                                      strokes.at(20)->zValue(), 9);
        peer->refresh(nullptr, run.page, true);
        run.page->addShapeItem(peer);
        auto *shape = new ShapeItem(ShapeMode::FilledRectangle, nullptr);
        shape->m_page = run.page;
        shape->setBrush(QBrush(Qt::darkYellow));
        shape->setRect(QRectF(50, 30, 200, 60));
        shape->setCenterPoint();
        shape->setZValue((strokes.at(30)->zValue() + strokes.at(31)->zValue()) / 2);
        run.page->addShapeItem(shape);
        run.page->clearSelection();
        run.snap(QStringLiteral("peer stroke and shape"), true);
        run.draw(80, 200);
        run.snap(QStringLiteral("drawn over them"));
        run.page->undoStack()->undo();
        run.page->undoStack()->undo();
        run.snap(QStringLiteral("shape undone"));
    });
    EXPECT_GT(containers, 0);
}

TEST(HeldStrokes, PeersStrokesInAMeetingLookTheSame)
{
    const int containers = expectSameWithContainers(
        [](PageRun &run) {
            run.fill(48);
            run.draw(60, 300);
            run.snap(QStringLiteral("gathered"));
            StateManager *meeting = run.window->m_stateManager.get();
            ASSERT_NE(meeting, nullptr);
            const QString pageId = run.page->pageIdText();
            ASSERT_FALSE(pageId.isEmpty());
            const auto strokes = run.strokes();
            // At the z of a held stroke, between two held ones, and on top.
            const double zs[] = {strokes.at(12)->zValue(),
                                 (strokes.at(30)->zValue() + strokes.at(31)->zValue()) / 2,
                                 run.page->getZValue()};
            int n = 0;
            for (double z : zs) {
                ++n;
                meeting->putPen(QStringLiteral("peer%1").arg(n), 0,
                                QStringLiteral("20,30,300,%1,500,40").arg(40 + n * 30),
                                QStringLiteral("#008000"), z, 7, pageId);
            }
            for (int i = 1; i <= n; ++i)
                ASSERT_NE(run.page->findShapeItem(QStringLiteral("peer%1").arg(i)), nullptr);
            run.page->clearSelection();
            run.snap(QStringLiteral("peers' strokes"), true);
            run.draw(80, 200);
            run.snap(QStringLiteral("drawn over them"), true);
        },
        true);
    EXPECT_GT(containers, 0);
}

TEST(HeldStrokes, FilesAndPagesLookTheSame)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.ovl"));
    {
        PageRun maker(0);
        maker.fill(70);
        ASSERT_TRUE(maker.window->saveDataFile(source));
    }
    const int containers = expectSameWithContainers([&source](PageRun &run) {
        ASSERT_TRUE(run.window->openDataFile(source));
        run.snap(QStringLiteral("opened"));
        run.draw(60, 300);
        run.draw(90, 340);
        run.snap(QStringLiteral("drawn on the opened page"), true);
        run.window->addPageAfter();
        run.draw(60, 100);
        run.snap(QStringLiteral("second page"));
        run.window->setPage(1);
        run.snap(QStringLiteral("first page again"), true);
        run.draw(150, 500);
        run.snap(QStringLiteral("drawn after the switch"), true);
        const QString again = run.folder.filePath(QStringLiteral("again.ovl"));
        ASSERT_TRUE(run.window->saveDataFile(again));
        ASSERT_TRUE(run.window->openDataFile(again));
        run.snap(QStringLiteral("reopened"), true);
        run.draw(150, 560);
        run.snap(QStringLiteral("drawn after reopening"), true);
    });
    EXPECT_GT(containers, 0);
}

// Below the threshold a page keeps every stroke at its top level, and the
// per-stroke join is the cheap path: a finished stroke joins the topmost
// container without touching the others.
TEST(HeldStrokes, SmallPagesStayFlatAndNewStrokesJoinTheTopContainer)
{
    PageRun run(kLowThreshold);
    run.fill(kLowThreshold - 5);
    run.draw(60, 300);
    EXPECT_EQ(run.page->strokeContainers()->containerCount(), 0);
    for (QGraphicsItem *item : run.page->items())
        EXPECT_EQ(item->parentItem(), nullptr);

    run.fill(10, 10);
    run.draw(60, 330);
    const int gathered = run.page->strokeContainers()->containerCount();
    EXPECT_GT(gathered, 0);
    ShapePenItem *last = run.strokes().last();
    ASSERT_TRUE(StrokeContainers::isContainer(last->parentItem()));
    auto *top = static_cast<StrokeContainer *>(last->parentItem());
    const int held = top->childItems().size();
    run.draw(60, 360);
    EXPECT_EQ(run.strokes().last()->parentItem(), top);
    EXPECT_EQ(top->childItems().size(), held + 1);
    EXPECT_EQ(run.page->strokeContainers()->containerCount(), gathered);
    EXPECT_EQ(top->hi, run.strokes().last()->zValue());
    run.checkContainers();

    // Selecting changes no stacking: a held stroke stays held (Select All
    // on a large page must not take every stroke out one by one), but a
    // selected stroke joins no container.
    ShapePenItem *chosen = run.strokes().at(3);
    QGraphicsItem *holder = chosen->parentItem();
    ASSERT_TRUE(StrokeContainers::isContainer(holder));
    chosen->setSelected(true);
    EXPECT_EQ(chosen->parentItem(), holder);
    run.page->clearSelection();
    run.window->setMode(ShapeMode::Pen);
    run.page->addPenItem({500, 500});
    ShapePenItem *drawn = run.page->currentStroke();
    drawn->addPoint({540, 520});
    drawn->refresh(nullptr, run.page, true);
    drawn->setFlag(QGraphicsItem::ItemIsSelectable, true);
    drawn->setSelected(true);
    ASSERT_TRUE(drawn->isSelected());
    run.page->strokeContainers()->strokeFinished(drawn);
    EXPECT_EQ(drawn->parentItem(), nullptr);
    run.checkContainers();
    // Clearing the page leaves no container behind.
    run.page->clearScene();
    EXPECT_TRUE(run.page->items().isEmpty());
    EXPECT_TRUE(run.page->isPageEmpty(false));
}

TEST(HeldStrokes, EditingActionsOnHeldStrokesLookTheSame)
{
    const int containers = expectSameWithContainers([](PageRun &run) {
        run.fill(90);
        run.draw(60, 300);
        run.snap(QStringLiteral("gathered"));
        run.window->setPointerMode();
        auto strokes = run.strokes();
        run.select({strokes.at(7), strokes.at(41)});
        PageRun::run(run.window->m_duplicateAction);
        run.page->clearSelection();
        run.snap(QStringLiteral("duplicated"), true);
        strokes = run.strokes();
        run.select({strokes.at(15), strokes.at(66)});
        PageRun::run(run.window->m_copyAction);
        PageRun::run(run.window->m_pasteAction);
        run.page->clearSelection();
        run.snap(QStringLiteral("pasted"), true);
        strokes = run.strokes();
        run.select({strokes.at(22), strokes.at(70)});
        PageRun::run(run.window->m_cutAction);
        run.snap(QStringLiteral("cut"), true);
        strokes = run.strokes();
        run.select({strokes.at(30), strokes.at(31), strokes.at(75)});
        PageRun::run(run.window->m_rotateRightAction);
        PageRun::run(run.window->m_flipHorAction);
        PageRun::run(run.window->m_alignLeftAction);
        run.page->clearSelection();
        run.snap(QStringLiteral("turned, flipped and aligned"), true);
        // Everything at once, and back.
        PageRun::run(run.window->m_selectAllAction);
        run.snap(QStringLiteral("all selected"));
        PageRun::run(run.window->m_deleteObjectAction);
        run.snap(QStringLiteral("all deleted"), true);
        run.page->undoStack()->undo();
        run.page->clearSelection();
        run.snap(QStringLiteral("all back"), true);
        run.page->undoStack()->redo();
        run.page->undoStack()->undo();
        run.page->clearSelection();
        run.draw(100, 200);
        run.snap(QStringLiteral("drawn after all back"), true);
    });
    EXPECT_GT(containers, 0);
}

// Raising or sinking nearly every stroke of a large page takes each one out
// of its container: that must cost about what it costs on a flat page, not a
// search of the page per stroke.
TEST(HeldStrokes, RaisingAndSinkingAWholePageCostsAsWithout)
{
    struct Run
    {
        qint64 ms = 0;
        QString order;
    };
    const auto raiseAndSink = [](int threshold) {
        PageRun run(threshold);
        run.fill(2000);
        run.draw(60, 300);
        run.window->setPointerMode();
        Run result;
        QElapsedTimer clock;
        clock.start();
        // All but the stroke just drawn: the order actions are offered then.
        ShapePenItem *newest = run.strokes().last();
        for (QAction *action : {run.window->m_bringToFrontAction, run.window->m_sendToBackAction}) {
            PageRun::run(run.window->m_selectAllAction);
            newest->setSelected(false);
            PageRun::run(action);
            QCoreApplication::processEvents();
        }
        result.ms = clock.elapsed();
        run.page->clearSelection();
        result.order = PageRun::describe(
            run.page->items(QRectF(-1e6, -1e6, 2e6, 2e6), Qt::IntersectsItemBoundingRect, Qt::AscendingOrder));
        return result;
    };
    const Run flat = raiseAndSink(0);
    const Run held = raiseAndSink(StrokeContainers::kDefaultThreshold);
    EXPECT_EQ(flat.order.toStdString(), held.order.toStdString());
    EXPECT_LT(held.ms, 2 * flat.ms + 500) << "flat " << flat.ms << " ms, with containers " << held.ms << " ms";
}

} // namespace
