#pragma once
// A main window shown on the offscreen platform, with its view and current
// page, and mouse helpers that drive the view's viewport like a stylus.
#include "scene/pagescene.h"
#include "scene/vlview.h"
#include "shell/vellumo.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QGraphicsItem>
#include <QMouseEvent>
#include <QGraphicsSceneMouseEvent>
#include <QTest>

#include <memory>

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen.geometry = QRect(0, 0, 1024, 768);
        window = makeWindow();
        window->resize(1100, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view = window->m_view;
        page = window->m_currentPage;
        ASSERT_NE(view, nullptr);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(view->scene(), page);
    }

    // A fixture that watches what the page tells its window gives its own.
    virtual std::unique_ptr<Vellumo> makeWindow() { return std::make_unique<Vellumo>(); }
    void press(QPoint pos) { QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos); }
    void release(QPoint pos) { QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, pos); }
    void click(QPoint pos)
    {
        press(pos);
        release(pos);
    }
    // A move with the left button held.
    void drag(QPoint pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    void gesture(const QVector<QPoint> &path)
    {
        press(path.first());
        for (int i = 1; i < path.size(); ++i)
            drag(path.at(i));
        release(path.last());
    }
    QPointF scenePos(QPoint viewPos) const { return view->mapToScene(viewPos); }

    template <class T> QList<T *> itemsOf(int type) const
    {
        QList<T *> result;
        for (QGraphicsItem *item : page->items())
            if (item->type() == type)
                result.append(static_cast<T *>(item));
        return result;
    }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    std::unique_ptr<Vellumo> window;
    VLView *view = nullptr;
    PageScene *page = nullptr;
};
