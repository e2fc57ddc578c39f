// The open rings of one main menu.
#include <cwhmenudescription.h>
#include <cwhmenustate.h>

#include <gtest/gtest.h>

namespace {
// All three levels are opened first because an index set on a closed level is ignored. Dropping to
// the wanted number then clears those above: withIndexes(2) leaves 10, 11 and -1. The tools flag
// is set last so that no level change follows it.
CWhMenuState withIndexes(int levels)
{
    CWhMenuState s;
    s.SetNumberOfActiveLevels(3);
    for (int i = 0; i < 3; ++i)
        s.SetActiveItemIndex(i, 10 + i);
    s.SetNumberOfActiveLevels(levels);
    s.SetHasToolsmenu(true);
    return s;
}
} // namespace

TEST(MenuState, LevelChangesClearTheIndexesAbove)
{
    const struct
    {
        int from;
        int to;
        int expected[3]; // read back with three levels open
    } cases[] = {
        {1, 3, {10, -1, -1}}, {3, 2, {10, 11, -1}}, {2, 2, {10, 11, -1}},
        {3, 3, {10, 11, 12}}, {3, 1, {10, -1, -1}}, {2, 1, {10, -1, -1}},
    };
    for (const auto &k : cases) {
        CWhMenuState s;
        s.SetNumberOfActiveLevels(3);
        for (int i = 0; i < 3; ++i)
            s.SetActiveItemIndex(i, 10 + i);
        s.SetNumberOfActiveLevels(k.from);
        // Levels below "from" keep their values only when "from" kept them.
        s.SetNumberOfActiveLevels(k.to);
        EXPECT_EQ(s.numberOfActiveLevels(), k.to);
        EXPECT_FALSE(s.hasToolsmenu());
        s.SetNumberOfActiveLevels(3);
        for (int i = 0; i < 3; ++i) {
            // An index survives only if its level stayed open throughout. For 1 to 3, the drop to
            // one level has already cleared 11 and 12 and opening again does not bring them back,
            // so just the 10 remains.
            const int kept = std::min(k.from, k.to);
            EXPECT_EQ(s.GetActiveItemIndex(i), i < kept ? 10 + i : -1) << k.from << "->" << k.to << " @" << i;
        }
    }
}

TEST(MenuState, OutOfRangeLevelsAndPositionsChangeNothing)
{
    // Valid counts are 1 to 3. A refused one must leave the tools flag alone as well as the count.
    for (int bad : {0, 4, -1}) {
        CWhMenuState s = withIndexes(2);
        s.SetNumberOfActiveLevels(bad);
        EXPECT_EQ(s.numberOfActiveLevels(), 2);
        EXPECT_TRUE(s.hasToolsmenu());
    }
    CWhMenuState one = withIndexes(1);
    EXPECT_EQ(one.GetActiveItemIndex(1), -1);
    EXPECT_EQ(one.GetActiveItemIndex(-1), -1);
    // Level index 2 is closed here, so the 7 is dropped and not kept for later: opening all three
    // reads -1.
    one.SetActiveItemIndex(2, 7);
    one.SetNumberOfActiveLevels(3);
    EXPECT_EQ(one.GetActiveItemIndex(2), -1);
}

TEST(MenuState, PressingClearsTheItemUnderTheCursorAndTheToolsFlag)
{
    Item a, b;
    CWhMenuState s;
    s.SetItemUnderCursor(&b);
    s.SetHasToolsmenu(true);
    // Comes after the other two setters because pressing is what has to reset them; only the
    // pressed item remains.
    s.SetItemPressed(&a);
    EXPECT_EQ(s.itemPressed(), &a);
    EXPECT_EQ(s.itemUnderCursor(), nullptr);
    EXPECT_FALSE(s.hasToolsmenu());
    CWhMenuState fresh;
    EXPECT_EQ(fresh.numberOfActiveLevels(), 1);
    EXPECT_TRUE(fresh.level1().isEmpty());
}
