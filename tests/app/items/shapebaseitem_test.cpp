/*
 * Checks the geometry and the bookkeeping that strokes, images, rectangles and text boxes share
 * through ShapeBaseItem, mostly by reading the items' fields after a call. finishedStroke()
 * supplies loose strokes, while LonePage supplies a page without a window for tests that need
 * handles or a selection group. Where a kind keeps its geometry decides what is compared: a stroke
 * is moved and scaled in its points and pen, a text box in its position, scale and rotation. Item
 * ids come from a shared counter, so tests compare them with each other or with the counter and
 * not with fixed numbers.
 */
#include "base/helpers.h"
#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "items/vlobjecthandle.h"
#include "scene/pagescene.h"

#include <gtest/gtest.h>

#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace {

ShapePenItem *finishedStroke(const QVector<QPointF> &points, int width = 4)
{
    auto *stroke = new ShapePenItem(ShapeMode::Pen, nullptr, nullptr);
    QPen pen(Qt::black);
    pen.setWidth(width);
    stroke->setPen(pen);
    for (const QPointF &p : points)
        stroke->addPoint(p);
    stroke->refresh(nullptr, nullptr, true);
    return stroke;
}

TEST(ShapeBase, DragToleranceIsMoreThanSixManhattan)
{
    ShapeBaseItem base(ShapeMode::Pen);
    // The distance is the sum of both axes: (3, 3) gives 6 and is no drag, (4, 3) gives 7 and is
    // one, and so is (-4, -3).
    base.m_pressPoint = QPoint(100, 100);
    EXPECT_FALSE(base.checkDragTol(QPoint(103, 103)));
    EXPECT_TRUE(base.checkDragTol(QPoint(104, 103)));
    EXPECT_TRUE(base.checkDragTol(QPoint(96, 97)));
}

TEST(ShapeBase, SetRectIgnoresEmptyRectangles)
{
    ShapeBaseItem base(ShapeMode::Rectangle);
    base.setRect(QRectF(0, 0, 30, 20));
    base.setRect(QRectF(0, 0, 0, 50));
    base.setRect(QRectF(0, 0, 50, -1));
    EXPECT_EQ(base.m_rect, QRectF(0, 0, 30, 20));
}

TEST(ShapeBase, GroupIdNeedsTheInGroupFlag)
{
    ShapeBaseItem base(ShapeMode::Pen);
    QGraphicsItemGroup group;
    // The group pointer alone is not enough. Without the flag the answer is 0, the same as for no
    // group.
    base.m_group = &group;
    base.m_inGroup = false;
    EXPECT_EQ(base.getGroupId(), 0);
}

TEST(ShapeBase, AlignmentOutsideTheSixTypesDoesNothing)
{
    std::unique_ptr<ShapePenItem> stroke(finishedStroke({{10, 10}, {60, 60}}));
    QPointF point(-1, -1);
    // A type outside the range leaves the passed point as it was, so a caller must look at the
    // return value before using it.
    EXPECT_FALSE(stroke->getAlignment(point, Alignment::Type(6)));
    EXPECT_EQ(point, QPointF(-1, -1));
    const QVector<QPointF> before = stroke->m_points;
    QPointF target(500, 500);
    EXPECT_EQ(stroke->setAlignment(target, Alignment::Type(6)), QPointF(0, 0));
    EXPECT_EQ(stroke->m_points, before);

    ShapeBaseItem web(ShapeMode::Flash);
    EXPECT_FALSE(web.getAlignment(point, Alignment::Left));
    EXPECT_EQ(point, QPointF(-1, -1));
}

TEST(ShapeBase, AligningAStrokeMovesItsPointsNotItsPosition)
{
    QGraphicsScene page(0, 0, 1000, 1000);
    ShapePenItem *stroke = finishedStroke({{100, 100}, {200, 160}});
    page.addItem(stroke);
    QPointF left;
    ASSERT_TRUE(stroke->getAlignment(left, Alignment::Left));
    EXPECT_DOUBLE_EQ(left.x(), stroke->boundingRect().left());
    EXPECT_DOUBLE_EQ(left.y(), stroke->boundingRect().top());
    // Alignment on the left uses just the x of the target, so the 999 has no effect. The offset is
    // what was added to the points, from the old left edge of the bounds to 20.
    QPointF target(20, 999);
    const QPointF offset = stroke->setAlignment(target, Alignment::Left);
    EXPECT_DOUBLE_EQ(offset.y(), 0);
    EXPECT_DOUBLE_EQ(offset.x(), 20 - left.x());
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(stroke->m_points.first().x(), 100 + offset.x());
    QPointF after;
    stroke->getAlignment(after, Alignment::Left);
    EXPECT_DOUBLE_EQ(after.x(), 20);

    QPointF bottom;
    ASSERT_TRUE(stroke->getAlignment(bottom, Alignment::Bottom));
    EXPECT_DOUBLE_EQ(bottom.y(), stroke->boundingRect().bottom());
}

TEST(ShapeBase, AssignmentGivesANewIdAndCopiesTheKind)
{
    ShapeBaseItem source(ShapeMode::Rectangle);
    source.setRect(QRectF(0, 0, 40, 30));
    source.m_remoteId = "server-7";
    source.m_smooth = false;
    // Assignment copies what describes the shape, but not what ties the source to its place: the
    // id, the remote id and the group membership are not taken over.
    source.m_inGroup = true;
    ShapeBaseItem target(ShapeMode::Pen);
    target = source;
    EXPECT_NE(target.m_id, source.m_id);
    EXPECT_TRUE(target.m_remoteId.isEmpty());
    EXPECT_EQ(target.m_mode, ShapeMode::Rectangle);
    EXPECT_EQ(target.m_rect, QRectF(0, 0, 40, 30));
    EXPECT_EQ(target.m_time, source.m_time);
    EXPECT_FALSE(target.m_smooth);
    EXPECT_FALSE(target.m_inGroup);
}

TEST(ShapeBase, NullSourceLeavesKindAndIdToTheReader)
{
    // This constructor draws no number from the counter, so a read item that brings its own id
    // uses none up.
    const int before = currentItemId();
    ShapeBaseItem read(static_cast<ShapeBaseItem *>(nullptr), nullptr);
    EXPECT_EQ(currentItemId(), before);
    EXPECT_EQ(read.m_mode, ShapeMode::UnKnown);
    EXPECT_TRUE(read.m_time.isNull());
}

TEST(ShapeBase, TransformPointScalesAndTurnsClockwise)
{
    // With y pointing down, (10, 0) doubled and turned by 90 degrees lands at (0, 20), which is
    // clockwise. The second point lies 10 to the right of its centre (5, 5) and ends 10 to the
    // left, at (-5, 5).
    QPointF p(10, 0);
    ShapeBaseItem::transformPoint(p, QPointF(0, 0), 2.0, 90);
    EXPECT_NEAR(p.x(), 0, 1e-9);
    EXPECT_NEAR(p.y(), 20, 1e-9);
    QPointF q(15, 5);
    ShapeBaseItem::transformPoint(q, QPointF(5, 5), 1.0, 180);
    EXPECT_NEAR(q.x(), -5, 1e-9);
    EXPECT_NEAR(q.y(), 5, 1e-9);
}

TEST(ShapeBase, LeavingAScaledGroupBakesTheTransformIntoTheStroke)
{
    std::unique_ptr<ShapePenItem> stroke(finishedStroke({{0, 0}, {100, 0}}, 4));
    stroke->setTransform(QTransform::fromScale(2, 2));
    stroke->setPos(10, 20);
    // The factor 2 is in the transform and in the argument but applies once: 100 * 2 + 10 = 210.
    // The pen grows with it from 4 to 8, so the line keeps its thickness on the page once the
    // transform is gone.
    stroke->repositionShape(QPointF(), 2.0, 0);
    EXPECT_TRUE(stroke->transform().isIdentity());
    EXPECT_EQ(stroke->pos(), QPointF(0, 0));
    EXPECT_EQ(stroke->m_points.at(0), QPointF(10, 20));
    EXPECT_EQ(stroke->m_points.at(1), QPointF(210, 20));
    EXPECT_EQ(stroke->m_pen.width(), 8);
}

// A plain rectangle item standing in for the item kinds that align by
// their position and scale.
class BoxItem : public QGraphicsRectItem, public ShapeBaseItem
{
public:
    BoxItem(ShapeMode::Mode mode, QRectF rect) : QGraphicsRectItem(rect), ShapeBaseItem(mode)
    {
        // A pen would widen the bounding rectangle by half its width on each side and shift the
        // expected edges.
        setPen(Qt::NoPen);
    }
};

TEST(ShapeBase, ScaledTextBoxAlignsByItsScaledEdges)
{
    BoxItem text(ShapeMode::Text, QRectF(0, 0, 100, 40));
    text.setPos(50, 10);
    // The edges are worked out as if the box grew about its centre: 50 + 50 = 100 is the centre
    // and 100 the scaled half width, so it reaches from 0 to 200. The top goes up by half the
    // height, to -10.
    text.setScale(2);
    QPointF left, centre, right;
    ASSERT_TRUE(text.getAlignment(left, Alignment::Left));
    ASSERT_TRUE(text.getAlignment(centre, Alignment::Center));
    ASSERT_TRUE(text.getAlignment(right, Alignment::Right));
    EXPECT_DOUBLE_EQ(left.x(), 0);
    EXPECT_DOUBLE_EQ(centre.x(), 100);
    EXPECT_DOUBLE_EQ(right.x(), 200);
    EXPECT_DOUBLE_EQ(left.y(), 10 - 0.5 * 40);

    // The right edge moves from 200 to 300, so the offset 100 is added to the position; y is not
    // touched.
    QPointF target(300, 0);
    EXPECT_EQ(text.setAlignment(target, Alignment::Right), QPointF(100, 0));
    EXPECT_EQ(text.pos(), QPointF(150, 10));

    BoxItem rect(ShapeMode::Rectangle, QRectF(0, 0, 60, 30));
    rect.setPos(5, 5);
    rect.setScale(3); // rectangles align by position and size only
    QPointF bottom;
    ASSERT_TRUE(rect.getAlignment(bottom, Alignment::Bottom));
    EXPECT_EQ(bottom, QPointF(65, 35));
}

} // namespace

namespace {

// A page without a window, 1024 wide, in the pointer mode.
struct LonePage
{
    LonePage() { page.setSceneRect(0, 0, 1024, 768); }
    ShapeItem *image(QPointF pos)
    {
        auto *item = new ShapeItem(ShapeMode::Image, nullptr);
        QPixmap pixmap(100, 60);
        pixmap.fill(Qt::red);
        item->setPixmap(&pixmap);
        page.addItem(item);
        item->setPos(pos);
        // The centre depends on the size, so the picture must be set first; textBox() sets its
        // text first for the same reason.
        item->setCenterPoint();
        item->setScene(&page);
        return item;
    }
    ShapeTextItem *textBox(QPointF pos, const QString &text = QStringLiteral("box"))
    {
        ShapeTextItem *box = page.addTextItem(pos);
        page.addItem(box);
        box->setPlainText(text);
        box->setCenterPoint();
        return box;
    }
    PageScene page{nullptr, 1, ShapeMode::Pointer, nullptr};
};

} // namespace

TEST(ShapeBase, TransformPointTakesTheSinglePrecisionRuleOfTheHelper)
{
    // Turned 60 degrees, (0, 10) lands a hair below y = 5 in single
    // precision: a stored coordinate truncates to 4.
    QPointF p(0, 10);
    ShapeBaseItem::transformPoint(p, QPointF(0, 0), 1.0, 60);
    EXPECT_EQ(std::trunc(p.y()), 4);

    struct Row
    {
        QPointF point, centre;
        double scale, angle;
    };
    for (const Row &row : {Row{{0, 10}, {0, 0}, 1.0, 60}, Row{{13.7, -2.25}, {5, 5}, 1.5, 33.3},
                           Row{{1000, 700}, {512, 384}, 0.75, 350}, Row{{3, 4}, {0, 0}, 2.0, 90}}) {
        // Both functions change the point in place, so each gets its own copy.
        QPointF mine = row.point, helper = row.point;
        ShapeBaseItem::transformPoint(mine, row.centre, row.scale, row.angle);
        transformPointAbout(helper, row.centre, row.scale, row.angle);
        EXPECT_EQ(mine, helper) << row.angle;
    }
}

TEST(ShapeBase, GroupIdIsTheGroupsWhileInIt)
{
    LonePage lone;
    ShapeTextItem *box = lone.textBox({100, 100});
    auto *group = new SelectionGroup(&lone.page);
    lone.page.addItem(group);
    box->setShapeGroup(group);
    EXPECT_TRUE(box->m_inGroup);
    EXPECT_NE(group->groupId, 0);
    EXPECT_EQ(box->getGroupId(), group->groupId);
    box->setShapeGroup(nullptr);
    EXPECT_EQ(box->getGroupId(), 0);
}

TEST(ShapeBase, HandleScaleAndRotationOfImagesAndTextBoxes)
{
    LonePage lone;
    ShapeItem *image = lone.image({300, 300});
    ShapeTextItem *box = lone.textBox({100, 100});
    for (ShapeBaseItem *item : {static_cast<ShapeBaseItem *>(image), static_cast<ShapeBaseItem *>(box)}) {
        item->setHandleScale(1.5);
        item->setHandleRotation(30);
        EXPECT_DOUBLE_EQ(item->getHandleScale(), 1.5) << item->m_mode;
        EXPECT_DOUBLE_EQ(item->getHandleRotation(), 30) << item->m_mode;
    }
    EXPECT_DOUBLE_EQ(image->handle()->scale(), 1.5);
    EXPECT_DOUBLE_EQ(box->getHandle()->rotation(), 30);

    // Other kinds have no such handle; an image without one answers 0.
    std::unique_ptr<ShapePenItem> stroke(finishedStroke({{10, 10}, {60, 60}}));
    // The setter does nothing on a stroke, and the getters answer 0 instead of a neutral scale of
    // 1.
    stroke->setHandleScale(3);
    EXPECT_EQ(stroke->getHandleScale(), 0);
    EXPECT_EQ(stroke->getHandleRotation(), 0);
    ShapeItem bare(ShapeMode::Image, nullptr);
    EXPECT_EQ(bare.getHandleScale(), 0);
}

TEST(ShapeBase, LeavingATurnedGroupBakesTurnAndScaleIntoATextBox)
{
    LonePage lone;
    ShapeTextItem *box = lone.textBox({200, 150}, QStringLiteral("turned"));
    box->setRotation(20);
    box->setScale(1.25);
    // The angles 20 and 350 add up to 370 and are brought back into one turn, giving 10; the scale
    // becomes 1.25 * 2 = 2.5. The handle ends at the same angle as the box.
    box->setTransform(QTransform().rotate(350).scale(2, 2));
    box->repositionShape(QPointF(250, 200), 2.0, 350);
    EXPECT_DOUBLE_EQ(box->rotation(), 10);
    EXPECT_DOUBLE_EQ(box->scale(), 2.5);
    EXPECT_TRUE(box->transform().isIdentity());
    EXPECT_EQ(box->transformOriginPoint(), box->boundingRect().center());
    EXPECT_DOUBLE_EQ(box->getHandleRotation(), 10);
}
