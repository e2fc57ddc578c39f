#pragma once
#include <QApplication>
#include <QPointer>
#include <QWidget>

class LocalPeer;
class QWidget;

// A GUI application that knows whether another instance of itself runs for
// this user and can send that instance a text message. The receiving
// instance raises its activation window before it delivers the message.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &appId);

    bool isRunning();
    bool sendMessage(const QString &message, int timeoutMs = 5000);
    QString id() const;

    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const { return m_activationWindow; }

public slots:
    // Shows, un-minimises, raises and activates the activation window.
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private:
    void deliver(const QString &message);

    LocalPeer *m_peer;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};
