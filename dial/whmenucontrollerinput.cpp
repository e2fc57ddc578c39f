// Pointer input, item activation, menus by id, visibility and placement.
#include "whmenucontroller.h"

#include <modalquestions.h>
#include <onscreenkeyboard.h>
#include <processlauncher.h>
#include <shared/wheelnames.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <cstring>
#include <limits>

namespace msg = wheelprotocol::msg;

// Gives null when m_CurrentMenu is outside m_Menus, so callers test the result before they use it.
// The pointer refers to the stored menu: a selectedIndex written through it stays.
SubMenu *WhMenuController::currentMain()
{
    if (m_CurrentMenu < 0 || m_CurrentMenu >= m_Menus.size())
        return nullptr;
    return &m_Menus[m_CurrentMenu].mainMenu;
}

CWhMenuState *WhMenuController::currentState()
{
    return hasState() ? &m_MenuStates[m_CurrentMenu] : nullptr;
}

SubMenu &WhMenuController::subMenu(const QString &id)
{
    // The caller gets a reference even when no main menu is current. The fallback is shared and
    // emptied on each such call, so nothing written to it lasts until the next one.
    static SubMenu none;
    if (m_CurrentMenu < 0 || m_CurrentMenu >= m_Menus.size()) {
        none = SubMenu();
        return none;
    }
    // An id that no submenu has gives (and keeps) an empty ring.
    return m_Menus[m_CurrentMenu].subMenus[id];
}

QString WhMenuController::level1Id() const
{
    return hasState() ? m_MenuStates[m_CurrentMenu].level1() : QString();
}

int WhMenuController::getNumberOfActiveLevels() const
{
    return hasState() ? m_MenuStates[m_CurrentMenu].numberOfActiveLevels() : 0;
}

// Finds the item under a point of the widget and, as a side effect, stores its ring and slot in
// m_LevelUnderCursor and m_SlotUnderCursor. mouseReleaseEvent works from these stored values and
// does no hit test of its own. Where there is no item, a default Item comes back.
Item WhMenuController::getItem(const QPoint &p)
{
    const int dx = p.x() - width() / 2;
    const int dy = p.y() - height() / 2;
    // The distance from the centre alone decides the ring. A point 30 right and 40 below gives 50,
    // which at m_Size 190 with a ring of 149 lies on the middle ring, level 1.
    const float r = std::sqrt(float(dx * dx + dy * dy));
    m_LevelUnderCursor = getLevel(r);
    const CWhMenuState *s = currentState();
    // The centre can be hit only with two or more levels active, the outer ring only with three.
    // Elsewhere menu stays null and the point picks nothing.
    const SubMenu *menu = nullptr;
    if (m_LevelUnderCursor == 1)
        menu = currentMain();
    else if (m_LevelUnderCursor == 3 && s && s->numberOfActiveLevels() == 3)
        menu = &subMenu(s->level3());
    else if (m_LevelUnderCursor == 2 && s && s->numberOfActiveLevels() >= 2)
        menu = &subMenu(s->level2());
    if (!menu || menu->numSlots <= 0)
        return Item();
    m_SlotUnderCursor = slotAtPoint(p.x(), p.y(), menu->numSlots, m_Size / 2);
    // A menu may declare more slots than it has items; a point in such a spare slot picks nothing.
    if (m_SlotUnderCursor >= menu->items.size())
        return Item();
    return menu->items[m_SlotUnderCursor];
}

bool WhMenuController::event(QEvent *event)
{
    // The window system asks for the context menu at the right press (X11)
    // or after the release. A menu opened at the press would take the
    // release, and with it the item and the "unlock": the wheel's own
    // release opens the menu instead.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return true;
    }
    // A context-menu request from the keyboard has another reason than Mouse and still takes Qt's
    // usual way.
    return QWidget::event(event);
}

void WhMenuController::mousePressEvent(QMouseEvent *event)
{
    clientCallback(QLatin1String(msg::kLock), 0, QString());
    // A right press picks no item by itself. mouseMoveEvent does so while the button is held,
    // which is why a right click without movement can open the context menu at the release.
    m_RightPressed = event->button() == Qt::RightButton;
    if (event->button() == Qt::LeftButton) {
        // Remembers where in the window the pointer holds it, so that a drag does not make the
        // window jump. Pressed at (510, 420) with the window at (400, 300), the offset is (110,
        // 120); moving to (530, 420) then puts the window at (420, 300).
        m_DragOffset = event->globalPos() - frameGeometry().topLeft();
        m_PressedItem = getItem(event->pos());
        update();
    }
    if (CWhMenuState *s = currentState())
        s->SetItemPressed(nullptr);
}

void WhMenuController::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && event->pos() != m_DragOffset) {
        const QPoint topLeft = event->globalPos() - m_DragOffset;
        // The position goes into the shared memory as two 32-bit integers, x then y, under its
        // lock. grabWheel reads the same 8 bytes to put the wheel where it was last dragged.
        if (m_XYMemory.isAttached() && m_XYMemory.lock()) {
            const qint32 xy[2] = {topLeft.x(), topLeft.y()};
            std::memcpy(m_XYMemory.data(), xy, 8);
            m_XYMemory.unlock();
        }
        m_Position = topLeft;
        move(topLeft);
        // More than 6 pixels in x and y together make this a drag, and the pressed item is dropped
        // so that the release activates nothing. An offset of 5 and 2 counts as 7 and is a drag;
        // up to 6 it remains a click.
        if ((event->pos() - m_DragOffset).manhattanLength() > 6) {
            m_LevelUnderCursor = 0;
            m_PressedItem = Item();
        }
    } else if (event->buttons() & Qt::RightButton) {
        // With the right button held the picked item follows the pointer, so the release acts on
        // the last one passed over, not on the one under the press.
        m_PressedItem = getItem(event->pos());
        if (CWhMenuState *s = currentState())
            s->SetItemPressed(&m_PressedItem);
        update();
    }
}

// Carries out the item picked by the press or the right-button drag. The wheel's own state changes
// first (selection, open rings, main menu, centre pictures), then the item's command runs, and
// then its message goes to the client. The reset and the unlock at the end happen for every
// release, with or without an item.
void WhMenuController::mouseReleaseEvent(QMouseEvent *event)
{
    const bool acts = !m_PressedItem.id.isEmpty()
        && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton);
    CWhMenuState *S = currentState();
    SubMenu *M = currentMain();
    if (acts && S && M) {
        // Copies are taken because the calls below change the members: activateItemByIds sets
        // m_LevelUnderCursor, for one, and the original ring is still needed.
        const Item pressed = m_PressedItem;
        const int L = m_LevelUnderCursor;
        const int i = m_SlotUnderCursor;
        const QString X = pressed.action.submenu;
        const int levelsBefore = S->numberOfActiveLevels();

        // The selected slot of the ring released on (a main-ring item that
        // opens nothing leaves the selection where it was).
        if (L == 1) {
            if (i >= 0 && i < M->items.size() && M->items[i].enabled && !X.isEmpty())
                M->selectedIndex = i;
        } else if (L == 3 && S->numberOfActiveLevels() == 3) {
            subMenu(S->level3()).selectedIndex = i;
        } else if (L == 2) {
            subMenu(S->level2()).selectedIndex = i;
        }

        if (!X.isEmpty()) {
            S->SetNumberOfActiveLevels(L + 1);
            setRects(L + 1, subMenu(X));
            if (L == 1) {
                S->SetCurrentMenuLevel2(X);
                // The menu just opened in the centre may already have a selected item with a
                // submenu of its own. The outer ring then opens in the same step, and setSize lays
                // it out and widens the mask.
                const Item *chosen = subMenu(X).selectedItem();
                if (chosen && !chosen->action.submenu.isEmpty()) {
                    S->SetCurrentMenuLevel3(chosen->action.submenu);
                    S->SetNumberOfActiveLevels(3);
                    setSize(m_Size);
                }
            } else if (L == 2) {
                S->SetCurrentMenuLevel3(X);
                // The outer ring was closed: open the window's mask for it.
                if (levelsBefore < 3)
                    setSize(m_Size);
            }
        } else if (pressed.id == QLatin1String("ItemAnnExit") || pressed.id == QLatin1String("ItemTools4")) {
            // Closes the rings above the one the item is on: pressed on the main ring, where L is
            // 1, one level stays active.
            S->SetNumberOfActiveLevels(L);
        }

        // activateMenu changes m_CurrentMenu when it finds the id. From here on subMenu() looks in
        // the new main menu, while S and M still point into the old one.
        if (pressed.id == QLatin1String("ItemAnnotation")) {
            activateMenu(QStringLiteral("MenuAnnotation"));
        } else if (pressed.id == QLatin1String("ItemAnnExit")) {
            setSize(m_Size);
        } else if (pressed.id == QLatin1String("ItemTools4")) {
            activateMenu(QStringLiteral("MenuMainScr"));
            setSize(m_Size);
        }

        // The centre's pictures follow the palette choices.
        const QString &msg = pressed.action.msg;
        // Gives null when the menu has too few items. Each condition below fetches its target
        // after the message has matched, so a missing slot means no write.
        auto slotOf = [this](const char *menu, int slot) -> Item * {
            SubMenu &m = subMenu(QLatin1String(menu));
            return slot < m.items.size() ? &m.items[slot] : nullptr;
        };
        // A width or shape is stored in customBitmap as text, and paintCentre turns it back into a
        // number to find the picture: a width of "2" leads to the cell at x 64, y 128.
        Item *target = nullptr;
        if (msg == QLatin1String(msg::kAnnPenColor) && (target = slotOf("MenuAnnPen", 1)))
            target->enabledPresentation.color = pressed.enabledPresentation.color;
        else if (msg == QLatin1String(msg::kAnnPenWidth) && (target = slotOf("MenuAnnPen", 1)))
            target->enabledPresentation.customBitmap = pressed.action.msgParam;
        else if (msg == QLatin1String(msg::kAnnHLWidth) && (target = slotOf("MenuAnnHL", 1)))
            target->enabledPresentation.customBitmap = pressed.action.msgParam;
        else if (msg == QLatin1String(msg::kAnnHLColor) && (target = slotOf("MenuAnnHL", 1)))
            target->enabledPresentation.color = pressed.enabledPresentation.color;
        else if (msg == QLatin1String(msg::kAnnShapeWidth) && (target = slotOf("MenuAnnShapes", 2)))
            target->enabledPresentation.customBitmap = pressed.action.msgParam;
        else if (msg == QLatin1String(msg::kAnnShapeColor) && (target = slotOf("MenuAnnShapes", 0)))
            target->enabledPresentation.color = pressed.enabledPresentation.color;
        else if (msg == QLatin1String(msg::kAnnShapeShape) && (target = slotOf("MenuAnnShapes", 1)))
            target->enabledPresentation.customBitmap =
                QString::number(pressed.enabledPresentation.bitmap.offsetX);

        if (!pressed.action.cmd.isEmpty()) {
            // actionCommand takes its command by non-const reference, and pressed is const, so it
            // needs a copy.
            QString cmd = pressed.action.cmd;
            actionCommand(cmd, pressed.action.msg);
        }

        // Annotation starts with the pen: its item is selected in the newly activated menu, and
        // the client gets the pen message before the message of the pressed item itself.
        if (pressed.id == QLatin1String("ItemAnnotation")) {
            m_AnnotationActive = true;
            activateItemByIds(QStringLiteral("ItemPen"));
            clientCallback(QLatin1String(msg::kPen), 0, QString());
        }
        // m_LastItem is left alone while annotation is active. The flag is set just above, so
        // ItemAnnotation itself is not recorded either.
        if (!m_AnnotationActive)
            m_LastItem = pressed;
        clientCallback(pressed.action.msg, 0, pressed.action.msgParam);
    }
    update();
    event->accept();
    m_LevelUnderCursor = 0;
    m_PressedItem = Item();
    // Answers the lock sent by mousePressEvent; an early return added above would leave the client
    // locked.
    clientCallback(QLatin1String(msg::kUnlock), 0, QString());

    // A right click that picked no item opens the context menu, after the
    // release has been handled; it does not wait for its answer.
    const bool rightClick = m_RightPressed && event->button() == Qt::RightButton;
    m_RightPressed = false;
    if (rightClick && !acts && contextMenuPolicy() == Qt::ActionsContextMenu && !actions().isEmpty()) {
        // The menu is made once, belongs to this widget and is refilled each time, as the actions
        // may have changed. clear() deletes just the actions the menu owns, so those of the widget
        // survive.
        if (!m_ContextMenu)
            m_ContextMenu = new QMenu(this);
        m_ContextMenu->clear();
        m_ContextMenu->addActions(actions());
        m_ContextMenu->popup(event->globalPos());
    }
}

// Lets the user replace a palette colour. An item whose second action has a message containing
// ChangeColor opens the colour dialog; a valid answer is stored in the menus and reported to the
// client.
void WhMenuController::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_PressedItem = getItem(event->pos());
    // Copied because m_PressedItem is looked up anew once the dialog has closed.
    const Action action2 = m_PressedItem.action2;
    if (action2.msg.contains(QLatin1String("ChangeColor"))) {
        const QColor current = m_PressedItem.enabledPresentation.color;
        QColor chosen;
        if (!current.isValid()) {
            chosen = ModalQuestions::instance().color(Qt::white, nullptr, QString());
        } else {
            // The client is kept locked while the dialog is open, as it is between a press and its
            // release.
            clientCallback(QLatin1String(msg::kLock), 0, QString());
            chosen = ModalQuestions::instance().color(current, this, QString());
            clientCallback(QLatin1String(msg::kUnlock), 0, QString());
        }
        m_PressedItem = getItem(event->pos());
        if (chosen.isValid()) {
            // The new colour reaches the palette in every main menu.
            if (action2.msg == QLatin1String(msg::kAnnPenChangeColor)) {
                // The second call of each pair names the same menu and number that
                // mouseReleaseEvent passes to slotOf for a colour. Keep the two places in step.
                applyColourEverywhere(QStringLiteral("MenuAnnPenColor"), 0, chosen, true);
                applyColourEverywhere(QStringLiteral("MenuAnnPen"), 1, chosen, false);
            } else if (action2.msg == QLatin1String(msg::kAnnHLChangeColor)) {
                applyColourEverywhere(QStringLiteral("MenuAnnHLColor"), 0, chosen, true);
                applyColourEverywhere(QStringLiteral("MenuAnnHL"), 1, chosen, false);
            } else if (action2.msg == QLatin1String(msg::kAnnShapeChangeColor)) {
                applyColourEverywhere(QStringLiteral("MenuAnnShapeColor"), 0, chosen, true);
                applyColourEverywhere(QStringLiteral("MenuAnnShapes"), 0, chosen, false);
            }
            // The colour travels as text in the form #rrggbb, so pure red is sent as #ff0000. A
            // msgParam that is no number is sent as 0.
            clientCallback(action2.msg, action2.msgParam.toInt(), chosen.name());
        }
    }
    update();
    event->accept();
    // Qt delivers another release after the double click. With the item emptied, that release does
    // not activate it a second time.
    m_PressedItem = Item();
}

// Makes the main menu with this id current. An unknown id leaves the current menu in place and
// lays it out again; the result is true on every path.
bool WhMenuController::activateMenu(const QString &id)
{
    if (hasState() && id == m_MenuStates[m_CurrentMenu].level1())
        return true;
    for (int i = 0; i < m_Menus.size(); ++i) {
        if (m_Menus[i].mainMenu.id == id) {
            m_CurrentMenu = i;
            break;
        }
    }
    CWhMenuState *s = currentState();
    SubMenu *m = currentMain();
    if (!s || !m)
        return true;
    // A menu with one active level starts from a fresh state. One left with more rings open keeps
    // them, and so returns as it was.
    if (s->numberOfActiveLevels() == 1) {
        *s = CWhMenuState();
        s->SetCurrentMenuLevel1(m->id);
    }
    setRects(1, *m);
    // Calling setSize with the present size is the way to rebuild all icon rectangles and the
    // window mask after a change of menu.
    setSize(m_Size);
    return true;
}

// Opens the submenu of the main ring's selected item. The argument is only checked to be 1 to 3;
// whether two or three levels open depends on whether the centre's selected item has a submenu
// too.
bool WhMenuController::activateMenu(int level)
{
    if (level < 1 || level > 3)
        return true;
    CWhMenuState *s = currentState();
    SubMenu *m = currentMain();
    if (!s || !m)
        return true;
    const Item *selected = m->selectedItem();
    if (!selected || selected->action.submenu.isEmpty())
        return true;
    const SubMenu &x = subMenu(selected->action.submenu);
    s->SetCurrentMenuLevel2(x.id);
    const Item *chosen = x.selectedItem();
    if (chosen && !chosen->action.submenu.isEmpty()) {
        s->SetCurrentMenuLevel3(chosen->action.submenu);
        s->SetNumberOfActiveLevels(3);
    } else {
        s->SetNumberOfActiveLevels(2);
    }
    setSize(m_Size);
    return true;
}

bool WhMenuController::deactivateMenu(int level)
{
    // Closing ring 3 leaves two levels and closing ring 2 leaves one. Any other level changes
    // nothing but still repaints.
    if ((level == 2 || level == 3) && currentState())
        currentState()->SetNumberOfActiveLevels(level - 1);
    update();
    return true;
}

// Selects by id, as if the item had been chosen, but sends no message to the client. A match on
// the main ring also opens its submenus; a match inside a submenu just moves that ring's
// selection.
void WhMenuController::activateItemByIds(const QString &id)
{
    CWhMenuState *s = currentState();
    SubMenu *m = currentMain();
    if (!s || !m)
        return;
    for (int i = 0; i < m->items.size(); ++i) {
        if (m->items[i].id != id)
            continue;
        m->selectedIndex = i;
        m_LevelUnderCursor = 1;
        s->SetNumberOfActiveLevels(1);
        const QString x = m->items[i].action.submenu;
        if (x.isEmpty())
            continue;
        s->SetNumberOfActiveLevels(2);
        setRects(2, subMenu(x));
        s->SetCurrentMenuLevel2(x);
        const Item *chosen = subMenu(x).selectedItem();
        if (chosen && !chosen->action.submenu.isEmpty()) {
            s->SetCurrentMenuLevel3(chosen->action.submenu);
            s->SetNumberOfActiveLevels(3);
            setSize(m_Size);
        } else {
            // Two levels need no outer ring, so the window is cut to the middle one, with the same
            // ellipse that setSize uses.
            setMask(QRegion(m_RingOffset - 3, m_RingOffset - 3, m_RingDiameter + 5, m_RingDiameter + 5,
                            QRegion::Ellipse));
        }
    }
    // m_CurrentMenu needs no check here, because currentMain() above was not null. If a submenu
    // holds the id twice, the later item stays selected.
    for (SubMenu &sub : m_Menus[m_CurrentMenu].subMenus) {
        for (int j = 0; j < sub.items.size(); ++j) {
            if (sub.items[j].id == id)
                sub.selectedIndex = j;
        }
    }
    update();
}

// Reaches the items of the current main ring only; an item of a submenu with this id is not
// changed.
void WhMenuController::setItemEnable(const QString &id, bool enable)
{
    if (SubMenu *m = currentMain()) {
        for (Item &item : m->items) {
            if (item.id == id)
                item.enabled = enable;
        }
    }
    update();
}

// Knows two commands and ignores all others. The command text is compared but not executed; for
// the second one, message is what gets passed on.
void WhMenuController::actionCommand(QString &command, const QString &message)
{
    if (command == QLatin1String("onboard"))
        OnScreenKeyboard::instance().toggle();
    else if (command.contains(QLatin1String("/opt/plexar/bin/plexar")))
        launchVellumoForWin(message);
}

void WhMenuController::launchVellumoForWin(QString message)
{
    // Only the vellumo beside this program, never one found on the search path.
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).absolutePath() + QStringLiteral("/vellumo");
    qDebug() << "launchVellumoForWin: " << path;
    // The message is a single list element, so spaces in it do not split it into several
    // arguments.
    ProcessLauncher::instance().startDetached(path, {message}, QString(), nullptr);
}

void WhMenuController::handleBtn2(bool, int x, int y)
{
    // Only the request is flipped here. setVisible(true) combines it with the other conditions, so
    // a second press hides the wheel although true is passed.
    m_ClientVisibilityRequested = !m_ClientVisibilityRequested;
    setVisible(true);
    if (isVisible()) {
        // The driver's point may lie anywhere in the int range; half the size
        // up and left stops at its edge.
        const qint64 h = m_Size / 2;
        auto corner = [h](int v) {
            return int(
                qBound<qint64>(std::numeric_limits<int>::min(), v - h, std::numeric_limits<int>::max()));
        };
        m_Position = QPoint(corner(x), corner(y));
        move(m_Position);
    }
    // Reports what is really on screen, not what was requested: the request may be set while the
    // wheel has to stay hidden.
    clientCallback(QLatin1String(msg::kToggleFromButton2), isVisible() ? 1 : 0, QString());
}

void WhMenuController::showExitMenu(QPoint p)
{
    auto *menu = new QMenu(this);
    QAction *quit = menu->addAction(tr("Quit"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    // quit() merely asks the event loop to end and then returns, so this second connection still
    // runs.
    connect(quit, &QAction::triggered, this, &WhMenuController::wheelMenuExit);
    ModalQuestions::instance().execMenu(menu, mapToGlobal(p));
    menu->deleteLater();
}

// Visibility.

void WhMenuController::setVisible(bool v)
{
    const bool otherMenu = level1Id() != QLatin1String("MenuMain");
    // MenuMain needs a connected receiver. Any other main menu can also be shown without one, once
    // the client has asked for it.
    const bool showable = m_ReceiverConnected || (otherMenu && m_ClientVisibilityRequested);
    qDebug("setVisible visible %d showable %d m_ClientVisibilityRequested %d LEVEL=%d", int(v), int(showable),
           int(m_ClientVisibilityRequested), int(otherMenu));
    if (hasState())
        qDebug() << "setVisible Level: " << level1Id();
    // Passing true is not enough: the request must be set, the menu showable and m_SuperHidden
    // off. QWidget::setVisible is virtual, so show() and hide() come through here as well.
    const bool shown = m_ClientVisibilityRequested && v && showable && !m_SuperHidden;
    QWidget::setVisible(shown);
    m_Monitor.notifyPaletteVisible(isVisible());
}

void WhMenuController::setShowable(bool connected)
{
    m_ReceiverConnected = connected;
    qDebug("setShowable showable %d m_ClientVisibilityRequested %d ", int(connected),
           int(m_ClientVisibilityRequested));
    if (hasState())
        qDebug() << "setShowable: " << level1Id();
    // Applies the standing request again: losing the receiver hides MenuMain, and its return
    // brings the wheel back without a new request.
    setVisible(m_ClientVisibilityRequested);
}

void WhMenuController::setShowHidePalette()
{
    m_ClientVisibilityRequested = !m_ClientVisibilityRequested;
    setVisible(m_ClientVisibilityRequested);
}

void WhMenuController::toggleVisibility()
{
    // Leaves the request as it is. This can hide a visible wheel, but can show it again only while
    // the request is set.
    setVisible(!isVisible());
}

void WhMenuController::checkGroup()
{
    if (!m_PidMemory.isAttached() || m_PidMemory.size() < 4)
        return;
    qint32 owner = 0;
    std::memcpy(&owner, m_PidMemory.constData(), 4);
    // Another process id in the shared memory means that process has taken the wheel with
    // grabWheel, so this one hides. Its request stays set for a later grab.
    if (owner != qint32(m_Pid))
        setVisible(false);
}

// Makes this process the owner of the wheel. The owner is compared and replaced under one lock, so
// two processes cannot both take it in the same moment; the new owner then moves to the last
// stored position and shows itself.
void WhMenuController::grabWheel()
{
    if (!m_PidMemory.isAttached() || !m_PidMemory.lock())
        return;
    qint32 owner = 0;
    std::memcpy(&owner, m_PidMemory.constData(), 4);
    if (owner != qint32(m_Pid)) {
        const qint32 pid = qint32(m_Pid);
        std::memcpy(m_PidMemory.data(), &pid, 4);
        if (m_XYMemory.isAttached()) {
            qint32 xy[2] = {0, 0};
            std::memcpy(xy, m_XYMemory.constData(), 8);
            m_Position = QPoint(xy[0], xy[1]);
            move(m_Position);
        }
        setVisible(true);
    }
    m_PidMemory.unlock();
}
