#pragma once
// The wheel's menus as data: a menu description document read into plain
// value records. One description holds one chosen main menu and every
// submenu of the document by id.
#include <QColor>
#include <QDomDocument>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>

#include <climits>

// One cell of an icon grid.
struct Bitmap
{
    const QImage *image = nullptr; // one of the shared grids, or none
    quint32 offsetX = 0; // 9999 when the cell is picked at run time
    quint32 offsetY = 0;
    quint32 sizeX = 0;
    quint32 sizeY = 0;

    // The cell's rectangle inside its grid; empty when the file's numbers
    // place it beyond what a rectangle can hold.
    QRect cell() const
    {
        const quint64 x = quint64(offsetX) * sizeX;
        const quint64 y = quint64(offsetY) * sizeY;
        if (x + sizeX > quint64(INT_MAX) || y + sizeY > quint64(INT_MAX))
            return QRect();
        return QRect(int(x), int(y), int(sizeX), int(sizeY));
    }
};

struct Presentation
{
    qint32 condition = 0; // 0 none, 1 "enabled", 2 "disabled"
    Bitmap bitmap;
    QString customBitmap;
    QColor color;
};

struct Action
{
    QString msg;
    QString msgParam;
    QString cmd;
    QString submenu;
    qint32 type = -1; // 0 DoubleClick, 1 RightClick, 2 RightDoubleClick; -1 none given
};

struct Item
{
    QString id;
    Presentation enabledPresentation;
    Presentation disabledPresentation;
    QString enableCondVar;
    QString selectionCondVar;
    bool enabled = false;
    Action action;
    Action action2;
    QString helpGroup;
};

struct SubMenu
{
    QString id;
    Presentation presentation;
    QVector<Item> items;
    qint32 numSlots = 0;
    qint32 selectedIndex = 0;

    // The item at selectedIndex; null when the index lies outside the items.
    const Item *selectedItem() const;
    Item *selectedItem();
};

class CWhMenuDescription : public QDomDocument
{
public:
    CWhMenuDescription();
    // Reads the main menu at mainMenuIndex (document order) and every submenu.
    CWhMenuDescription(const QString &fileName, int mainMenuIndex);
    // Reads every main menu in turn, so the last one stays (grids from the
    // product picture folder).
    explicit CWhMenuDescription(const QString &fileName);

    QString fileName;
    SubMenu mainMenu;
    QHash<QString, SubMenu> subMenus;
    const QImage *bigImage = nullptr;
    const QImage *enabledImage = nullptr;
    const QImage *disabledImage = nullptr;

    // A ring never holds more slots than this; a larger "NumSlots" reads as 0.
    static constexpr quint32 kMaxSlots = 4096;

    // How many "MainMenu" elements the file holds (0 when it cannot be read).
    static int countMainMenus(const QString &fileName);

private:
    void loadGrids(const QString &big, const QString &enabled, const QString &disabled);
    bool open(const QString &fileName);
    void readSubMenus();
    SubMenu readMenu(const QDomElement &menu) const;
    Item readItem(const QDomElement &item) const;
    Presentation readPresentation(const QDomElement &element, const QString &wanted) const;
    Bitmap readBitmap(const QDomElement &bitmap) const;
    QColor readColor(const QDomElement &color) const;
    Action readAction(const QDomElement &action) const;
    QString readCustomBitmap(const QDomElement &custom) const;
};
