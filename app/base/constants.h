#pragma once
// Named values shared by every source file of vellumo. They never change at
// run time; nothing reads them during static initialisation.
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

// Program title (window title, message boxes, About box) and program name
// (application name of the settings, edition name).
inline const QString programTitle = QStringLiteral("Orvix Vellumo");
inline const QString programName = QStringLiteral("Vellumo");

// Named per-user settings files of the meeting client (Helpers::findSettings).
inline const QString serverSettingsFileName = QStringLiteral("ServerSettings");
inline const QString userSettingsFileName = QStringLiteral("UserSettings");

inline const QString toolbarFontFamily = QStringLiteral("Helvetica");

// Cursor images.
inline const QString eraserCursorImage = QStringLiteral(":/images/eraser.png");
inline const QString eraserCursorImage1 = QStringLiteral(":/images/ov_cur_eraser1.png");
inline const QString eraserCursorImage2 = QStringLiteral(":/images/ov_cur_eraser2.png");
inline const QString eraserCursorImage3 = QStringLiteral(":/images/ov_cur_eraser3.png");
inline const QString eraserCursorImage4 = QStringLiteral(":/images/ov_cur_eraser4.png");
inline const QString penCursorImage = QStringLiteral(":/images/penCursor.png");
inline const QString highlighterCursorImage = QStringLiteral(":/images/highlighterCursor.png");
inline const QString shapeCursorImage = QStringLiteral(":/images/shapeCursor.png");
inline const QString textCursorImage = QStringLiteral(":/images/textCursor.png");
inline const QString crossCursorImage = QStringLiteral(":/images/crossCursor.png");
inline const QString rotateCursorImage = QStringLiteral(":/images/rotateCursor.png");
inline const QString scaleAngle1CursorImage = QStringLiteral(":/images/scaleAngle1Cursor.png");
inline const QString scaleAngle2CursorImage = QStringLiteral(":/images/scaleAngle2Cursor.png");
inline const QString scaleHorzCursorImage = QStringLiteral(":/images/scaleHorzCursor.png");
inline const QString scaleVertCursorImage = QStringLiteral(":/images/scaleVertCursor.png");
inline const QString zoomInCursorImage = QStringLiteral(":/images/zoominCursor.png");
inline const QString zoomOutCursorImage = QStringLiteral(":/images/zoomoutCursor.png");

// File filter of the image choosers.
inline const QString imageFileFilter =
    QStringLiteral("(*.jpg *.jpeg *.png *.xpm *.bmp *.gif *.tif *.tiff *.ico)");

// Where the web item copies Flash files outside Windows.
inline const QString tempFolderPath = QStringLiteral("/tmp");

// Scroll bars of the main page view. Kept character for character, repeated
// declarations included: the later declaration is the one that shows.
inline const QString horizontalScrollBarStyle = QStringLiteral(
    "QScrollBar:horizontal { background: #bbb;}"
    "QScrollBar::handle:horizontal {background: qlineargradient(x1: 0, y1: 0,    x2: 0, y2: 1,    stop: 0 "
    "#66e, stop: 1 #bbf);"
    "background: qlineargradient(x1: 0, y1: 0.4, x2: 1, y2: 1,    stop: 0 #bbf, stop: 1 #55f); "
    "border: 1px solid #777;border: 1px solid #777; border-radius: 5px;}"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {background: none; }");
inline const QString verticalScrollBarStyle = QStringLiteral(
    "QScrollBar:vertical { background: #bbb;}"
    "QScrollBar::handle:vertical {background: qlineargradient(x1: 0, y1: 0,    x2: 1, y2: 0,    stop: 0 "
    "#66e, stop: 1 #bbf);"
    "background: qlineargradient(x1: 0.4, y1: 0, x2: 1, y2: 1,    stop: 0 #bbf, stop: 1 #55f); "
    "border: 1px solid #777;border: 1px solid #777; border-radius: 5px;}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none; }");

// Cover sheet: initial colour, fill, edge gradient start and end, the two
// gripper pens. Fill and gradient start share a value but are separate
// constants so that either can change alone.
inline const QColor coverSheetColor1 = QColor(70, 70, 60);
inline const QColor coverSheetColor2 = QColor(96, 96, 96);
inline const QColor coverSheetColor3 = QColor(96, 96, 96);
inline const QColor coverSheetColor4 = QColor(159, 159, 159);
inline const QColor coverSheetColor5 = QColor(220, 220, 220);
inline const QColor coverSheetColor6 = QColor(33, 33, 3);

// Size of a cover-sheet gripper: length along the sheet's edge, thickness.
inline constexpr int coverSheetControlSize[2] = {40, 12};

// Main window geometry when none is stored.
inline const QSize defaultWindowSize = QSize(940, 680);
inline const QPoint defaultWindowPos = QPoint(100, 100);

// The longest page side a document may set (in pixels): beyond it a page is
// no whiteboard page, and the window and its sidebar, which compute in
// whole pixels, would overflow. A file stating more keeps the page size.
inline constexpr int largestPageSide = 16384;
