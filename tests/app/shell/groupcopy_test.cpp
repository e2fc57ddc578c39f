// Copies of a group that was turned, flipped, moved or scaled through the
// window: after copy and paste, Duplicate and page duplication every member
// stands where the original member stands, moved by the paste offset.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "items/shapepenitem.h"
#include "items/shapetextitem.h"
#include "menus/actionmanager.h"

#include <QAction>
#include <QKeyEvent>
#include <QUndoStack>

#include <functional>

namespace {

// Where one member stands on the page: a stroke by its points, any other
// member by the corners of its frame.
struct Placement
{
    // Compared before the points, because a stroke and a framed member fill `points` from
    // different sources and cannot be matched against each other.
    int type = 0;
    // In page coordinates and in a fixed order, so a half turn or a flip that leaves `bounds`
    // unchanged still shows up as points in other places.
    QVector<QPointF> points;
    QRectF bounds;
};

// The tests act through `window` and `view`, while the helpers read the page through `page`. That
// pointer does not follow the window by itself: after a page is added or deleted, a test must set
// it to `window->m_currentPage` before it draws or looks at the selection.
class GroupCopy : public ViewFixture
{
protected:
    // Auto-grouping is off by default here, so a group exists only once the group action has run;
    // a test that wants it sets the option itself.
    void SetUp() override
    {
        ViewFixture::SetUp();
        window->options.autoGroup = false;
    }

    // A failed assertion leaves only this function, not the caller. Callers therefore check what
    // they got afterwards, by a null test on the group or by HasFatalFailure().
    void run(QAction *action)
    {
        window->m_actionManager->itemMenuAboutToShow();
        // Triggering a disabled action does nothing in Qt, so without this check a step could be
        // skipped silently and the comparison would still pass.
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    }

    // A stroke, a rectangle and a text box, drawn with the tools; shift
    // draws them further down the page.
    void draw(QPoint shift = QPoint())
    {
        // Takes the path by value, so the shift is applied to a copy: with a shift of (0, 300) the
        // point (100, 100) is drawn at (100, 400).
        auto at = [shift](QVector<QPoint> path) {
            for (QPoint &p : path)
                p += shift;
            return path;
        };
        window->setMode(ShapeMode::Pen);
        gesture(at({{100, 100}, {140, 130}, {180, 160}, {220, 150}}));
        window->setMode(ShapeMode::Rectangle);
        gesture(at({{300, 100}, {350, 150}, {420, 180}}));
        window->setMode(ShapeMode::Text);
        press(QPoint(250, 260) + shift);
        release(QPoint(250, 260) + shift);
        // The click with the text tool must have opened a box for editing; the typed keys need it
        // as their target.
        ShapeTextItem *box = page->textItemBeingEdited();
        ASSERT_NE(box, nullptr);
        // The keys go straight to the box through the scene, so typing does not depend on which
        // widget has the keyboard focus.
        for (QChar c : QStringLiteral("Hi there")) {
            QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
            page->sendEvent(box, &key);
        }
        // This click is not shifted: it has to land clear of the drawn items for both shifts in
        // use, (0, 0) and (0, 300).
        press({700, 600});
        release({700, 600});
        box->clearFocus();
        window->setPointerMode();
    }

    // Null unless exactly one item is selected and it is a group, so a null result also reveals a
    // copy that left extra items selected.
    SelectionGroup *selectedGroup() const
    {
        const auto selected = page->selectedItems();
        if (selected.size() != 1)
            return nullptr;
        return dynamic_cast<SelectionGroup *>(selected.first());
    }

    SelectionGroup *groupAll()
    {
        run(window->m_selectAllAction);
        run(window->m_groupAction);
        return selectedGroup();
    }

    QPoint viewPoint(QPointF scene) const { return view->mapFromScene(scene); }

    // A drag with the pointer from one page point to another, in steps.
    void dragOnPage(QPointF from, QPointF to)
    {
        // Five points including both ends. The divisor is 4.0 because integer division would give
        // 0 for the first four; a drag by (60, 45) passes through (15, 11.25), (30, 22.5) and (45,
        // 33.75) before rounding to pixels.
        QVector<QPoint> path;
        for (int i = 0; i <= 4; ++i)
            path << viewPoint(from + (to - from) * (i / 4.0));
        gesture(path);
    }

    static QPointF markerCentre(SelectionGroup *group, QGraphicsItem *marker)
    {
        // Half the marker size is added in the group's own coordinates, before mapping, so the
        // result stays on the marker's centre when the group is turned or scaled.
        const double half = group->getMarkerSize() / 2;
        return group->mapToScene(marker->pos() + QPointF(half, half));
    }

    // Looks at direct children and skips those that are not shapes, such as the markers.
    // childItems() lists children in stacking order, and expectPlaced() pairs members by index, so
    // a copy must keep that order too.
    static QList<Placement> placements(const QGraphicsItem *group)
    {
        QList<Placement> result;
        for (QGraphicsItem *child : group->childItems()) {
            if (!dynamic_cast<ShapeBaseItem *>(child))
                continue;
            Placement p;
            p.type = child->type();
            p.bounds = child->sceneBoundingRect();
            if (child->type() == ItemType::Stroke) {
                // Mapping each point through the item takes in the transforms of the stroke and of
                // every parent, so it does not matter which of them holds a turn.
                for (const QPointF &q : static_cast<ShapePenItem *>(child)->m_points)
                    p.points << child->mapToScene(q);
            } else {
                p.points = child->mapToScene(child->boundingRect());
            }
            result << p;
        }
        return result;
    }

    static void expectPlaced(const QList<Placement> &copy, const QList<Placement> &original, QPointF offset,
                             const std::string &what)
    {
        // The sizes are asserted before any indexing, here and again for the points, so the loops
        // never read past the shorter list.
        ASSERT_EQ(copy.size(), original.size()) << what;
        for (int i = 0; i < copy.size(); ++i) {
            const Placement &c = copy[i], &o = original[i];
            ASSERT_EQ(c.type, o.type) << what;
            ASSERT_EQ(c.points.size(), o.points.size()) << what << " member " << i;
            for (int k = 0; k < c.points.size(); ++k) {
                // With an offset of (20, 20), a point at (100, 100) must be found between 119 and
                // 121 on both axes.
                EXPECT_NEAR(c.points[k].x(), o.points[k].x() + offset.x(), 1.0)
                    << what << " member " << i << " type " << c.type << " point " << k;
                EXPECT_NEAR(c.points[k].y(), o.points[k].y() + offset.y(), 1.0)
                    << what << " member " << i << " type " << c.type << " point " << k;
            }
            const QRectF moved = o.bounds.translated(offset);
            EXPECT_NEAR(c.bounds.left(), moved.left(), 1.5) << what << " member " << i;
            EXPECT_NEAR(c.bounds.top(), moved.top(), 1.5) << what << " member " << i;
            EXPECT_NEAR(c.bounds.right(), moved.right(), 1.5) << what << " member " << i;
            EXPECT_NEAR(c.bounds.bottom(), moved.bottom(), 1.5) << what << " member " << i;
        }
    }
};

TEST_F(GroupCopy, CopiesOfAPlacedGroupKeepTheirMembersInPlace)
{
    using Step = std::function<void(SelectionGroup *&)>;
    // A step receives the group pointer by reference, because some steps regroup and must hand
    // back the new group in place of the old one.
    const struct
    {
        const char *name;
        Step step;
    } cases[] = {
        {"turned by Rotate Right", [this](SelectionGroup *&) { run(window->m_rotateRightAction); }},
        {"turned by its rotate marker",
         [this](SelectionGroup *&g) {
             const QPointF from = markerCentre(g, g->rotator());
             const QPointF centre = g->mapToScene(g->transformOriginPoint());
             // The end point is 150 right of and 90 above the turning point, about 31 degrees over
             // the horizontal, so the drag does not aim at a quarter turn.
             dragOnPage(from, centre + QPointF(150, -90));
         }},
        {"moved by a drag",
         [this](SelectionGroup *&g) {
             const QPointF start = g->mapToScene(g->childBoundingRect().center());
             const auto members = placements(g);
             // Grab the group on its rectangle, which is solid.
             QPointF grip = start;
             for (const Placement &p : members)
                 if (p.type == ItemType::Shape)
                     grip = p.bounds.center();
             dragOnPage(grip, grip + QPointF(60, 45));
         }},
        {"scaled by a corner marker",
         [this](SelectionGroup *&g) {
             const QPointF from = markerCentre(g, g->marker(2));
             dragOnPage(from, from + QPointF(80, 60));
         }},
        {"scaled, then turned by Rotate Left",
         [this](SelectionGroup *&g) {
             const QPointF from = markerCentre(g, g->marker(2));
             dragOnPage(from, from + QPointF(-60, -40));
             run(window->m_rotateLeftAction);
         }},
        {"members turned and flipped before grouping",
         [this](SelectionGroup *&g) {
             // Rotate, flip and group run with no new selection in between, so this relies on the
             // members staying selected after ungrouping. The old group pointer must not be used
             // from here on.
             run(window->m_ungroupAction);
             run(window->m_rotateRightAction);
             run(window->m_flipVerAction);
             run(window->m_groupAction);
             g = selectedGroup();
             ASSERT_NE(g, nullptr);
             run(window->m_rotateRightAction);
         }},
        {"holding a turned group",
         [this](SelectionGroup *&g) {
             // This turn happens before the extra stroke exists, so the earlier members go through
             // both turns and the new stroke only through the last one.
             run(window->m_rotateRightAction);
             window->setMode(ShapeMode::Pen);
             gesture({{600, 400}, {650, 420}, {700, 470}});
             window->setPointerMode();
             g = groupAll();
             ASSERT_NE(g, nullptr);
             run(window->m_rotateLeftAction);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case.
        window->addPageAfter(QString());
        page = window->m_currentPage;
        ASSERT_EQ(view->scene(), page);
        draw();
        SelectionGroup *group = groupAll();
        ASSERT_NE(group, nullptr);
        c.step(group);
        // Fatal failures in draw() or in a step have only left those functions; this stops the
        // test before it compares a half-prepared group.
        if (HasFatalFailure())
            return;
        page->clearSelection();
        group->setSelected(true);
        // Read after the step, so the copies are measured against the transformed group and not
        // against the drawing as first made.
        const QList<Placement> original = placements(group);
        // The stroke, the rectangle and the text box at least; two empty lists would otherwise
        // compare as equal.
        ASSERT_GE(original.size(), 3);

        run(window->m_copyAction);
        run(window->m_pasteAction);
        SelectionGroup *pasted = selectedGroup();
        ASSERT_NE(pasted, nullptr);
        ASSERT_NE(pasted, group);
        expectPlaced(placements(pasted), original, QPointF(20, 20), std::string(c.name) + ", pasted");

        // The pasted group is selected at this point. Duplicating it instead would place the
        // result 40 away from the original, not the expected 20.
        page->clearSelection();
        group->setSelected(true);
        run(window->m_duplicateAction);
        SelectionGroup *duplicate = selectedGroup();
        ASSERT_NE(duplicate, nullptr);
        ASSERT_NE(duplicate, group);
        expectPlaced(placements(duplicate), original, QPointF(20, 20), std::string(c.name) + ", duplicated");
        // The original stays where it was.
        expectPlaced(placements(group), original, QPointF(0, 0), std::string(c.name) + ", original");

        window->pageDuplicate();
        PageScene *copy = window->m_currentPage;
        ASSERT_NE(copy, page);
        const int groupId = group->groupId;
        // The copy of the original group is the one whose members lie on
        // the original's members.
        bool found = false;
        // The duplicated page should hold three groups: the copies of the original, of the pasted
        // group and of the duplicate.
        for (QGraphicsItem *item : copy->items()) {
            auto *g = dynamic_cast<SelectionGroup *>(item);
            if (!g || g->groupId == groupId)
                continue;
            const auto members = placements(g);
            if (members.size() != original.size())
                continue;
            // The pasted group and the duplicate lie (20, 20) away, a distance of about 28, so a
            // limit of 2 leaves them out. This only picks the candidate; expectPlaced() then
            // checks each member.
            if (QLineF(members.first().bounds.center(), original.first().bounds.center()).length() < 2) {
                found = true;
                expectPlaced(members, original, QPointF(0, 0), std::string(c.name) + ", page copy");
            }
        }
        // Without this, a page copy with no matching group would pass, since the loop would
        // compare nothing.
        EXPECT_TRUE(found) << c.name;
    }
}

} // namespace

namespace {

// Two strokes drawn on a page just added, then Select All and Group: both
// end up in the one group, whether or not the strokes were auto-grouped
// (then the auto-group is the group), whether the pen was chosen before or
// after the page was added, and whether Select All comes straight from the
// pen.
TEST_F(GroupCopy, StrokesOnANewPageAllJoinTheGroup)
{
    const struct
    {
        bool autoGroup;
        bool penFirst;
        bool pointerFirst;
    } cases[] = {{false, false, true}, {false, true, true}, {false, true, false},
                 {true, false, true},  {true, true, true},  {true, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "auto-group " << c.autoGroup << ", pen first " << c.penFirst
                                        << ", pointer first " << c.pointerFirst);
        window->options.autoGroup = c.autoGroup;
        // The previous case may have ended with the pen still chosen, which would turn a "pen
        // after the page" case into the other kind.
        window->setPointerMode();
        if (c.penFirst)
            window->setMode(ShapeMode::Pen);
        window->addPageAfter(QString());
        page = window->m_currentPage;
        ASSERT_EQ(view->scene(), page);
        if (!c.penFirst)
            window->setMode(ShapeMode::Pen);
        gesture({{100, 100}, {140, 130}, {180, 160}, {220, 150}});
        gesture({{130, 180}, {170, 200}, {210, 240}});
        if (c.pointerFirst)
            window->setPointerMode();
        run(window->m_selectAllAction);
        window->m_actionManager->itemMenuAboutToShow();
        // Auto-grouped strokes are selected as one group, which needs no grouping; two loose
        // strokes still do.
        if (page->selectedItems().size() > 1)
            run(window->m_groupAction);
        SelectionGroup *group = selectedGroup();
        ASSERT_NE(group, nullptr);
        const auto strokes = itemsOf<ShapePenItem>(ItemType::Stroke);
        ASSERT_EQ(strokes.size(), 2);
        for (ShapePenItem *s : strokes) {
            // The flag and the parent chain are checked separately, as either could be right
            // without the other.
            EXPECT_TRUE(s->m_inGroup);
            EXPECT_TRUE(group->isAncestorOf(s));
        }
    }
}

} // namespace

namespace {

// Copying puts nothing on the page: the copies of a group's text box and
// image wait off the page, with no handle on it, and outlive the page they
// were copied from.
TEST_F(GroupCopy, CopiesWaitOffThePageAndOutliveIt)
{
    window->addPageAfter(QString());
    page = window->m_currentPage;
    draw();
    QPixmap picture(40, 30);
    picture.fill(Qt::red);
    ASSERT_NE(page->addImageItem(&picture), nullptr);
    window->setPointerMode();
    ASSERT_NE(groupAll(), nullptr);
    // And loose items beside the group.
    draw({0, 300});
    run(window->m_selectAllAction);
    // The group counts as one item, next to the loose stroke, rectangle and text box.
    ASSERT_EQ(page->selectedItems().size(), 4);
    const int onPage = page->items().size();
    run(window->m_copyAction);
    EXPECT_EQ(page->items().size(), onPage);

    window->deleteCurrentPage(false);
    // The old pointer refers to the deleted page, so it is replaced before anything reads through
    // it.
    page = window->m_currentPage;
    ASSERT_EQ(view->scene(), page);
    run(window->m_pasteAction);
    const auto selected = page->selectedItems();
    ASSERT_EQ(selected.size(), 4);
    SelectionGroup *pasted = nullptr;
    for (QGraphicsItem *item : selected)
        if (item->type() == ItemType::Group)
            pasted = static_cast<SelectionGroup *>(item);
    ASSERT_NE(pasted, nullptr);
    // Stroke, rectangle, text box and image; the two text boxes counted next are the one in the
    // group and the loose one.
    EXPECT_EQ(placements(pasted).size(), 4);
    EXPECT_EQ(itemsOf<ShapeTextItem>(ItemType::TextBox).size(), 2);
    // A new copy frees the old ones.
    run(window->m_copyAction);
    window->clearItems();
}

} // namespace
