// What the window's menus show after the window's own commands: the recent
// entries after a save or an open, and the gallery across full screen.
#include "windowfixture.h"

#include "menus/vlmenu.h"
#include "panels/gallerypanel.h"

#include <QAction>
#include <QTemporaryDir>

namespace {

// Reads the menus' state straight from the window's actions, so no menu has to be opened.
class WindowMenus : public WindowFixture
{
protected:
    void SetUp() override { build(); }

    // Joins the texts of the visible recent entries with '|', in the order of mruActions(). Hidden
    // entries are skipped, so an exact match also proves that no further entry shows.
    std::string recentLabels() const
    {
        QStringList out;
        for (QAction *a : window->m_menus->mruActions())
            if (a->isVisible())
                out << a->text();
        return out.join('|').toStdString();
    }
};

TEST_F(WindowMenus, SavedAndOpenedDocumentsLeadTheRecentEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    putStroke(window->m_currentPage);
    ASSERT_TRUE(window->saveDataFile(dir.filePath("a.OVL")));
    EXPECT_EQ(recentLabels(), "&1 a.OVL");
    ASSERT_TRUE(window->saveDataFile(dir.filePath("b.OVL")));
    // The newest save takes number 1 and pushes a.OVL to 2, which makes a.OVL the action at index
    // 1 below.
    EXPECT_EQ(recentLabels(), "&1 b.OVL|&2 a.OVL");
    EXPECT_TRUE(window->m_menus->mruSeparator()->isVisible());

    // Chosen from the File menu, the older document opens and moves first.
    window->m_menus->mruActions()[1]->trigger();
    // Both saves have left nothing unsaved, so opening may not ask first.
    EXPECT_TRUE(questions.asked.isEmpty());
    EXPECT_EQ(window->documentName.toStdString(), "a.OVL");
    EXPECT_EQ(recentLabels(), "&1 a.OVL|&2 b.OVL");
}

TEST_F(WindowMenus, FullScreenTakesTheGalleryOntoThePageViewAndBack)
{
    GalleryPanel *gallery = window->m_galleryPanel;
    ASSERT_NE(gallery, nullptr);
    // With the tool bar at the bottom (the start) and at the top.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(window->toolbarAtBottom ? "tool bar at the bottom" : "tool bar at the top");
        window->showGallery();
        ASSERT_TRUE(window->isGalleryShown());

        window->m_fullScreenPageAction->trigger();
        ASSERT_TRUE(window->fullScreenMode);
        // Entering full screen closes the open gallery and moves it onto the page view, where it
        // is 330 high at position 1 whichever side the tool bar is on.
        EXPECT_FALSE(window->isGalleryShown());
        EXPECT_FALSE(gallery->isVisible());
        EXPECT_EQ(gallery->parentWidget(), window->m_view);
        EXPECT_EQ(gallery->height(), 330);
        EXPECT_EQ(gallery->position(), 1);
        EXPECT_TRUE(gallery->isFullScreenLayout());

        window->m_fullScreenOffAction->trigger();
        ASSERT_FALSE(window->fullScreenMode);
        EXPECT_FALSE(gallery->isVisible());
        EXPECT_EQ(gallery->parentWidget(), window->m_centralWidget);
        EXPECT_EQ(gallery->height(), 270);
        // Back in the window the position follows the tool bar: 1 with it at the bottom, 0 with it
        // at the top.
        EXPECT_EQ(gallery->position(), window->toolbarAtBottom ? 1 : 0);
        EXPECT_FALSE(gallery->isFullScreenLayout());

        // Switches the tool bar's side, so the second round runs with it at the top.
        window->setTBPosition();
    }
}

TEST_F(WindowMenus, BothGalleryEntriesFollowTheGallery)
{
    window->m_slideDurationMs = 1;
    QAction *view = window->m_galleryViewAction;
    QAction *bar = window->m_galleryAction;
    ASSERT_NE(view, nullptr);
    ASSERT_NE(bar, nullptr);
    // Opened by one entry, closed by the other, and the other way round.
    const struct
    {
        QAction *opens;
        QAction *closes;
    } rounds[] = {{bar, view}, {view, bar}};
    for (const auto &r : rounds) {
        SCOPED_TRACE(r.opens == bar ? "tool bar first" : "View menu first");
        r.opens->trigger();
        // This has to come straight after the trigger, because the entry is enabled again once the
        // slide ends.
        EXPECT_FALSE(view->isEnabled()) << "while it slides";
        QTRY_VERIFY(bar->isEnabled());
        ASSERT_TRUE(window->isGalleryShown());
        EXPECT_TRUE(view->isEnabled());
        EXPECT_TRUE(view->isChecked());
        EXPECT_TRUE(bar->isChecked());

        r.closes->trigger();
        QTRY_VERIFY(bar->isEnabled());
        // Each round must end with the gallery hidden, because the next one starts by opening it
        // with the other entry.
        QTRY_VERIFY(window->m_galleryPanel->isHidden());
        EXPECT_FALSE(view->isChecked());
        EXPECT_FALSE(bar->isChecked());
    }
}

} // namespace
