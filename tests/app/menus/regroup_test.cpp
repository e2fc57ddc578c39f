// Merging one group into another through the action table: the members move,
// the source keeps its own markers, and the moved ids are listed.
#include "viewfixture.h"

#include "items/selectiongroup.h"
#include "items/shapeitem.h"
#include "menus/actionmanager.h"
#include "scene/undocommands.h"

namespace {

class Regroup : public ViewFixture
{
protected:
    // Puts a 20 by 20 shape at x on the fixture's page. The id is assigned after addItem, so the
    // number given by the test is the one that stands.
    ShapeItem *shape(int id, double x)
    {
        auto *s = new ShapeItem(ShapeMode::FilledRectangle, window->m_itemMenu);
        s->m_page = page;
        s->setRect({x, 10, 20, 20});
        s->setCenterPoint();
        page->addItem(s);
        s->m_id = id;
        return s;
    }
    // Fills a new group and hands it to a CreateGroup command on the page's undo stack, instead of
    // adding it to the page directly.
    SelectionGroup *groupOf(const QList<QGraphicsItem *> &members)
    {
        auto *group = new SelectionGroup(page);
        group->setItems(members);
        page->addToUndoStack(new CreateGroup(group, page));
        return group;
    }
};

TEST_F(Regroup, MembersMoveAndTheirIdsFollowTheText)
{
    // before holds the ids already listed, after the text expected once 12, 13 and 14 are
    // appended. An empty start must not leave a leading comma.
    const struct
    {
        const char *before;
        const char *after;
    } cases[] = {{"", "12, 13, 14"}, {"7", "7, 12, 13, 14"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        const QList<QGraphicsItem *> moved = {shape(12, 10), shape(13, 60), shape(14, 110)};
        SelectionGroup *from = groupOf(moved);
        SelectionGroup *to = groupOf({shape(20, 300), shape(21, 350)});

        QString ids = QString::fromLatin1(c.before);
        ActionManager::regroupItems(from, to, ids);

        EXPECT_EQ(ids.toStdString(), c.after);
        for (QGraphicsItem *item : moved) {
            EXPECT_EQ(item->parentItem(), to);
            EXPECT_TRUE(static_cast<ShapeItem *>(item)->m_inGroup);
        }
        // With equally many markers in both groups, these cancel out: two members of its own plus
        // three moved ones make 5, against none left in the source.
        EXPECT_EQ(to->childItems().size() - from->childItems().size(), 5);
        // Only the source's own markers stay with it.
        for (QGraphicsItem *child : from->childItems())
            EXPECT_EQ(child->type(), int(ItemType::GroupMarker));
    }
}

} // namespace
