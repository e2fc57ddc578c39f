/*
 * Declares one QObject that ties menu commands to the items selected on a page. Commands arrive at
 * slots without arguments, which suit QAction::triggered, while private helpers take the
 * parameters that related commands differ in, such as an angle, a direction or an alignment kind.
 * Results that concern other objects leave as signals. The paste page and paste count are kept
 * between calls and can be read from outside.
 */
#pragma once
#include "base/shapemode.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class PageScene;
class QAction;
class QGraphicsItem;
class QMenu;
class SelectionGroup;
class ShapeBaseItem;
class MenuWindow;

// The edit commands on the selected items of the current page: cut, copy,
// paste, duplicate, delete, select all, group, ungroup, z order, alignment,
// rotation and flips, and the item context menu that offers them. The
// actions and the menu belong to the main window.
class VLObjectActions : public QObject
{
    Q_OBJECT
public:
    explicit VLObjectActions(MenuWindow *window);

    QAction *createAction(QString iconPath, QString text, QString statusTip, const QKeySequence &key,
                          int code);
    void createOrderActions();
    void createObjectActions();
    void createContextMenu();

    void pasteFromClipboard();
    QGraphicsItem *duplicateShape(QGraphicsItem *item, PageScene *page, bool offset);
    SelectionGroup *duplicateGroup(QGraphicsItem *group, PageScene *page);
    void selectItems(const QList<QGraphicsItem *> &items, const QList<QGraphicsItem *> &groups);
    int getObjectId(QGraphicsItem *item);
    void setScene(QGraphicsItem *item, PageScene *page);
    void setHandleRotation(QGraphicsItem *item, double angle);
    // Static, so both comparisons can be handed to a sort as plain function pointers, with no
    // object bound.
    static bool zValueLessThan(QGraphicsItem *a, QGraphicsItem *b);
    static bool zValueGreatThan(QGraphicsItem *a, QGraphicsItem *b);

    // The menu pointers start as null, so these accessors return null until the menus have been
    // created.
    QMenu *orderMenu() const { return m_orderMenu; }
    QMenu *groupingMenu() const { return m_groupingMenu; }
    QMenu *orientationMenu() const { return m_orientationMenu; }
    PageScene *lastPastePage() const { return m_lastPastePage; }
    int pasteCount() const { return m_pasteCount; }

signals:
    void displayMessage(QString text);
    // Two signals and a slot share the name deleteItem. A connect by member pointer must choose
    // the overload, for example with qOverload<ShapeBaseItem *>.
    void deleteItem(ShapeBaseItem *item);
    void deleteItem(SelectionGroup *group);

protected slots:
    void update();
    void deleteItem();
    void bringToFront();
    void sendToBack();
    void bringForward();
    void sendBackward();
    void cutItem();
    void copyItem();
    void pasteItem();
    void duplicateItem();
    void groupItem();
    void ungroupItem();
    void rotateRightItem();
    void rotateLeftItem();
    void flipHorItem();
    void flipVerItem();
    void itemProperty();
    void alignItems(QPointF target, Alignment::Type kind);
    void alignLeftItem();
    void alignCenterItem();
    void alignRightItem();
    void alignTopItem();
    void alignMiddleItem();
    void alignBottomItem();
    void selectAllItems();

private:
    PageScene *page() const;
    QList<QGraphicsItem *> selection() const;
    void advancePasteCount(PageScene *page);
    void rotateItems(double angle);
    void flipItems(int direction);
    void zStep(bool forward);
    void restack(bool front);
    // The two non-const lists carry the result out, in the same split of items and groups that
    // selectItems accepts.
    void addCopies(const QList<QGraphicsItem *> &sources, PageScene *page, QList<QGraphicsItem *> &items,
                   QList<QGraphicsItem *> &groups);
    // The reference points of the selected page items for an alignment.
    QList<QPointF> alignmentPoints(Alignment::Type type) const;
    void alignByExtreme(Alignment::Type asked, Alignment::Type kind, bool smallest, bool vertical);
    void alignBetweenExtremes(Alignment::Type kind);

    // Has no default value, unlike the pointers below, so the constructor has to set it.
    MenuWindow *m_window;
    QMenu *m_orderMenu = nullptr;
    QMenu *m_groupingMenu = nullptr;
    QMenu *m_orientationMenu = nullptr;
    PageScene *m_lastPastePage = nullptr;
    int m_pasteCount = 0;
};
