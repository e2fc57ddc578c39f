#pragma once
// The driver's entry: the message handler, the service wrapper and the start
// routine that creates the board connection, the client server and the poller.
#include <servicehost.h>

#include <QString>
#include <QStringList>

#include <padlink2/wbapi.h>

class QCoreApplication;

void timestampMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The port the command line asks for: the receiver, or with "-serial NAME" a
// serial port of that name.
kelvra::wbapi::Port portFromArguments(const QStringList &arguments);

// 0, or -1 when another instance runs (it is sent "Wake up!"; nothing is
// created here).
int startDriver(QCoreApplication *application, bool anotherInstance);

class PenDriverService : public ServiceHost
{
public:
    PenDriverService(int argc, char **argv, const QString &name);

protected:
    // "-e"/"-exec", "-serial [NAME]" and "-setup vellumo|tamberlo".
    bool checkRunArguments(const QStringList &arguments, QString *error) const override;
    QString runOptionsHelp() const override;
    QCoreApplication *createApplication(int &argc, char **argv) override;
    void start() override;
    void pause() override;
    void resume() override;
};
