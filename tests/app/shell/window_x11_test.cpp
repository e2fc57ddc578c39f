// The window the program builds, driven only by real pointer input through
// the X server (XTest), on an X server of this test's own.
#include "windowfixture.h"

#include <realinput.h>

#include <QApplication>
#include <QToolBar>
#include <QToolButton>

namespace {

class RealPointer : public WindowFixture
{
protected:
    void SetUp() override
    {
        build();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        // Questions are answered Yes.
        questions.buttons = {};
    }

    void clickAction(QAction *action)
    {
        QWidget *button = window->m_thumbnailPanel->toolBar()->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        input.click(button, button->rect().center());
    }
    // The middle of page n's entry in the sidebar, as the content widget
    // places it.
    QPoint entryCentre(int n) const
    {
        const int pitch = sidebar()->thumbnailHeight() + 4;
        return QPoint(40, (n - 1) * pitch + pitch / 2);
    }
    QWidget *content() const { return reinterpret_cast<QWidget *>(sidebar()->contentWidget()); }
    void showEntry(int n)
    {
        sidebar()->ensureWidgetVisible(pages().at(n - 1)->thumbnailItem(), 0, 0);
        // Let the slides finish.
        QTest::qWait(1100);
    }

    RealInput input;
};

TEST_F(RealPointer, NewPageOnPageTwoOfThree)
{
    pagesUpTo(3);
    window->setPage(2);
    const QVector<PageScene *> before = pages();
    clickAction(window->m_newPageTBAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageCount == 4; }, 10000));
    EXPECT_EQ(pages().at(2), window->m_currentPage);
    EXPECT_EQ(before.at(2)->pageId(), 4);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  3  of  4 "));
    expectSidebarConsistent();
}

TEST_F(RealPointer, DuplicateOnPageThreeOfFive)
{
    pagesUpTo(5);
    window->setPage(3);
    putStroke(window->m_currentPage);
    window->pageMenuAboutToShow();
    const QVector<PageScene *> before = pages();
    clickAction(window->m_duplicatePageTBAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageCount == 6; }, 10000));
    EXPECT_EQ(window->m_currentPage->pageId(), 4);
    EXPECT_EQ(pages().at(3), window->m_currentPage);
    EXPECT_EQ(before.at(3)->pageId(), 5);
    EXPECT_EQ(before.at(4)->pageId(), 6);
    expectSidebarConsistent();
}

TEST_F(RealPointer, DeleteOnPageTwoOfFiveAndOnASolePage)
{
    pagesUpTo(5);
    window->setPage(2);
    putStroke(window->m_currentPage);
    window->pageMenuAboutToShow();
    const QVector<PageScene *> before = pages();
    questions.buttons.enqueue(QMessageBox::Yes);
    clickAction(window->m_deletePageTBAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageCount == 4; }, 10000));
    EXPECT_EQ(window->m_currentPage, before.at(2));
    EXPECT_EQ(window->m_currentPage->pageId(), 2);
    expectSidebarConsistent();

    // Down to one page, then the sole page is cleared, not removed.
    while (window->pageCount > 1)
        window->deleteCurrentPage(true);
    PageScene *sole = window->m_currentPage;
    putStroke(sole);
    window->pageMenuAboutToShow();
    int byNumber = 0;
    QList<PageScene *> byPage;
    QObject::connect(window.get(), QOverload<int>::of(&Vellumo::deletePage), [&](int) { ++byNumber; });
    QObject::connect(window.get(), QOverload<PageScene *>::of(&Vellumo::deletePage),
                     [&](PageScene *p) { byPage << p; });
    questions.buttons.enqueue(QMessageBox::Yes);
    clickAction(window->m_deletePageTBAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !byPage.isEmpty(); }, 10000));
    EXPECT_EQ(byPage, QList<PageScene *>{sole});
    EXPECT_EQ(byNumber, 0);
    EXPECT_TRUE(sole->items().isEmpty());
    EXPECT_EQ(window->m_currentPage, sole);
    EXPECT_EQ(window->pageLabel.text(), QStringLiteral("  1  of  1 "));
}

TEST_F(RealPointer, ClickWithoutDragOnlyGoesToThePage)
{
    pagesUpTo(3);
    window->setPage(3);
    showEntry(1);
    const QVector<PageScene *> before = pages();
    input.click(content(), entryCentre(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageIndex() == 2; }, 10000));
    EXPECT_EQ(pages(), before);
    EXPECT_TRUE(pages().at(1)->thumbnailItem()->isActive());
    EXPECT_FALSE(pages().at(2)->thumbnailItem()->isActive());
    // Moves shorter than 8 pixels are no drag either.
    input.moveTo(content(), entryCentre(1));
    input.press();
    input.moveTo(content(), entryCentre(1) + QPoint(3, 4));
    input.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageIndex() == 1; }, 10000));
    EXPECT_EQ(pages(), before);
}

TEST_F(RealPointer, DraggingTheFirstOfThreeBelowTheMiddleOfItsPlaceSwapsTwo)
{
    pagesUpTo(3);
    window->setPage(1);
    showEntry(1);
    const QVector<PageScene *> before = pages();
    const int pitch = sidebar()->thumbnailHeight() + 4;
    input.moveTo(content(), QPoint(40, pitch / 4));
    input.press();
    input.moveTo(content(), QPoint(40, pitch / 4 + 6));
    input.moveTo(content(), QPoint(40, pitch * 3 / 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().at(1) == before.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[0], before[2]}));
    input.release();
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[0], before[2]}));
    expectSidebarConsistent();
}

// Pointer moves that arrive merged: the dragged page goes where the pointer
// is, one place at a time, and nothing else moves on its own.
TEST_F(RealPointer, FastDrags)
{
    pagesUpTo(4);
    window->setPage(1);
    showEntry(1);
    const QVector<PageScene *> b = pages();
    const int pitch = sidebar()->thumbnailHeight() + 4;

    // A jump of two places in one move.
    input.moveTo(content(), QPoint(40, pitch / 4));
    input.press();
    input.moveTo(content(), QPoint(40, pitch * 2 + pitch / 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().at(2) == b.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[0], b[3]}));

    // Below the last page and back up: only the dragged page moves.
    input.moveTo(content(), QPoint(40, pitch * 6));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[3], b[0]}));
    input.moveTo(content(), QPoint(40, pitch + pitch / 4));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[0], b[2], b[3]}));
    input.release();
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[0], b[2], b[3]}));
    expectSidebarConsistent();

    // Released below the last page: the dragged page ends last.
    showEntry(1);
    input.moveTo(content(), QPoint(40, pitch + pitch / 4));
    input.press();
    input.moveTo(content(), QPoint(40, pitch * 8));
    input.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().last() == b.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[3], b[0]}));
    expectSidebarConsistent();
}

} // namespace
