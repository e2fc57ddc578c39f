// The window the program builds, driven only by real pointer input through
// the X server (XTest), on an X server of this test's own.
#include "windowfixture.h"

#include <mouseinjector.h>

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

    // Moves the pointer to a widget's local point, in screen pixels.
    void moveTo(QWidget *widget, QPoint local)
    {
        m_at = widget->mapToGlobal(local);
        send(MouseInjector::Move);
    }
    void press() { send(MouseInjector::Move | MouseInjector::LeftDown); }
    void release() { send(MouseInjector::Move | MouseInjector::LeftUp); }
    // The 0..65535 value that the injector scales back to this pixel.
    static int scaled(int pixel, int size)
    {
        int value = mulDiv(pixel, 65535, size);
        while (mulDiv(value, size, 65535) < pixel)
            ++value;
        while (value > 0 && mulDiv(value, size, 65535) > pixel)
            --value;
        return value;
    }
    void send(int flags)
    {
        const QSize screen = injector.screenSize();
        injector.send(flags | MouseInjector::Absolute, scaled(m_at.x(), screen.width()),
                      scaled(m_at.y(), screen.height()));
        settle();
    }
    void click(QWidget *widget, QPoint local)
    {
        moveTo(widget, local);
        press();
        release();
    }
    // Lets the X server's events reach the widgets.
    void settle()
    {
        QApplication::processEvents();
        QTest::qWait(60);
        QApplication::processEvents();
    }
    void clickAction(QAction *action)
    {
        QWidget *button = window->m_thumbnailPanel->toolBar()->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        click(button, button->rect().center());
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

    XTestMouseInjector injector;
    QPoint m_at;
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
    click(content(), entryCentre(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pageIndex() == 2; }, 10000));
    EXPECT_EQ(pages(), before);
    EXPECT_TRUE(pages().at(1)->thumbnailItem()->isActive());
    EXPECT_FALSE(pages().at(2)->thumbnailItem()->isActive());
    // Moves shorter than 8 pixels are no drag either.
    moveTo(content(), entryCentre(1));
    press();
    moveTo(content(), entryCentre(1) + QPoint(3, 4));
    release();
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
    moveTo(content(), QPoint(40, pitch / 4));
    press();
    moveTo(content(), QPoint(40, pitch / 4 + 6));
    moveTo(content(), QPoint(40, pitch * 3 / 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().at(1) == before.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{before[1], before[0], before[2]}));
    release();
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
    moveTo(content(), QPoint(40, pitch / 4));
    press();
    moveTo(content(), QPoint(40, pitch * 2 + pitch / 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().at(2) == b.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[0], b[3]}));

    // Below the last page and back up: only the dragged page moves.
    moveTo(content(), QPoint(40, pitch * 6));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[3], b[0]}));
    moveTo(content(), QPoint(40, pitch + pitch / 4));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[0], b[2], b[3]}));
    release();
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[0], b[2], b[3]}));
    expectSidebarConsistent();

    // Released below the last page: the dragged page ends last.
    showEntry(1);
    moveTo(content(), QPoint(40, pitch + pitch / 4));
    press();
    moveTo(content(), QPoint(40, pitch * 8));
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages().last() == b.at(0); }, 10000));
    EXPECT_EQ(pages(), (QVector<PageScene *>{b[1], b[2], b[3], b[0]}));
    expectSidebarConsistent();
}

} // namespace
