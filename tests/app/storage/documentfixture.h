#pragma once
// A test with a folder of its own for the files it writes, the screen and
// question seams installed, and main windows of the size the document tests
// use.
#include "scene/pagescene.h"
#include "shell/vellumo.h"

#include <fakeseams.h>

#include <gtest/gtest.h>

#include <QGraphicsItem>
#include <QList>
#include <QRectF>
#include <QTemporaryDir>

#include <memory>

// The items of a page of one class, lowest first.
template <typename T> QList<T *> itemsOf(PageScene *page)
{
    QList<T *> found;
    for (QGraphicsItem *item : page->items(Qt::AscendingOrder))
        if (auto *t = dynamic_cast<T *>(item))
            found << t;
    return found;
}

class DocumentFixture : public ::testing::Test
{
protected:
    // A 1100 x 900 window with `pages` pages of 1024 x 768.
    static std::unique_ptr<Vellumo> newWindow(int pages = 1)
    {
        auto w = std::make_unique<Vellumo>();
        w->resize(1100, 900);
        w->setPageRect(QRectF(0, 0, 1024, 768));
        for (int i = 1; i < pages; ++i)
            w->addPageAfter(QString());
        return w;
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    QTemporaryDir dir;
};
