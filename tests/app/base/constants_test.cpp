/*
 * Pins the values of shared constants, so that an accidental edit to a style sheet, colour, name
 * or size shows up as a failed test. Text is compared in full, and colours also for identity and
 * opacity. The cursor images are the exception: they are loaded through Qt's resource system,
 * which has to be registered before the first path is used.
 */
#include "base/constants.h"
#include "base/shapemode.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QStringList>

TEST(ShellConstants, ScrollBarStylesAreKeptCharacterForCharacter)
{
    // Adjacent literals are joined before the comparison, so a blank at the end or start of a
    // piece counts like any other character.
    EXPECT_EQ(horizontalScrollBarStyle,
              QStringLiteral(
                  "QScrollBar:horizontal { background: #bbb;}QScrollBar::handle:horizontal {background: "
                  "qlineargradient(x1: 0, y1: 0,    x2: 0, y2: 1,    stop: 0 #66e, stop: 1 #bbf);background: "
                  "qlineargradient(x1: 0, y1: 0.4, x2: 1, y2: 1,    stop: 0 #bbf, stop: 1 #55f); border: 1px "
                  "solid #777;border: 1px solid #777; border-radius: 5px;}QScrollBar::add-page:horizontal, "
                  "QScrollBar::sub-page:horizontal {background: none; }"));
    // Same rule as the horizontal bar with the gradient axes exchanged: in the first gradient x2
    // is 1 here where y2 is 1 there, and in the second 0.4 moves from y1 to x1.
    EXPECT_EQ(verticalScrollBarStyle,
              QStringLiteral(
                  "QScrollBar:vertical { background: #bbb;}QScrollBar::handle:vertical {background: "
                  "qlineargradient(x1: 0, y1: 0,    x2: 1, y2: 0,    stop: 0 #66e, stop: 1 #bbf);background: "
                  "qlineargradient(x1: 0.4, y1: 0, x2: 1, y2: 1,    stop: 0 #bbf, stop: 1 #55f); border: 1px "
                  "solid #777;border: 1px solid #777; border-radius: 5px;}QScrollBar::add-page:vertical, "
                  "QScrollBar::sub-page:vertical {background: none; }"));
    // The repeated declarations are part of the value.
    EXPECT_EQ(horizontalScrollBarStyle.count(QStringLiteral("border: 1px solid #777;")), 2);
    EXPECT_EQ(verticalScrollBarStyle.count(QStringLiteral("qlineargradient")), 2);
}

TEST(ShellConstants, CoverSheetColoursTwoAndThreeAreSeparateConstants)
{
    EXPECT_EQ(coverSheetColor2, coverSheetColor3);
    // Equal values at different addresses: one can be changed later without changing the other.
    EXPECT_NE(&coverSheetColor2, &coverSheetColor3);
    EXPECT_EQ(coverSheetColor1, QColor(70, 70, 60));
    EXPECT_EQ(coverSheetColor4, QColor(159, 159, 159));
    EXPECT_EQ(coverSheetColor5, QColor(220, 220, 220));
    EXPECT_EQ(coverSheetColor6, QColor(33, 33, 3));
    // Pointers let the loop read the constants themselves instead of copies.
    for (const QColor *c : {&coverSheetColor1, &coverSheetColor2, &coverSheetColor3, &coverSheetColor4,
                            &coverSheetColor5, &coverSheetColor6})
        EXPECT_EQ(c->alpha(), 255);
}

TEST(ShellConstants, NamesAndGeometry)
{
    EXPECT_EQ(programTitle, QStringLiteral("Orvix Vellumo"));
    EXPECT_EQ(programName, QStringLiteral("Vellumo"));
    EXPECT_EQ(serverSettingsFileName, QStringLiteral("ServerSettings"));
    EXPECT_EQ(userSettingsFileName, QStringLiteral("UserSettings"));
    EXPECT_EQ(coverSheetControlSize[0], 40);
    EXPECT_EQ(coverSheetControlSize[1], 12);
    EXPECT_EQ(defaultWindowSize, QSize(940, 680));
    EXPECT_EQ(defaultWindowPos, QPoint(100, 100));
    EXPECT_EQ(tempFolderPath, QStringLiteral("/tmp"));
    EXPECT_EQ(imageFileFilter, QStringLiteral("(*.jpg *.jpeg *.png *.xpm *.bmp *.gif *.tif *.tiff *.ico)"));
}

TEST(ShellConstants, EveryCursorImageIsInTheResources)
{
    // An unregistered resource path gives a null pixmap rather than an error, so registration has
    // to come before the loop.
    ensureVellumoResources();
    const QStringList cursors = {eraserCursorImage,      eraserCursorImage1,   eraserCursorImage2,
                                 eraserCursorImage3,     eraserCursorImage4,   penCursorImage,
                                 highlighterCursorImage, shapeCursorImage,     textCursorImage,
                                 crossCursorImage,       rotateCursorImage,    scaleAngle1CursorImage,
                                 scaleAngle2CursorImage, scaleHorzCursorImage, scaleVertCursorImage,
                                 zoomInCursorImage,      zoomOutCursorImage};
    // Catches a name dropped from the list, which the loop below could not notice.
    EXPECT_EQ(cursors.size(), 17);
    for (const QString &path : cursors) {
        const QPixmap image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(32, 32)) << path.toStdString();
    }
}
