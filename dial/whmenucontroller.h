#pragma once
// The wheel: one frameless, always-on-top window that draws the rings,
// takes the stylus's pointer input, decides when it shows, and serves the
// other programs on its control socket.
#include "attributemanager.h"
#include "cwhmenudescription.h"
#include "cwhmenustate.h"
#include "orvixmonitor.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include "shared/userblock.h"
#include <QVector>
#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QLocalServer;
class QLocalSocket;
class QPainter;
class QTimer;

// Registers the wheel's compiled-in pictures and menu description.
void orvixdialInitResources();

class WhMenuController : public QWidget
{
    Q_OBJECT
public:
    explicit WhMenuController(QWidget *parent = nullptr);
    ~WhMenuController() override;

    bool createMenu(const QString &fileName);
    void clientCallback(const QString &message, unsigned long number, const QString &argument);

    bool activateMenu(const QString &id);
    bool activateMenu(int level);
    void activateItemByIds(const QString &id);
    void setItemEnable(const QString &id, bool enable);
    void actionCommand(QString &command, const QString &message);
    bool deactivateMenu(int level);
    int getNumberOfActiveLevels() const;
    Item getItem(const QPoint &p);

    void setSize(int s);
    void setRects(int level, const SubMenu &menu);
    void setTransparency(int n);
    int getLevel(float r) const;
    QSize sizeHint() const override;

    void doExit(bool really);
    void grabWheel();
    bool isMenuActive() const { return isVisible(); }

    // Paints the wheel with the given painter (paintEvent does this on the
    // window; tests and the benchmark paint into images).
    void paintWheel(QPainter &painter);

    // What the program start and the tests look at.
    bool anotherWheelAnswered() const { return m_AnotherWheel; }
    bool isServing() const;
    static QString compiledMenuFile()
    {
        return QStringLiteral(":resources/OrvixZozuzivevAnnXMLdescription.xml");
    }
    // The only folder besides the compiled-in description that "load " reads
    // from: <program folder>/menus, or ORVIX_WHEEL_MENU_DIR.
    static QString menuFolder();

    int size() const { return m_Size; }
    qreal opacity() const { return m_Opacity; }
    QPoint position() const { return m_Position; }
    bool clientVisibilityRequested() const { return m_ClientVisibilityRequested; }
    bool receiverIsConnected() const { return m_ReceiverConnected; }
    bool superHidden() const { return m_SuperHidden; }
    bool annotationActive() const { return m_AnnotationActive; }
    const Item &lastItem() const { return m_LastItem; }
    const Item &pressedItem() const { return m_PressedItem; }
    int levelUnderCursor() const { return m_LevelUnderCursor; }
    int slotUnderCursor() const { return m_SlotUnderCursor; }
    int currentMenuIndex() const { return m_CurrentMenu; }
    QVector<CWhMenuDescription> &menus() { return m_Menus; }
    QVector<CWhMenuState> &menuStates() { return m_MenuStates; }
    int clientCount() const { return m_Clients.size(); }
    orvixdial::OrvixMonitor &monitor() { return m_Monitor; }
    qint64 pid() const { return m_Pid; }
    struct SlotRects
    {
        QRect source;
        QRect normal;
        QRect pressed;
    };
    const QVector<SlotRects> &slotRects(int level) const { return m_Rects[qBound(1, level, 3) - 1]; }
    QRect centreRect() const { return m_CentreRect; }
    QRect centreIconRect() const { return m_CentreIconRect; }
    QRect ringTargetRect() const { return m_RingTargetRect; }
    int ringDiameter() const { return m_RingDiameter; }
    QAction *exitAction() const { return m_ExitAction; }
    // The context menu (Exit) while it is on show; null before its first.
    QMenu *contextMenu() const { return m_ContextMenu; }

    // Point to slot, as the hit test and the painting share it.
    static int slotAtPoint(int x, int y, int n, int c);

signals:
    void receiverConnected();

public slots:
    void checkGroup();
    void toggleVisibility();
    void setVisible(bool visible) override;
    void setShowable(bool connected);
    void showExitMenu(QPoint p);

protected slots:
    void getSock();
    void parseControl();
    void calibrate() {}
    void destroyServer();
    void requestToExit() {}
    void wheelMenuExit();
    void handleBtn2(bool flag, int x, int y);
    void handleDisconnect();
    void launchVellumo();
    void launchVellumoForOSX(QString message = QString());
    void setShowHidePalette();
    void launchVellumoForWin(QString message = QString());

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void windowActivationChange(bool wasActive);

private:
    void initialize();
    void setUpSharedMemory();
    static bool isLiveWheel(qint64 pid);
    bool executeCommand(QLocalSocket *socket, const QString &text, QDataStream &in, bool *wait);
    bool loadAllowed(const QString &name, QString *path) const;
    void applyColourEverywhere(const QString &menuId, int slot, const QColor &colour, bool selectedSlot);

    bool hasState() const { return m_CurrentMenu >= 0 && m_CurrentMenu < m_MenuStates.size(); }
    SubMenu *currentMain();
    CWhMenuState *currentState();
    SubMenu &subMenu(const QString &id);
    QString level1Id() const;
    void paintCentre(QPainter &p, const CWhMenuState &s, const SubMenu &main);
    void paintOuter(QPainter &p, const CWhMenuState &s);

    // Control socket and shared memory.
    std::unique_ptr<QLocalServer> m_Server; // its client sockets are its children
    QList<QLocalSocket *> m_Clients;
    UserBlock m_PidMemory;
    UserBlock m_XYMemory;
    UserBlock m_ActiveMemory;
    qint64 m_Pid = 0;
    bool m_AnotherWheel = false;
    QTimer *m_GroupTimer = nullptr;

    // Menus.
    QVector<CWhMenuDescription> m_Menus;
    QVector<CWhMenuState> m_MenuStates;
    int m_CurrentMenu = 0;

    // Pointer input.
    Item m_PressedItem;
    Item m_LastItem;
    bool m_AnnotationActive = false;
    int m_LevelUnderCursor = 0;
    int m_SlotUnderCursor = 0;
    QPoint m_DragOffset;
    // A right press reached the wheel; its release may open the context menu.
    bool m_RightPressed = false;

    // Visibility and placement.
    QPoint m_Position{0, 0};
    bool m_ReceiverConnected = false;
    bool m_ClientVisibilityRequested = true;
    bool m_SuperHidden = false;

    // Geometry and painting.
    int m_Size = 190;
    int m_CentreOffset = 54;
    int m_CentreDiameter = 80;
    int m_RingOffset = 20;
    int m_RingDiameter = 150;
    int m_OuterOffset = 0;
    int m_IconSize = 32;
    float m_PointerHalfWidth = 10.0f;
    float m_PointerInset = 2.0f;
    qreal m_Opacity = 1.0;
    QRect m_CentreRect;
    QRect m_CentreIconRect;
    QRect m_RingTargetRect;
    QRect m_OuterRect;
    QRegion m_RingRegion;
    QRegion m_OuterRegion;
    QRegion m_WholeRegion;
    QVector<SlotRects> m_Rects[3];
    QImage m_RingImage;
    QImage m_GreenImage;
    QImage m_HighlightInner;
    QImage m_HighlightOuter;

    QAction *m_ExitAction = nullptr;
    QMenu *m_ContextMenu = nullptr;

public:
    // Beyond this a wheel cannot be a window; "size" from a client is held to it.
    static constexpr int kMaxSize = 4000;

private:
    orvixdial::OrvixMonitor m_Monitor;
    orvixdial::AttributeManager m_Settings;
};
