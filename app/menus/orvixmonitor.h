#pragma once
// vellumo's client of the stylus driver: one connection attempt at start, a
// subscription for raw board positions, and pen-up positions in a margin on
// the left of the board reported as pseudo-button bands. Nothing in vellumo
// receives those yet; its pen input arrives as injected mouse events.
#include <QList>
#include <QObject>
#include <QString>

class AttributeManager;
class QTcpSocket;
class QWidget;

namespace vellumo {

class OrvixMonitor : public QObject
{
    Q_OBJECT
public:
    // The window's settings store (reached through its page-window face)
    // keeps group "Pseudobuttons".
    explicit OrvixMonitor(QWidget *mainWindow);
    // With a settings store of the caller's; null reads nothing.
    OrvixMonitor(QWidget *mainWindow, AttributeManager *settings);
    ~OrvixMonitor() override;

    // The 260-byte subscription: format 1 and the program's file name from
    // byte 8, cut so that its zero byte is the record's last.
    static QByteArray subscriptionRecord(const QString &programName);

    // The file whose presence stores the default pseudo buttons;
    // "/opt/plexar/bin/Tovald" unless a test points it elsewhere.
    static QString tovaldPath();
    static void setTovaldPath(const QString &path);

    int marginEdge() const { return m_marginEdge; }
    QList<int> bandLimits() const { return m_bounds; }
    // The band of a pen-up position, -1 when it lies in none.
    int bandAt(int px, int py) const;
    QTcpSocket *socket() const { return m_socket; }

signals:
    void receiverConnected(bool connected);
    void pseudoBtn(int band);

public slots:
    void subscribe();
    void receiverMsg();

private:
    QTcpSocket *m_socket;
    QWidget *m_mainWindow;
    int m_marginEdge = 100;
    QList<int> m_bounds;
};

} // namespace vellumo
