#pragma once
// The steps the item tests repeat around an undoable change: undo and redo
// it, reading the item after each, and compare point lists within a
// tolerance after a drag.
#include <gtest/gtest.h>

#include <QPointF>
#include <QUndoStack>
#include <QVector>

// Undoes the newest step and expects `read()` to give `before`, then redoes
// it and expects `after` again.
template <class Read, class T>
void expectUndoRedo(QUndoStack *stack, Read read, const T &before, const T &after)
{
    stack->undo();
    EXPECT_EQ(read(), before) << "after undo";
    stack->redo();
    EXPECT_EQ(read(), after) << "after redo";
}

// Each point of `actual` is the matching one of `expected` moved by `offset`,
// within `tolerance` on each axis.
inline void expectPointsNear(const QVector<QPointF> &actual, const QVector<QPointF> &expected,
                             QPointF offset = QPointF(), double tolerance = 1e-6)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x() + offset.x(), tolerance) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y() + offset.y(), tolerance) << "point " << i;
    }
}
