#include "driverstart.h"

#include "boardconnection.h"
#include "caliravointerface.h"
#include "programstarts.h"

#include <singlecoreapplication.h>

#include <QDateTime>
#include <QDebug>

#include <cstdio>

namespace {
BoardConnectionPoller *g_poller = nullptr;
}

void timestampMessageHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Debug lines go to standard error (the journal under systemd), apart
    // from the log lines on standard output.
    const QByteArray line =
        (QDateTime::currentDateTime().toString(Qt::TextDate) + QStringLiteral(" - ") + message).toLocal8Bit()
        + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

kelvra::wbapi::Port portFromArguments(const QStringList &arguments)
{
    kelvra::wbapi::Port port;
    port.set_type(kelvra::wbapi::Port::USB);
    const int at = arguments.indexOf(QStringLiteral("-serial"));
    if (arguments.size() >= 2 && at > 0) {
        port.set_type(kelvra::wbapi::Port::SERIAL);
        port.set_name(at + 1 < arguments.size() ? arguments.at(at + 1).toLocal8Bit().toStdString()
                                                : std::string());
    }
    return port;
}

int startDriver(QCoreApplication *application, bool anotherInstance)
{
    // The lock decides, not whether the running instance answers in time:
    // a busy one must not be taken for absent.
    if (anotherInstance) {
        std::printf("int startDriver(QCoreApplication*) another instance runs: this one stays idle\n");
        std::fflush(stdout);
        if (auto *single = qobject_cast<SingleCoreApplication *>(application))
            single->sendMessage(QStringLiteral("Wake up!"), 5000);
        return -1;
    }
    const QStringList arguments = application->arguments();
    setRunMode(arguments.contains(QStringLiteral("-e")) ? RunMode::Console : RunMode::Service);

    startProgramInSessions(siblingProgram(QStringLiteral("Orvix_Mouse_Driver")));
    startProgramInSessions(siblingProgram(QStringLiteral("Orvix_Viroze_Preferences")));

    auto *connection = new BoardConnection(portFromArguments(arguments));
    connection->setParent(application);
    auto *iface = new CaliRavoInterface(connection, application);
    connection->setInterface(iface);
    // The interface goes before the connection at exit, and the connection
    // must stop the reader thread while the interface still exists.
    QObject::connect(application, &QCoreApplication::aboutToQuit, connection,
                     [connection] { connection->setInterface(nullptr); });
    g_poller = new BoardConnectionPoller(*connection);
    g_poller->setParent(application);
    g_poller->startConnecting();
    return 0;
}

PenDriverService::PenDriverService(int argc, char **argv, const QString &name) : ServiceHost(argc, argv, name)
{
}

bool PenDriverService::checkRunArguments(const QStringList &arguments, QString *error) const
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("-e") || a == QLatin1String("-exec"))
            continue;
        if (a == QLatin1String("-serial")) {
            // Without a name the driver would open a port nobody named; an
            // option in its place ("-serial -e") is no name either.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()
                || arguments.at(i + 1).startsWith(QLatin1Char('-'))) {
                *error = QStringLiteral("-serial takes a port name");
                return false;
            }
            ++i;
            continue;
        }
        if (a == QLatin1String("-setup")) {
            // The two words are recognised and change nothing.
            const QString word = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
            if (word != QLatin1String("vellumo") && word != QLatin1String("tamberlo")) {
                *error = QStringLiteral("-setup takes vellumo or tamberlo");
                return false;
            }
            ++i;
            continue;
        }
        *error = QStringLiteral("Unknown option: %1").arg(a);
        return false;
    }
    return true;
}

QString PenDriverService::runOptionsHelp() const
{
    return QStringLiteral(
        "\n"
        "  -serial NAME    read the board from the serial port NAME instead of the USB receiver\n"
        "  -setup WORD     vellumo or tamberlo (accepted; changes nothing)");
}

QCoreApplication *PenDriverService::createApplication(int &argc, char **argv)
{
    // The first line of a run, before the timestamped ones; the options that
    // only print or reach a running instance never get here.
    std::fputs(" start\n", stderr);
    return new SingleCoreApplication(argc, argv, QStringLiteral("Orvix_Viroze_Driver"));
}

void PenDriverService::start()
{
    qDebug("start");
    startDriver(application(), anotherInstanceRuns());
}

void PenDriverService::pause()
{
    qDebug("pause");
    application()->exit(0);
}

void PenDriverService::resume()
{
    qDebug("resume");
    startDriver(application(), anotherInstanceRuns());
}
