/*
 * Fills the calibration map from stored text or from a client's record, and answers position
 * lookups from it. Both ways of filling use the map's addPoint, which also writes the pair to the
 * settings under the next key. replaceCalibration sets calibrated itself, while loadCalibration
 * leaves that to its caller.
 */
#include "calibrationstore.h"

#include "driverlog.h"

#include "shared/calibrationlayouts.h"

#include <QDebug>
#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <cmath>

std::atomic<bool> calibrated{false};

CalibrationStore::CalibrationStore(QSettings *settings)
    : m_settings(settings), m_map(std::make_unique<CalibrationMap<double>>(settings))
{
    m_map->clear();
}

bool CalibrationStore::loadCalibration()
{
    const int count = calibrationLayoutCount(0);
    for (int i = 1; i <= count; ++i) {
        const QString text = m_settings->value(QStringLiteral("point%1").arg(i)).toString();
        if (text.isEmpty())
            return false;
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() < 4)
            return false;
        double v[4];
        QString line = QStringLiteral("Calibrate %1:").arg(i);
        for (int k = 0; k < 4; ++k) {
            v[k] = QLocale::c().toDouble(parts[k].trimmed());
            line += QString::number(v[k], 'g', 6) + QStringLiteral(", ");
        }
        driverLog("", line);
        // Writes to a key no later than the one just read: if point2 is dropped as too close to
        // point1, the pair from point3 is written to point2.
        m_map->addPoint(v[0], v[1], v[2], v[3]);
    }
    return true;
}

void CalibrationStore::replaceCalibration(const OrvixControlRecord &record)
{
    const int width = record.hostWord(19);
    const int height = record.hostWord(20);
    qDebug("width: %d height: %d", width, height);
    m_map->clear();
    const int count = calibrationLayoutCount(0);
    for (int i = 0; i < count; ++i) {
        int sx = 0, sy = 0;
        if (!calibrationTarget(0, i, width, height, sx, sy))
            continue;
        // Pair i sits in words 1 + 2i and 2 + 2i: pair 0 in 1 and 2, pair 8 in 17 and 18, just
        // before the width and height in 19 and 20.
        const int dx = record.hostWord(1 + 2 * i);
        const int dy = record.hostWord(2 + 2 * i);
        qDebug("DEVICE: x: %d y: %d", dx, dy);
        qDebug("SCREEN: x: %d y: %d", sx, sy);
        m_map->addPoint(dx, dy, sx, sy);
        calibrated = true;
    }
    // Keys above the pairs now held would come back at the next start as
    // part of this calibration: remove them.
    const int kept = m_map->pointCount();
    for (const QString &key : m_settings->childKeys()) {
        if (!key.startsWith(QLatin1String("point")))
            continue;
        bool ok = false;
        const int number = key.midRef(5).toInt(&ok);
        if (ok && number > kept)
            m_settings->remove(key);
    }
    m_settings->sync();
}

bool CalibrationStore::evaluate(double deviceX, double deviceY, double &screenX, double &screenY)
{
    // Locals keep the caller's outputs unchanged when the map succeeds but a coordinate is
    // infinite or NaN.
    double x = 0, y = 0;
    if (!m_map->evaluate(deviceX, deviceY, x, y) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    screenX = x;
    screenY = y;
    return true;
}
