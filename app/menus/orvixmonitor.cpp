/*
 * Connects over local TCP to the stylus driver, subscribes once the connection is up, and turns
 * incoming position records into band numbers. The constructor loads the margin edge and the band
 * limits from the window's settings and wires the socket's signals. From then on data drives
 * everything: receiverMsg takes records off the socket, bandAt compares a position with the stored
 * limits, and pseudoBtn carries the result out.
 */
#include "orvixmonitor.h"

#include "base/attributemanager.h"
#include "scene/pagewindow.h"

#include "shared/orvixrecords.h"
#include "shared/wheelprotocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QVariant>

namespace vellumo {

namespace {

const QString kGroup = QStringLiteral("Pseudobuttons");

QString &tovaldPathSetting()
{
    // A function-local static is built on first use, and the setter writes through the same
    // reference.
    static QString path = QStringLiteral("/opt/plexar/bin/Tovald");
    return path;
}

} // namespace

QString OrvixMonitor::tovaldPath()
{
    return tovaldPathSetting();
}

void OrvixMonitor::setTovaldPath(const QString &path)
{
    tovaldPathSetting() = path;
}

namespace {
AttributeManager *windowSettings(QWidget *mainWindow)
{
    PageWindow *window = mainWindow ? PageWindow::of(mainWindow) : nullptr;
    return window ? window->toolAttributes() : nullptr;
}
} // namespace

OrvixMonitor::OrvixMonitor(QWidget *mainWindow) : OrvixMonitor(mainWindow, windowSettings(mainWindow)) {}

OrvixMonitor::OrvixMonitor(QWidget *mainWindow, AttributeManager *settings)
    : m_socket(new QTcpSocket(this)), m_mainWindow(mainWindow)
{
    m_socket->connectToHost(QHostAddress::LocalHost, wheelprotocol::driverPort(), QIODevice::ReadWrite);

    if (settings) {
        // The "exists" flag makes this seeding happen once per settings store, so later edits to
        // "x" or "bounds" are not overwritten.
        if (QFileInfo::exists(tovaldPath())
            && !settings->value(kGroup, QStringLiteral("exists"), false).toBool()) {
            settings->setValue(kGroup, QStringLiteral("exists"), true);
            settings->setValue(kGroup, QStringLiteral("x"), 430);
            settings->setValue(kGroup, QStringLiteral("bounds"), QVariantList{1170, 1390, 1600, 1820});
        }
        m_marginEdge = settings->value(kGroup, QStringLiteral("x"), 100).toInt();
        // Neighbouring limits delimit a band: the four defaults give bands 0 to 2, and fewer than
        // two limits give none.
        const QVariantList bounds = settings->value(kGroup, QStringLiteral("bounds"), QVariant()).toList();
        for (const QVariant &limit : bounds)
            m_bounds.append(limit.toInt());
    }

    connect(m_socket, &QTcpSocket::connected, this, &OrvixMonitor::subscribe);
    connect(m_socket, &QTcpSocket::readyRead, this, &OrvixMonitor::receiverMsg);
}

OrvixMonitor::~OrvixMonitor()
{
    // The socket is a child: destroying it closes the connection.
    m_socket->disconnect(this);
}

QByteArray OrvixMonitor::subscriptionRecord(const QString &programName)
{
    return OrvixControlRecord::subscribe(ORVIX_FORMAT_DEVICE, programName.toLocal8Bit()).toBytes();
}

void OrvixMonitor::subscribe()
{
    qDebug() << "subscribing";
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    m_socket->write(subscriptionRecord(name));
    m_socket->flush();
}

int OrvixMonitor::bandAt(int px, int py) const
{
    // With the defaults, px 200 and py 1500 give band 1 (1390 to 1600). Limits belong to no band,
    // so py 1390 gives -1.
    if (px >= m_marginEdge)
        return -1;
    for (int i = 0; i + 1 < m_bounds.size(); ++i) {
        if (m_bounds.at(i) < py && py < m_bounds.at(i + 1))
            return i;
    }
    return -1;
}

void OrvixMonitor::receiverMsg()
{
    QByteArray record;
    // One readyRead may announce several records, so the loop runs until takeDriverRecord reports
    // an incomplete one or lost framing.
    while (true) {
        const orvixrecord::TakeStatus status = orvixrecord::takeDriverRecord(m_socket, &record);
        if (status == orvixrecord::TakeStatus::Partial)
            return;
        if (status == orvixrecord::TakeStatus::OutOfStep) {
            // Nothing after an unknown first word can be framed again; the
            // monitor never reconnects, so it falls idle.
            qDebug() << "OrvixMonitor: unknown driver record, closing the connection";
            m_socket->abort();
            return;
        }
        // fromBytes gets a bare pointer without a length, so the size must be checked first.
        if (record.size() != orvixrecord::kEventSize)
            continue;
        const OrvixEventRecord event = OrvixEventRecord::fromBytes(record.constData());
        // Only pen-up positions (word 6 set) count.
        if (event.words[0] != ORVIX_EVENT_POSITION || event.words[6] != 1)
            continue;
        const int band = bandAt(event.words[3], event.words[4]);
        if (band >= 0)
            emit pseudoBtn(band);
    }
}

} // namespace vellumo
