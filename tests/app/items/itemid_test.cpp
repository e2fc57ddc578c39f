/*
 * Checks that items draw their ids from one shared counter as they are constructed, and that their
 * kinds, type numbers and casts stay as expected. The counter keeps its value from one test to the
 * next, so a test that expects exact ids first sets or resets it.
 */
#include "items/shapepenitem.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemIdCounter, CountsFromOneAfterAReset)
{
    resetItemIdCounter();
    ShapePenItem a(ShapeMode::Pen, nullptr, nullptr);
    ShapePenItem b(ShapeMode::Pen, nullptr, nullptr);
    ShapePenItem c(ShapeMode::Highlighter, nullptr, nullptr);
    EXPECT_EQ(a.m_id, 1);
    EXPECT_EQ(b.m_id, 2);
    EXPECT_EQ(c.m_id, 3);
    EXPECT_EQ(currentItemId(), 3);
}

TEST(ItemIdCounter, RaiseOnlyGrows)
{
    setItemIdCounter(7);
    // Below the current 7, so nothing changes; 40 is above it, and the next id handed out is then
    // 41.
    raiseItemIdCounter(5);
    EXPECT_EQ(currentItemId(), 7);
    raiseItemIdCounter(40);
    EXPECT_EQ(nextItemId(), 41);
}

TEST(ItemIdCounter, CopiesGetNewIds)
{
    resetItemIdCounter();
    ShapePenItem a(ShapeMode::Pen, nullptr, nullptr);
    a.addPoint({1, 1});
    a.addPoint({20, 20});
    // Both ways of copying, with and without the second argument, must take a fresh id and not
    // carry over the 1 of the source.
    ShapePenItem clone(a);
    ShapePenItem duplicate(a, nullptr);
    EXPECT_EQ(a.m_id, 1);
    EXPECT_NE(clone.m_id, a.m_id);
    EXPECT_NE(duplicate.m_id, a.m_id);
    EXPECT_NE(clone.m_id, duplicate.m_id);
}

TEST(ItemKinds, KindTestsAndTypeNumbers)
{
    struct Case
    {
        ShapeMode::Mode mode;
        bool line;
        bool rect;
    };
    // The two tests are not opposites: Pen, Image and Text answer no to both.
    const Case cases[] = {{ShapeMode::Pen, false, false},      {ShapeMode::Line, true, false},
                          {ShapeMode::ArrowTo, true, false},   {ShapeMode::ArrowBoth, true, false},
                          {ShapeMode::Rectangle, false, true}, {ShapeMode::ShadedEllipse, false, true},
                          {ShapeMode::Image, false, false},    {ShapeMode::Text, false, false},
                          {ShapeMode::UnKnown, false, false}};
    for (const Case &c : cases) {
        ShapeBaseItem base(c.mode);
        EXPECT_EQ(base.isLineType(), c.line) << c.mode;
        EXPECT_EQ(base.isRectType(), c.rect) << c.mode;
    }
    EXPECT_EQ(ShapeMode::UnKnown, 17);
    EXPECT_EQ(ShapeMode::Flash, 15);
    EXPECT_EQ(int(ItemType::Stroke), 65537);
    EXPECT_EQ(int(ItemType::Group), 65544);
    EXPECT_EQ(int(ItemType::Web), 65546);
    ShapePenItem stroke(ShapeMode::Pen, nullptr, nullptr);
    EXPECT_EQ(stroke.type(), 65537);
}

TEST(ItemKinds, MetaObjectCastAnswersTheBase)
{
    ShapePenItem stroke(ShapeMode::Pen, nullptr, nullptr);
    // A void pointer has no type by which it could be adjusted later, so the address returned must
    // already be that of the ShapeBaseItem part.
    void *base = stroke.qt_metacast("ShapeBaseItem");
    EXPECT_EQ(base, static_cast<ShapeBaseItem *>(&stroke));
    EXPECT_EQ(qobject_cast<ShapeBaseItem *>(&stroke), static_cast<ShapeBaseItem *>(&stroke));
}

} // namespace
