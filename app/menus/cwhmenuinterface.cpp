/*
 * Couples the main window to a separate wheel menu program: it starts that program, sends it
 * menus, palette colours and current choices, and turns its messages into tool, page and
 * annotation actions. Outgoing calls go through m_manager, which the constructor creates by way of
 * InitializeMenu. Incoming messages enter at OnWhMenuMsg; those with an argument change a setting
 * and emit the resulting value, those without one start an action. m_visible, m_showable and the
 * recorded first-level menu decide in UpdateVisibility whether the wheel shows.
 */
#include "cwhmenuinterface.h"

#include "cwhmenumanager.h"

#include "base/attributemanager.h"
#include "menus/menuwindow.h"
#include "scene/pagescene.h"

#include "shared/wheelprotocol.h"

#include <modalquestions.h>
#include <processlauncher.h>
#include <screengrabber.h>

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QLocalSocket>
#include <QTimer>

#include <limits>

namespace {

namespace cmd = wheelprotocol::cmd;
namespace msg = wheelprotocol::msg;

MenuWindow *windowOf(QWidget *window)
{
    return MenuWindow::of(window);
}

// Looked up at each use rather than stored, so callers must be ready for null; the same holds for
// the page below.
AttributeManager *settingsOf(QWidget *window)
{
    MenuWindow *w = windowOf(window);
    return w ? w->toolAttributes() : nullptr;
}

PageScene *currentPageOf(QWidget *window)
{
    MenuWindow *w = windowOf(window);
    return w ? w->currentPage() : nullptr;
}

} // namespace

CWhMenuInterface::CWhMenuInterface(QWidget *mainWindow) : m_mainWindow(mainWindow)
{
    InitializeMenu();
}

CWhMenuInterface::~CWhMenuInterface() = default;

QString CWhMenuInterface::wheelProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absolutePath() + QStringLiteral("/orvixdial");
}

// True means that a wheel is running or was launched, not that a launched one is already
// listening; callers therefore allow several connection tries after true.
bool CWhMenuInterface::FindAndStartWheel()
{
    QLocalSocket probe;
    probe.connectToServer(wheelprotocol::socketName(), QIODevice::ReadWrite);
    // Any state but unconnected counts as a listening wheel. The probe only asks that question and
    // is dropped at once; the manager makes its own connection.
    if (probe.state() != QLocalSocket::UnconnectedState) {
        probe.abort();
        return true;
    }
    // The wheel installed beside vellumo, else one installed on the search
    // path; never one in the working folder.
    ProcessLauncher &launcher = ProcessLauncher::instance();
    if (launcher.startDetached(wheelProgramPath(), {}, QString(), nullptr))
        return true;
    const QString installed = wheelOnSearchPath();
    return !installed.isEmpty() && launcher.startDetached(installed, {}, QString(), nullptr);
}

QString CWhMenuInterface::wheelOnSearchPath()
{
    // Only absolute folders of PATH: an empty or relative entry would name
    // the working folder, where anyone may have put a program of that name.
    QStringList folders;
    // Of "/usr/bin::bin" only "/usr/bin" remains: the empty entry is dropped by the split, "bin"
    // by the test for an absolute path.
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries)
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    // Needed because findExecutable given an empty list searches PATH itself, which would bring
    // back the entries just dropped.
    if (folders.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("orvixdial"), folders);
}

void CWhMenuInterface::InitializeMenu()
{
    // A second call must not replace the manager or create the tool actions again.
    if (m_manager)
        return;
    // Without a wheel to wait for, one try is enough: nothing will come to
    // listen during the retries.
    const bool wheelExpected = FindAndStartWheel();
    m_manager = std::make_unique<CWhMenuManager>(wheelExpected ? CWhMenuManager::kConnectTries : 1);
    SetMenuMode(MenuModeMain);
    m_manager->setCallback(this);

    // The current choices are sent once with each of the two menus shown, and the wheel is left on
    // "MenuMainScr". These calls go straight to the manager, so m_firstLevelMenuId is not set by
    // them.
    m_manager->showMenu(L"MenuAnnotation");
    synchPalettes();
    m_manager->showMenu(L"MenuMainScr");
    m_manager->activateItem(L"ItemPen");
    synchPalettes();

    m_showable = true;
    m_visible = true;

    // Each palette goes out as eight colour names in slot order, the first being slot 0. Without
    // settings the wheel gets no colours from here.
    if (AttributeManager *settings = settingsOf(m_mainWindow)) {
        QStringList pen, hl, shape;
        for (int i = 0; i < 8; ++i) {
            pen << settings->penColor(i).name();
            hl << settings->HLColor(i).name();
            shape << settings->shapeColor(i).name();
        }
        m_manager->sendCommandList(QLatin1String(cmd::kSetColors) + QLatin1String("MenuAnnPenColor"), pen);
        m_manager->sendCommandList(QLatin1String(cmd::kSetColors) + QLatin1String("MenuAnnHLColor"), hl);
        m_manager->sendCommandList(QLatin1String(cmd::kSetColors) + QLatin1String("MenuAnnShapeColor"),
                                   shape);
    }

    // The positions are fixed: handleWithoutArgument triggers 0 for the highlighter, 1 for the pen
    // and 3 for the eraser, so a new order here must be matched there.
    const char *const names[] = {"Highlighter", "Pen", "Ellipse", "Eraser"};
    for (int i = 0; i < 4; ++i)
        m_toolActions[size_t(i)] = new QAction(QLatin1String(names[i]), this);
}

// The index is the one the settings use for the current shape, so the order of the names must
// follow it. Outside 0 to 7 the result is empty, and getShapeId then returns the bare prefix.
QString CWhMenuInterface::shapeName(int shapeIndex)
{
    static const char *const names[] = {"Line",   "Arrow2",       "Arrow",  "FilledSquare",
                                        "Square", "TranspSquare", "Circle", "FilledCircle"};
    if (shapeIndex < 0 || shapeIndex >= 8)
        return QString();
    return QLatin1String(names[shapeIndex]);
}

// The prefix "ItemAnnPenColor" with number 3 gives "ItemAnnPenColor3".
std::wstring CWhMenuInterface::getItemId(const QString &prefix, int number)
{
    return (prefix + QString::number(number)).toStdWString();
}

// Shapes are addressed by name instead of number: "ItemAnnShape" with index 4 gives
// "ItemAnnShapeSquare".
std::wstring CWhMenuInterface::getShapeId(const QString &prefix, int shapeIndex)
{
    return (prefix + shapeName(shapeIndex)).toStdWString();
}

// Tells the wheel which colour, width, shape and tool are current by activating the matching
// items. It only reads the settings, so it may be repeated at will.
void CWhMenuInterface::synchPalettes()
{
    AttributeManager *settings = settingsOf(m_mainWindow);
    if (!m_manager || !settings)
        return;
    auto activate = [this](const std::wstring &id) { m_manager->activateItem(id.c_str()); };
    // The settings count from 0 and the wheel's items from 1, hence the + 1: pen index 2 activates
    // "ItemAnnPenColor3". handleWithArgument takes the 1 off again on the way back.
    activate(getItemId(QStringLiteral("ItemAnnPenColor"), settings->currentPenIndex() + 1));
    activate(getItemId(QStringLiteral("ItemAnnPenWidth"), settings->currentPenWidthIndex() + 1));
    activate(getItemId(QStringLiteral("ItemAnnHLColor"), settings->currentHLIndex() + 1));
    activate(getItemId(QStringLiteral("ItemAnnHLWidth"), settings->currentHLWidthIndex() + 1));
    activate(getItemId(QStringLiteral("ItemAnnShapeColor"), settings->currentShapeIndex() + 1));
    activate(getItemId(QStringLiteral("ItemAnnShapeWidth"), settings->currentShapeWidthIndex() + 1));
    activate(getShapeId(QStringLiteral("ItemAnnShape"), settings->currentShapeShapeIndex()));
    activate(getItemId(QStringLiteral("ItemAnnEraserWid"), settings->currentEraserWidthIndex() + 1));

    MenuWindow *w = windowOf(m_mainWindow);
    // Pen is assumed when there is no window. Pen, highlighter and shapes have two items each, and
    // both are activated; every mode without a case of its own is shown as shapes.
    switch (w ? w->getMode() : ShapeMode::Pen) {
    case ShapeMode::Pen:
        m_manager->activateItem(L"ItemAnnPen");
        m_manager->activateItem(L"ItemPen");
        break;
    case ShapeMode::Highlighter:
        m_manager->activateItem(L"ItemAnnHL");
        m_manager->activateItem(L"ItemHL");
        break;
    case ShapeMode::Pointer:
        m_manager->activateItem(L"ItemTools4");
        break;
    case ShapeMode::Eraser:
        m_manager->activateItem(L"ItemEraser");
        break;
    default:
        m_manager->activateItem(L"ItemAnnShapes");
        m_manager->activateItem(L"ItemShapes");
        break;
    }
}

void CWhMenuInterface::ActivateItemByIds(const wchar_t *itemId)
{
    m_manager->activateItem(itemId);
}

// The id is stored before UpdateVisibility runs, since that reads it while m_showable is off.
// menuId must be a null-terminated string.
void CWhMenuInterface::Set1stLevelMenuId(const wchar_t *menuId)
{
    m_manager->showMenu(menuId);
    m_firstLevelMenuId = QString::fromWCharArray(menuId);
    UpdateVisibility();
}

void CWhMenuInterface::SetMenuMode(EMenuMode mode)
{
    // Only the main mode is acted on, and only when it is not yet set, so repeated calls do not
    // send the menu again.
    if (mode != MenuModeMain || m_menuMode == MenuModeMain)
        return;
    m_menuMode = MenuModeMain;
    m_manager->showMenu(L"MenuMain");
}

// Acts on the wheel at once without asking m_showable; a later UpdateVisibility weighs all
// conditions again and may hide it.
void CWhMenuInterface::Show(bool visible)
{
    m_visible = visible;
    if (visible)
        m_manager->showWheel();
    else
        m_manager->hideWheel();
}

void CWhMenuInterface::setShowable(bool showable)
{
    m_showable = showable;
    UpdateVisibility();
}

// The argument is not used; the decision rests on the members alone. With m_visible on and
// m_showable off, the wheel is hidden on "MenuAnnotation" but shown on "MenuMainScr"; with
// m_visible off it is hidden in every case.
void CWhMenuInterface::UpdateVisibility(bool)
{
    bool show = false;
    if (!m_visible)
        show = false;
    else if (m_showable)
        show = true;
    else
        show = m_firstLevelMenuId == QLatin1String("MenuMainScr");
    if (show)
        m_manager->showWheel();
    else
        m_manager->hideWheel();
}

void CWhMenuInterface::ToggleVisibility(bool visible)
{
    m_visible = visible;
    // A lost connection is restored whichever way visible points: a wheel is found or started, and
    // the number of tries depends on whether one can be expected, as in InitializeMenu.
    if (!m_manager->isConnected()) {
        const bool wheelExpected = FindAndStartWheel();
        m_manager->connectToServer(wheelExpected ? CWhMenuManager::kConnectTries : 1);
        m_visible = visible;
        m_manager->showMenu(L"MenuMainScr");
    }
    UpdateVisibility();
}

// Active through the wheel itself or through the lock that its messages set and clear.
bool CWhMenuInterface::IsActive()
{
    if (m_manager && m_manager->isWheelActive())
        return true;
    return m_locked;
}

void CWhMenuInterface::OnWhMenuUserParamChanged()
{
    IsActive();
}

void CWhMenuInterface::exitAnnView()
{
    m_annotation = false;
    m_manager->exitAnnotation();
}

void CWhMenuInterface::StartAnnotation()
{
    if (MenuWindow *w = windowOf(m_mainWindow)) {
        // repaint() paints immediately instead of queueing, so the window has drawn its new state
        // before the delayed grab takes the screen.
        w->setShowAll(false);
        m_mainWindow->repaint();
    }
    Set1stLevelMenuId(L"MenuAnnotation");
    // The grab runs from the event loop after the delay, so the lines below are done before it.
    // With this object as the receiver, the call is dropped if the object is destroyed first.
    QTimer::singleShot(annotationGrabDelayMs, this, &CWhMenuInterface::initFullscreen);
    synchPalettes();
    m_annotation = true;
}

void CWhMenuInterface::initFullscreen()
{
    // Grabbed before setAnnotateView changes the window, so that the change cannot appear in the
    // picture.
    QPixmap desktop = ScreenGrabber::instance().grabPrimary();
    if (MenuWindow *w = windowOf(m_mainWindow)) {
        w->setAnnotateView();
        // Asked only after the view has changed: the picture goes to the page that is current
        // then.
        if (PageScene *page = w->currentPage())
            page->addBackground(desktop);
    }
    Show(true);
}

void CWhMenuInterface::ToggleOnScreenKeyboard()
{
    const struct
    {
        const char *program;
        QStringList arguments;
    } candidates[] = {
        {"xvkbd", {QStringLiteral("-always-on-top")}},
        {"onboard", {}},
        {"osk", {}},
    };
    // The order is the preference: the first program that starts ends the search, and the message
    // below appears only when none does.
    for (const auto &c : candidates) {
        if (ProcessLauncher::instance().startDetached(QLatin1String(c.program), c.arguments, QString(),
                                                      nullptr))
            return;
    }
    ModalQuestions::instance().message(
        QMessageBox::Warning, nullptr, tr("Virtual Keyboard Not Found"),
        tr("Please tell your system administrator to install an on-screen keyboard program(e.g. 'xvkbd', or "
           "'florence' on Linux, 'osk.exe' on Windows)"),
        QMessageBox::Ok, QMessageBox::NoButton);
}

void CWhMenuInterface::trigger(QAction *action)
{
    if (action)
        action->activate(QAction::Trigger);
}

void CWhMenuInterface::OnWhMenuMsg(QString message, unsigned long number, QString argument)
{
    qDebug() << "OnWhMenuMsg" << message << number << argument;
    // The text is matched as a part of the message, so a longer one such as an eraser width
    // message matches too; the null argument keeps those out and lets them reach
    // handleWithArgument. The mode is set on both the page and the window.
    if (message.contains(QLatin1String("ItemAnnEraser")) && argument.isNull()) {
        if (PageScene *page = currentPageOf(m_mainWindow))
            page->setMode(ShapeMode::Eraser);
        if (MenuWindow *w = windowOf(m_mainWindow))
            w->setMode(ShapeMode::Eraser);
        return;
    }
    // A null argument is an absent one; an empty string is present.
    if (argument.isNull())
        handleWithoutArgument(message, number);
    else
        handleWithArgument(message, number, argument);
}

// Returns whether the message was recognised, not whether a setting changed: a colour message for
// slot 9 returns true and changes nothing. Without settings it returns false before looking at the
// message.
bool CWhMenuInterface::handleWithArgument(const QString &message, unsigned long number,
                                          const QString &argument)
{
    AttributeManager *s = settingsOf(m_mainWindow);
    if (!s)
        return false;
    const int k = argument.toInt(); // 0 when it is no number
    // The palette index before k; the lowest int has none and reads as out
    // of range, as every index below 0 does.
    const int index = k > std::numeric_limits<int>::min() ? k - 1 : -1;
    // Matches any part of the message, so where one text contains another, the branch that comes
    // first in the chain wins.
    auto has = [&message](const char *text) { return message.contains(QLatin1String(text)); };

    // Here and in the branches below, the emitted value is read back from the settings after the
    // change, so receivers get what the settings hold rather than what the wheel asked for.
    if (has(msg::kAnnPenColor)) {
        s->setCurrentPenIndex(index);
        emit PenIndexUpdated(s->currentPenColor());
    } else if (has(msg::kAnnHLColor)) {
        s->setCurrentHLIndex(index);
        emit HLIndexUpdated(s->currentHLColor());
    } else if (has(msg::kAnnShapeColor)) {
        s->setCurrentShapeIndex(index);
        emit ShapeIndexUpdated(s->currentShapeColor());
    } else if (has(msg::kAnnPenWidth)) {
        s->setCurrentPenWidthIndex(index);
        emit PenWidthIndexUpdated(s->currentPenWidth());
    } else if (has(msg::kAnnHLWidth)) {
        s->setCurrentHLWidthIndex(index);
        emit HLWidthIndexUpdated(s->currentHLWidth());
    } else if (has(msg::kAnnShapeWidth)) {
        s->setCurrentShapeWidthIndex(index);
        emit ShapeWidthIndexUpdated(s->currentShapeWidth());
    } else if (has(msg::kAnnEraserWidth)) {
        s->setCurrentEraserWidthIndex(index);
        emit EraserWidthIndexUpdated(s->currentEraserWidth());
    } else if (has(msg::kAnnShapeShape)) {
        s->setCurrentShapeShapeIndex(index);
        emit ShapeShapeIndexUpdated(s->currentShapeShape());
    } else if (has(msg::kAnnHLChangeColor) || has(msg::kAnnPenChangeColor)
               || has(msg::kAnnShapeChangeColor)) {
        // The number names the palette slot, 1 to 8.
        if (number < 1 || number > 8)
            return true;
        // The range was checked on the unsigned number, so the conversion cannot overflow; 8
        // becomes slot 7, the last.
        const int slot = int(number) - 1;
        QColor colour;
        colour.setNamedColor(argument);
        // A name the colour class does not know leaves the palette as it is.
        if (has(msg::kAnnHLChangeColor)) {
            // The signal follows even when the name was not understood and then carries the slot's
            // unchanged colour; the two branches below do the same.
            if (colour.isValid())
                s->setHLColor(slot, colour);
            emit HLIndexUpdated(s->HLColor(slot));
        } else if (has(msg::kAnnPenChangeColor)) {
            if (colour.isValid())
                s->setPenColor(slot, colour);
            emit PenIndexUpdated(s->penColor(slot));
        } else {
            if (colour.isValid())
                s->setShapeColor(slot, colour);
            emit ShapeIndexUpdated(s->shapeColor(slot));
        }
    } else {
        return false;
    }
    return true;
}

// Runs the first action whose text occurs in the message and ignores a message that matches none.
// Branches that need the window do nothing without one.
void CWhMenuInterface::handleWithoutArgument(const QString &message, unsigned long number)
{
    MenuWindow *w = windowOf(m_mainWindow);
    auto has = [&message](const char *text) { return message.contains(QLatin1String(text)); };
    auto tool = [this](int i) { trigger(m_toolActions[size_t(i)]); };

    if (has(msg::kHL) || has(msg::kAnnHL)) {
        tool(0);
    } else if (has(msg::kPen) || has(msg::kAnnPen)) {
        tool(1);
    } else if (has(msg::kShape) || has(msg::kAnnShape)) {
        // No tool action is triggered for shapes: the current shape is announced again, and
        // switching to it is left to the receivers of the signal.
        if (AttributeManager *s = settingsOf(m_mainWindow))
            emit ShapeShapeIndexUpdated(s->currentShapeShape());
    } else if (has(msg::kEraser) || has(msg::kAnnEraser)) {
        // Messages that contain "ItemAnnEraser" do not get this far, as OnWhMenuMsg has already
        // dealt with them.
        tool(3);
    } else if (has(msg::kSelector)) {
        if (w)
            trigger(w->m_pointerAction);
    } else if (has(msg::kFwd)) {
        if (w)
            w->pageNext();
    } else if (has(msg::kBack)) {
        if (w)
            w->pagePrevious();
    } else if (has(msg::kSnapshot)) {
        if (w)
            w->pageAddSnapshot();
    } else if (has(msg::kVellumo)) {
        if (m_mainWindow) {
            // showNormal() brings the window back from a minimised or full-screen state, and
            // raise() puts it above the others.
            m_mainWindow->showNormal();
            m_mainWindow->raise();
        }
    } else if (has(msg::kAnnotation)) {
        StartAnnotation();
    } else if (has(msg::kOSK)) {
        // On "MenuMain" the wheel's keyboard item toggles the keyboard
        // itself (its command "onboard"): toggling here as well would close
        // it again at once, or start a second keyboard. The keyboard items
        // of the other menus carry no command and are ours to act on.
        if (!m_manager || m_manager->shownMenu() != QLatin1String("MenuMain"))
            ToggleOnScreenKeyboard();
    } else if (has(msg::kAnnUndo)) {
        if (w)
            w->undoActionCB();
    } else if (has(msg::kAnnRedo)) {
        if (w)
            w->redoActionCB();
    } else if (has(msg::kAnnSave)) {
        if (w) {
            w->showSaveToVellumoImage();
            w->pageDuplicate();
        }
    } else if (has(msg::kUnlock)) {
        m_locked = false;
    } else if (has(msg::kLock)) {
        // From here until the unlock message, IsActive answers true even while the wheel itself is
        // not active.
        m_locked = true;
    } else if (has(msg::kAnnExit)) {
        if (w)
            w->confirmToSaveAnnotateView();
    } else if (has(msg::kExitApp) || has(msg::kQuit)) {
        // close() goes through the window's close event, which can still refuse.
        if (m_mainWindow)
            m_mainWindow->close();
    } else if (has(msg::kWheelMenuExit)) {
        if (w)
            w->wheelMenuExit();
    } else if (has(msg::kToggleFromButton2)) {
        // Zero means hidden, every other number visible. The state is only stored and announced;
        // the wheel is not shown or hidden here, but the next UpdateVisibility takes the new value
        // into account.
        m_visible = number != 0;
        emit Btn2Pressed(m_visible);
    }
}
