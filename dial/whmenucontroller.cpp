/*
 * Sets up the wheel window, serves client programs over a local socket and shares the wheel's
 * owner, position and active state through three small memory blocks. The constructor first probes
 * the socket; only if nothing answers does it listen and call initialize(), which settles the
 * blocks before the pictures and the Exit action. Client bytes go from getSock() through
 * parseControl() to executeCommand(), which reads the parameters, commits the stream transaction
 * and then acts on menus, size or visibility. Notices travel the other way through
 * clientCallback() to the sockets in m_Clients. Teardown sends its quit notice before it closes
 * the server and detaches the blocks.
 */
#include "whmenucontroller.h"

#include <shared/outsidefile.h>
#include <shared/wheelprotocol.h>

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Stands at global scope because Q_INIT_RESOURCE cannot be used inside a namespace. The call
// matters when the resources are linked from a static library, where they would not register
// themselves.
void orvixdialInitResources()
{
    Q_INIT_RESOURCE(orvixdial);
}

namespace {

namespace cmd = wheelprotocol::cmd;
namespace msg = wheelprotocol::msg;

// No command comes near this; a client that piles up more unread bytes
// without completing one is out of step.
constexpr qint64 kMaxPendingBytes = 16 * 1024 * 1024;

// Resolves the kernel's link to the program a process runs. The result is empty when the link
// cannot be followed, so a caller must not compare two results without checking for that.
QString exePath(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}
} // namespace

WhMenuController::WhMenuController(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                  | Qt::WindowStaysOnTopHint)
{
    orvixdialInitResources();
    // close() also deletes the wheel, so it has to live on the heap, and nobody may keep using a
    // plain pointer to it after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(&m_Monitor, QOverload<bool, int, int>::of(&orvixdial::OrvixMonitor::button2), this,
            &WhMenuController::handleBtn2);
    connect(&m_Monitor, &orvixdial::OrvixMonitor::receiverConnected, this, &WhMenuController::setShowable);
    connect(&m_Monitor, &orvixdial::OrvixMonitor::appQuit, this, &WhMenuController::wheelMenuExit);
    connect(&m_Monitor, &orvixdial::OrvixMonitor::togglePalette, this, &WhMenuController::setShowHidePalette);

    const QString name = wheelprotocol::socketName();
    {
        QLocalSocket probe;
        probe.connectToServer(name, QIODevice::ReadWrite);
        if (probe.state() != QLocalSocket::UnconnectedState) {
            // Another wheel serves the socket: this one creates nothing.
            probe.abort();
            // initialize() is not reached on this path: m_GroupTimer and m_ExitAction stay null
            // and no shared block is attached. The destructor tests for both cases.
            m_AnotherWheel = true;
            return;
        }
    }

    m_Server = std::make_unique<QLocalServer>();
    // Limits the socket to the user who runs the wheel. The option takes effect when listen()
    // creates the socket, so it has to be set first.
    m_Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_Server.get(), &QLocalServer::newConnection, this, &WhMenuController::getSock);
    // A wheel that crashed can leave its socket file behind, which makes the first listen() fail.
    // The probe above got no answer on that name, so the leftover is removed and listening is
    // tried once more.
    if (!m_Server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!m_Server->listen(name)) {
            qDebug() << "WhMenuController: cannot listen on" << name << m_Server->errorString();
            m_Server.reset();
            close();
            return;
        }
    }
    initialize();
}

WhMenuController::~WhMenuController()
{
    // A wheel that stood down for another one has neither a server nor the block, so it does not
    // overwrite the saved position. After destroyServer() the blocks are detached but m_Server is
    // still set, so the position is saved in that case too.
    if (m_Server || m_PidMemory.isAttached())
        m_Settings.setValue(QStringLiteral("MainWindow"), QStringLiteral("pos"), m_Position);
    // Has to come before destroyServer() and before m_Clients is cleared, while there are still
    // sockets to write to.
    clientCallback(QLatin1String(msg::kQuit), 0, QString());
    destroyServer();
    // The sockets go with the server; none of them may call back into a wheel
    // that is being taken apart.
    if (m_GroupTimer)
        m_GroupTimer->stop();
    for (QLocalSocket *socket : qAsConst(m_Clients))
        socket->disconnect(this);
    m_Clients.clear();
    if (m_Server) {
        m_Server->disconnect(this);
        m_Server.reset();
    }
    m_Monitor.disconnect(this);
}

// False for a wheel that found another one running, and false again once destroyServer() has
// closed the server, even though m_Server still exists then.
bool WhMenuController::isServing() const
{
    return m_Server && m_Server->isListening();
}

QString WhMenuController::menuFolder()
{
    const QByteArray over = qgetenv("ORVIX_WHEEL_MENU_DIR");
    if (!over.isEmpty())
        return QString::fromLocal8Bit(over);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/menus");
}

void WhMenuController::initialize()
{
    m_GroupTimer = new QTimer(this);
    connect(m_GroupTimer, &QTimer::timeout, this, &WhMenuController::checkGroup);
    m_GroupTimer->start(200);
    // Must be set before setUpSharedMemory(), which writes it into the owner block.
    m_Pid = QCoreApplication::applicationPid();
    setUpSharedMemory();

    m_RingImage = QImage(QStringLiteral(":resources/new_black_macish_blend.PNG"));
    m_GreenImage = QImage(QStringLiteral(":resources/green_macish_blend.PNG"));
    m_HighlightInner = QImage(QStringLiteral(":resources/highlight_inner.png"));
    m_HighlightOuter = QImage(QStringLiteral(":resources/highlight_outer.png"));
    setSize(m_Size);

    m_ExitAction = new QAction(tr("Exit"), this);
    // quit() only asks the event loop to end, so wheelMenuExit(), connected after it, still runs
    // and the clients get their notice.
    connect(m_ExitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(m_ExitAction, &QAction::triggered, this, &WhMenuController::wheelMenuExit);
    addAction(m_ExitAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setToolTip(tr("Drag the wheel with the left mouse button.") + QLatin1Char('\n')
               + tr("Use the right mouse button to open a context menu."));
    setWindowTitle(tr("Orvix Plexar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

// Decides whether a process number found in the owner block still belongs to a running wheel of
// this user. Numbers are reused by the system, so existence alone is not enough: the owner and the
// program file must match as well. This process's own number counts as not live, since finding it
// in an old block can only mean it was reused.
bool WhMenuController::isLiveWheel(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    // Signal 0 delivers nothing; it only checks that the process exists and may be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return false; // gone, or another user's
    struct stat st;
    const QByteArray proc = QStringLiteral("/proc/%1").arg(pid).toLocal8Bit();
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    const QString other = exePath(pid);
    return !other.isEmpty() && other == exePath(QCoreApplication::applicationPid());
}

void WhMenuController::setUpSharedMemory()
{
    // "ToolPalettePID": who owns the screen. A block left by a wheel that is
    // gone (or by anything that is not a wheel of this user) is stale: all
    // three blocks are then taken as new.
    m_PidMemory.setKey(wheelprotocol::paletteOwnerKey());
    bool stale = false;
    if (!m_PidMemory.create(4)) {
        // owner stays 0 if the block cannot be attached or is too small. isLiveWheel(0) is false,
        // so an unreadable block is treated as stale.
        m_PidMemory.attach();
        qint32 owner = 0;
        if (m_PidMemory.isAttached() && m_PidMemory.size() >= 4)
            std::memcpy(&owner, m_PidMemory.constData(), 4);
        stale = !isLiveWheel(owner);
    }
    if (m_PidMemory.isAttached() && m_PidMemory.lock()) {
        const qint32 pid = qint32(m_Pid);
        std::memcpy(m_PidMemory.data(), &pid, 4);
        m_PidMemory.unlock();
    }

    m_XYMemory.setKey(wheelprotocol::palettePositionKey());
    const bool xyCreated = m_XYMemory.create(8);
    if (!xyCreated)
        m_XYMemory.attach();
    // The saved position is used unless a live wheel's block can be read. For example, if the
    // owner block names process 4321 and that process has ended, stale is true: the position comes
    // from the settings, or is (100, 100) if none was saved, and the old block is zeroed.
    if (xyCreated || stale || !m_XYMemory.isAttached() || m_XYMemory.size() < 8) {
        m_Position =
            m_Settings.value(QStringLiteral("MainWindow"), QStringLiteral("pos"), QPoint(100, 100)).toPoint();
        move(m_Position);
        if (m_XYMemory.isAttached() && m_XYMemory.lock()) {
            if (!xyCreated)
                std::memset(m_XYMemory.data(), 0, 8);
            m_XYMemory.unlock();
        }
    } else {
        qDebug() << "otherclient: " << m_XYMemory.errorString();
        qint32 xy[2] = {0, 0};
        std::memcpy(xy, m_XYMemory.constData(), 8);
        m_Position = QPoint(xy[0], xy[1]);
        move(m_Position);
    }

    m_ActiveMemory.setKey(wheelprotocol::activeWheelKey());
    const bool activeCreated = m_ActiveMemory.create(4);
    if (!activeCreated) {
        m_ActiveMemory.attach();
        if (!stale)
            qDebug("Couldn't create shared memory for active wheel");
    }
    if ((activeCreated || stale) && m_ActiveMemory.isAttached() && m_ActiveMemory.lock()) {
        std::memset(m_ActiveMemory.data(), 0, 4);
        m_ActiveMemory.unlock();
    }
}

bool WhMenuController::createMenu(const QString &fileName)
{
    // Opened only to learn whether the file can be read; the descriptions below are built from its
    // name.
    QFile file(fileName);
    if (!openOutsideFile(file))
        return false;
    file.close();
    const int count = CWhMenuDescription::countMainMenus(fileName);
    for (int i = 0; i < count; ++i)
        m_Menus.append(CWhMenuDescription(fileName, i));
    // Each description needs a state at the same index, because hasState() checks m_CurrentMenu
    // against m_MenuStates while callers go on to index m_Menus.
    m_MenuStates.resize(m_Menus.size());
    return true;
}

void WhMenuController::getSock()
{
    // One newConnection signal may stand for several waiting clients, so the queue is emptied
    // here.
    while (QLocalSocket *socket = m_Server->nextPendingConnection()) {
        m_Clients.append(socket);
        connect(socket, &QLocalSocket::readyRead, this, &WhMenuController::parseControl);
        connect(socket, &QLocalSocket::disconnected, this, &WhMenuController::handleDisconnect);
    }
    // With each new connection the remembered item goes back to the pen, which is what the
    // exit-annotation command then selects if no other item has replaced it.
    m_LastItem.id = QStringLiteral("ItemPen");
    m_LastItem.action.msg = QLatin1String(msg::kPen);
}

void WhMenuController::handleDisconnect()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    m_Clients.removeAll(socket);
    // Deleted later because this runs inside the socket's own signal, and clientCallback() may
    // still be going through a copied list that holds the pointer.
    socket->deleteLater();
}

void WhMenuController::parseControl()
{
    QPointer<QLocalSocket> socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    // A command can close the wheel or drop the socket while this loop is running; the guarded
    // pointers become null if either object is deleted.
    QPointer<WhMenuController> self(this);
    QDataStream in(socket.data());
    // Fixes the encoding of strings and numbers whatever Qt the wheel is built with. Clients must
    // write in the same format.
    in.setVersion(QDataStream::Qt_4_0);
    while (socket && socket->bytesAvailable() > 0) {
        // Messages carry no frame: each one is read in a transaction and runs
        // only once it has arrived whole.
        in.startTransaction();
        QString text;
        const wheelprotocol::ReadStatus st = wheelprotocol::readCommandText(in, text);
        bool wait = false;
        bool bad = st == wheelprotocol::ReadStatus::Invalid;
        if (st == wheelprotocol::ReadStatus::NeedMore)
            wait = true;
        else if (!bad)
            bad = !executeCommand(socket, text, in, &wait);
        if (bad) {
            in.abortTransaction();
            qDebug("WhMenuController: a client sent a message no command can be; closing its connection");
            socket->abort();
            return;
        }
        if (wait) {
            // Puts the bytes read so far back, so the next readyRead starts the same message again
            // from its first byte.
            in.rollbackTransaction();
            // Checked only while a command is incomplete, so a long queue of whole commands does
            // not count against a client.
            if (socket->bytesAvailable() > kMaxPendingBytes) {
                qDebug("WhMenuController: a client's command never completes; closing its connection");
                socket->abort();
            }
            return;
        }
        if (!self || !socket)
            return;
        if (text.startsWith(QLatin1String(cmd::kClose)) || !isServing())
            return;
    }
}

// Reads the parameters of the command `text` and, once it is whole, commits
// the transaction and runs it. Returns false when the stream cannot be a
// command; sets *wait when more bytes are needed.
bool WhMenuController::executeCommand(QLocalSocket *socket, const QString &text, QDataStream &in, bool *wait)
{
    Q_UNUSED(socket);
    // Commands commit before they act. From then on the bytes are used up, so the same command
    // cannot run a second time after a rollback.
    auto commit = [&in, wait]() {
        if (!in.commitTransaction()) {
            *wait = true;
            return false;
        }
        return true;
    };
    // On failure the transaction stays open, because the callers' && skips commit(), and
    // parseControl() rolls it back.
    auto readInt = [&in, wait](qint32 *value) {
        in >> *value;
        if (in.status() != QDataStream::Ok) {
            *wait = true;
            return false;
        }
        return true;
    };
    // Returns what follows the prefix: with a prefix of "load ", the text "load a.xml" gives
    // "a.xml".
    auto arg = [&text](const char *prefix) { return text.mid(int(qstrlen(prefix))); };
    // Commands are matched by prefix in the order below. A new command whose name begins with an
    // existing one must be tested before it, or the shorter one will take it.
    auto starts = [&text](const char *prefix) { return text.startsWith(QLatin1String(prefix)); };

    if (starts(cmd::kActivate)) {
        if (commit())
            activateItemByIds(arg(cmd::kActivate));
    } else if (starts(cmd::kDeactivate)) {
        commit();
    } else if (starts(cmd::kActiveQuery)) {
        if (commit())
            clientCallback(QLatin1String(isActiveWindow() ? msg::kActive : msg::kInactive), 0, QString());
    } else if (starts(cmd::kTransparency)) {
        qint32 n = 0;
        if (readInt(&n) && commit())
            setTransparency(n);
    } else if (starts(cmd::kSuperShow)) {
        if (commit()) {
            m_SuperHidden = false;
            setVisible(true);
        }
    } else if (starts(cmd::kSuperHide)) {
        if (commit()) {
            m_SuperHidden = true;
            setVisible(false);
        }
    } else if (starts(cmd::kSize)) {
        qint32 n = 0;
        if (readInt(&n) && commit())
            setSize(n);
    } else if (starts(cmd::kEnable)) {
        if (commit())
            setItemEnable(arg(cmd::kEnable), true);
    } else if (starts(cmd::kDisable)) {
        if (commit())
            setItemEnable(arg(cmd::kDisable), false);
    } else if (starts(cmd::kLoad)) {
        if (commit()) {
            QString path;
            if (!loadAllowed(arg(cmd::kLoad), &path)) {
                qDebug() << "WhMenuController: load refused for" << arg(cmd::kLoad);
            } else {
                for (int i = 0; i < m_Menus.size(); ++i) {
                    if (m_Menus[i].fileName == path) {
                        m_CurrentMenu = i;
                        break;
                    }
                }
                createMenu(path);
            }
        }
    } else if (starts(cmd::kMenu)) {
        if (commit())
            activateMenu(arg(cmd::kMenu));
    } else if (starts(cmd::kClose)) {
        if (commit())
            close();
    } else if (starts(cmd::kShow)) {
        if (commit()) {
            m_ClientVisibilityRequested = true;
            setVisible(true);
        }
    } else if (starts(cmd::kHide)) {
        if (commit()) {
            m_ClientVisibilityRequested = false;
            setVisible(false);
        }
    } else if (starts(cmd::kSetColors)) {
        // The message does not say how many colour names follow; the count comes from numSlots of
        // that submenu in the current menu. With 8 slots, 8 strings are read, and if only 5 have
        // arrived all of them are read again later. An id the current menu lacks leaves count at
        // -1, so no names are read.
        const QString id = arg(cmd::kSetColors);
        int count = -1;
        if (hasState() && m_Menus[m_CurrentMenu].subMenus.contains(id))
            count = m_Menus[m_CurrentMenu].subMenus.value(id).numSlots;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QString name;
            const wheelprotocol::ReadStatus st = wheelprotocol::readString(in, name);
            if (st == wheelprotocol::ReadStatus::Invalid)
                return false;
            if (st == wheelprotocol::ReadStatus::NeedMore) {
                *wait = true;
                return true;
            }
            names.append(name);
        }
        if (commit()) {
            // The palette reaches every main menu, not only the one on show.
            for (int i = 0; i < names.size(); ++i) {
                QColor colour;
                colour.setNamedColor(names[i]);
                applyColourEverywhere(id, i, colour, false);
            }
            update();
        }
    } else if (starts(cmd::kExitAnnotation)) {
        if (commit()) {
            activateMenu(QStringLiteral("MenuMain"));
            setSize(m_Size);
            m_AnnotationActive = false;
            // Returns to the item remembered from before and then sends its message, so the
            // clients switch back along with the wheel.
            activateItemByIds(m_LastItem.id);
            clientCallback(m_LastItem.action.msg, 0, QString());
        }
    } else {
        commit();
    }
    return true;
}

void WhMenuController::applyColourEverywhere(const QString &menuId, int slot, const QColor &colour,
                                             bool selectedSlot)
{
    // The slot chosen in the menu on show is the one that changes everywhere.
    int i = slot;
    if (selectedSlot) {
        if (!hasState())
            return;
        i = m_Menus[m_CurrentMenu].subMenus.value(menuId).selectedIndex;
    }
    for (CWhMenuDescription &d : m_Menus) {
        auto it = d.subMenus.find(menuId);
        if (it == d.subMenus.end())
            continue;
        // Menus may have different numbers of items under the same id; a description with no item
        // at this index is left as it is.
        if (i >= 0 && i < it->items.size())
            it->items[i].enabledPresentation.color = colour;
    }
}

// Accepts the compiled-in description under either of two spellings, and otherwise only a regular
// file that really lies below the menu folder. On success *path holds the name to open; on refusal
// it is not written.
bool WhMenuController::loadAllowed(const QString &name, QString *path) const
{
    const QString compiled = compiledMenuFile();
    if (name == compiled || name == QStringLiteral(":/resources/OrvixZozuzivevAnnXMLdescription.xml")) {
        *path = name;
        return true;
    }
    const QString folder = QFileInfo(menuFolder()).canonicalFilePath();
    // Qt takes a name that begins with a colon as a resource path, which would bypass the folder,
    // so it is refused here.
    if (folder.isEmpty() || name.isEmpty() || name.startsWith(QLatin1Char(':')))
        return false;
    // Links and ".." are resolved before the comparison, and a missing file gives an empty string.
    // With the folder /opt/w/menus, "a.xml" passes, while "../a.xml" becomes /opt/w/a.xml and is
    // refused. The added slash keeps a neighbour such as /opt/w/menus2 from matching.
    const QString resolved = QFileInfo(QDir(folder), name).canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(folder + QLatin1Char('/'))
        || !QFileInfo(resolved).isFile())
        return false;
    *path = resolved;
    return true;
}

void WhMenuController::clientCallback(const QString &message, unsigned long number, const QString &argument)
{
    wheelprotocol::WheelNotice notice;
    notice.message = message;
    notice.number = quint32(number);
    notice.argument = argument;
    const QByteArray bytes = wheelprotocol::encodeNotice(notice);
    // Works on a copy, because a write that finds the connection broken can lead to
    // handleDisconnect(), which changes m_Clients during the loop.
    const QList<QLocalSocket *> clients = m_Clients;
    for (QLocalSocket *socket : clients) {
        if (!socket->isValid())
            continue;
        socket->write(bytes);
        // Pushes the bytes out now rather than from the event loop, which may not run again after
        // an exit notice.
        socket->flush();
    }
}

void WhMenuController::destroyServer()
{
    if (m_Server) {
        m_Server->close();
        destroy();
    }
    m_PidMemory.detach();
    m_XYMemory.detach();
    m_ActiveMemory.detach();
}

void WhMenuController::changeEvent(QEvent *event)
{
    // By the time this event arrives isActiveWindow() already gives the new state, so its opposite
    // is the old one. When the wheel gains activation, wasActive is false and the shared block
    // gets 1.
    if (event->type() == QEvent::ActivationChange)
        windowActivationChange(!isActiveWindow());
    QWidget::changeEvent(event);
}

void WhMenuController::windowActivationChange(bool wasActive)
{
    if (!m_ActiveMemory.isAttached() || !m_ActiveMemory.lock())
        return;
    const qint32 v = wasActive ? 0 : 1;
    std::memcpy(m_ActiveMemory.data(), &v, 4);
    m_ActiveMemory.unlock();
}

void WhMenuController::wheelMenuExit()
{
    clientCallback(QLatin1String(msg::kWheelMenuExit), 0, QString());
}

void WhMenuController::doExit(bool really)
{
    if (!really)
        return;
    // Returns at once, so destroyServer() still runs before the event loop ends.
    QCoreApplication::quit();
    destroyServer();
}

void WhMenuController::launchVellumo()
{
    qDebug("WhMenuController::launchVellumo");
}

void WhMenuController::launchVellumoForOSX(QString) {}
