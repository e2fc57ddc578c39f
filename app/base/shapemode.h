#pragma once
#include <QGraphicsItem>

// The tool mode of a page and, at the same time, the kind of a page item.
namespace ShapeMode {
enum Mode {
    Pen = 0,
    Highlighter = 1,
    Line = 2,
    Text = 3,
    Rectangle = 4,
    FilledRectangle = 5,
    ShadedRectangle = 6,
    Ellipse = 7,
    FilledEllipse = 8,
    ShadedEllipse = 9,
    Image = 10,
    ArrowTo = 11,
    ArrowBoth = 12,
    Pointer = 13,
    Eraser = 14,
    Flash = 15,
    // 16 is never used.
    UnKnown = 17
};
} // namespace ShapeMode

// The six ways to align items.
namespace Alignment {
enum Type { Left = 0, Center = 1, Right = 2, Top = 3, Middle = 4, Bottom = 5 };
} // namespace Alignment

// Graphics-item type numbers of the page's item classes. The five content
// types are what a page counts as its items.
namespace ItemType {
enum : int {
    Stroke = QGraphicsItem::UserType + 1, // ShapePenItem
    Shape = QGraphicsItem::UserType + 2, // ShapeItem
    TextBox = QGraphicsItem::UserType + 3, // ShapeTextItem
    Handle = QGraphicsItem::UserType + 4, // VLObjectHandle and its markers
    GroupMarker = QGraphicsItem::UserType + 7, // markers of a group
    Group = QGraphicsItem::UserType + 8, // SelectionGroup
    Web = QGraphicsItem::UserType + 10, // WebViewItem
    Container = QGraphicsItem::UserType + 12 // StrokeContainer: holds strokes, is no content
};

inline bool isContentType(int type)
{
    return type == Stroke || type == Shape || type == TextBox || type == Group || type == Web;
}
} // namespace ItemType

// The one process-wide item-id counter shared by items, groups and
// background images. Not synchronised: items are made on the GUI thread.
void resetItemIdCounter();
void raiseItemIdCounter(int id);
int nextItemId();
int setItemIdCounter(int id);
int currentItemId();

// Makes the compiled-in images (cursors) available; safe to call often.
void ensureVellumoResources();
