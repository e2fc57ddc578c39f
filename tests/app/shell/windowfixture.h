#pragma once
// A main window built as the program builds it, on the offscreen platform,
// with its questions answered by the test.
#include "items/shapepenitem.h"
#include "scene/pagescene.h"
#include "shell/pgthumbnail.h"
#include "shell/pgthumbnailitem.h"
#include "shell/vellumo.h"
#include "scene/vlview.h"
#include "storage/actionrecorder.h"

#include <QSplitter>
#include <QUndoStack>

#include <fakeseams.h>
#include <testenvironment.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <memory>

class WindowFixture : public ::testing::Test
{
protected:
    void build()
    {
        window = std::make_unique<Vellumo>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    PGThumbnail *sidebar() const { return window->pgThumbnail(); }
    QVector<PageScene *> pages() const { return window->getPageScenes(); }

    // Grows the document to count pages (New Page after the current one).
    void pagesUpTo(int count)
    {
        while (window->pageCount < count)
            window->addPageAfter();
    }

    // Puts one stroke on the page so that it is not empty.
    static ShapePenItem *putStroke(PageScene *page)
    {
        page->setMode(ShapeMode::Pen);
        page->addPenItem({10, 10});
        ShapePenItem *stroke = page->currentStroke();
        stroke->addPoint({60, 60});
        stroke->refresh(nullptr, page, true);
        page->clearItems();
        return stroke;
    }

    static QString workFile(const QString &name)
    {
        return testenv::home() + QStringLiteral("/VellumoFiles/") + name;
    }
    static QString readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }
    static QString logText() { return readFile(workFile(QStringLiteral("Vellumo0.log"))); }

    // The sidebar's invariants: numbers follow places, views follow pages,
    // each page points at its own entry, the counts agree, the current page
    // is listed and every entry stands at its place.
    void expectSidebarConsistent()
    {
        const QVector<PageScene *> list = pages();
        ASSERT_EQ(sidebar()->pageCount(), list.size());
        ASSERT_EQ(window->pageCount, list.size());
        ASSERT_EQ(sidebar()->views().size(), list.size());
        EXPECT_TRUE(list.contains(window->m_currentPage));
        for (int i = 0; i < list.size(); ++i) {
            PageScene *page = list.at(i);
            EXPECT_EQ(page->pageId(), i + 1);
            ASSERT_NE(page->thumbnailItem(), nullptr);
            EXPECT_EQ(page->thumbnailItem()->page(), page);
            EXPECT_EQ(sidebar()->views().at(i), page->thumbnailItem()->view());
            EXPECT_EQ(page->thumbnailItem()->posY(), i * (sidebar()->thumbnailHeight() + 4));
            EXPECT_EQ(page->thumbnailItem()->numberLabel().text(), QString::number(i + 1));
        }
    }

    FakeScreenFacts screen;
    seams::ScopedInstall<ScreenFacts> screenGuard{&screen};
    ScriptedModalQuestions questions;
    seams::ScopedInstall<ModalQuestions> questionsGuard{&questions};
    std::unique_ptr<Vellumo> window;
};
