#pragma once
// A private Xvfb server for tests that move or press the pointer, so that
// they neither disturb nor are disturbed by other tests on the shared server.
#include <QProcess>
#include <QString>
#include <QTest>

class OwnXServer
{
public:
    ~OwnXServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Starts the server and returns its display name (":N"), empty on failure.
    QString start(const QString &geometry = QStringLiteral("1280x1024x24"))
    {
        // -displayfd 1: the server picks a free display and writes its number.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), geometry, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_process.waitForStarted(10000))
            return QString();
        QByteArray out;
        const bool ok = QTest::qWaitFor(
            [&] {
                m_process.waitForReadyRead(100);
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            20000);
        if (!ok || !out.contains('\n'))
            return QString();
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return m_display;
    }

    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};
