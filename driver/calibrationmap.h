#pragma once
// Maps raw board positions to screen pixels through two thin-plate splines
// (screen x and screen y, both functions of the device position), built from
// calibration pairs. Used on the board's reader thread (evaluate) and the
// event loop thread (changes); every operation holds the map's lock.
#include <thinplatespline.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

template <class Real> class CalibrationMap
{
public:
    struct Pair
    {
        Real deviceX, deviceY, screenX, screenY;
    };

    explicit CalibrationMap(QSettings *settings) : m_settings(settings) {}

    // Writes the pair under the next key, then adds it unless it lies closer
    // than minimumSpacing to an earlier pair in both axes.
    bool addPoint(Real deviceX, Real deviceY, Real screenX, Real screenY)
    {
        QMutexLocker lock(&m_lock);
        storePointLocked(deviceX, deviceY, screenX, screenY);
        for (const Pair &p : m_points) {
            // Each difference cut toward zero to a whole number, in the real
            // type: stored values may lie beyond any integer type.
            const Real dx = std::fabs(std::trunc(p.deviceX - deviceX));
            const Real dy = std::fabs(std::trunc(p.deviceY - deviceY));
            if (minimumSpacing > std::max(dx, dy))
                return false;
        }
        m_points.append(Pair{deviceX, deviceY, screenX, screenY});
        invalidateLocked();
        return true;
    }

    void storePoint(Real deviceX, Real deviceY, Real screenX, Real screenY)
    {
        QMutexLocker lock(&m_lock);
        storePointLocked(deviceX, deviceY, screenX, screenY);
    }

    bool build()
    {
        QMutexLocker lock(&m_lock);
        return buildLocked();
    }

    void invalidate()
    {
        QMutexLocker lock(&m_lock);
        invalidateLocked();
    }

    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_points.clear();
        invalidateLocked();
    }

    bool evaluate(Real deviceX, Real deviceY, Real &screenX, Real &screenY)
    {
        QMutexLocker lock(&m_lock);
        if (!m_xSpline && !buildLocked())
            return false;
        screenX = static_cast<Real>((*m_xSpline)(double(deviceX), double(deviceY)));
        screenY = static_cast<Real>((*m_ySpline)(double(deviceX), double(deviceY)));
        return true;
    }

    bool ensureBuilt()
    {
        QMutexLocker lock(&m_lock);
        return m_xSpline || buildLocked();
    }

    int pointCount() const
    {
        QMutexLocker lock(&m_lock);
        return m_points.size();
    }

    bool pointAt(int index, Real &deviceX, Real &deviceY, Real &screenX, Real &screenY) const
    {
        QMutexLocker lock(&m_lock);
        if (index < 0 || index >= m_points.size())
            return false;
        const Pair &p = m_points[index];
        deviceX = p.deviceX;
        deviceY = p.deviceY;
        screenX = p.screenX;
        screenY = p.screenY;
        return true;
    }

    // The stored text form of one pair: "%g, %g, %g, %g".
    static QString storedForm(Real deviceX, Real deviceY, Real screenX, Real screenY)
    {
        char text[128];
        std::snprintf(text, sizeof text, "%g, %g, %g, %g", double(deviceX), double(deviceY), double(screenX),
                      double(screenY));
        return QString::fromLatin1(text);
    }

    Real minimumSpacing = Real(50);

private:
    void storePointLocked(Real deviceX, Real deviceY, Real screenX, Real screenY)
    {
        if (!m_settings)
            return;
        m_settings->setValue(QStringLiteral("point%1").arg(m_points.size() + 1),
                             storedForm(deviceX, deviceY, screenX, screenY));
    }

    void invalidateLocked()
    {
        m_xSpline.reset();
        m_ySpline.reset();
    }

    bool buildLocked()
    {
        invalidateLocked();
        const int n = m_points.size();
        if (n < 3)
            return false;
        QVector<double> x(n), y(n), sx(n), sy(n);
        for (int i = 0; i < n; ++i) {
            x[i] = double(m_points[i].deviceX);
            y[i] = double(m_points[i].deviceY);
            sx[i] = double(m_points[i].screenX);
            sy[i] = double(m_points[i].screenY);
        }
        auto xs = std::make_unique<ThinPlateSpline2>(n, x.data(), y.data(), sx.data(), 0.0);
        auto ys = std::make_unique<ThinPlateSpline2>(n, x.data(), y.data(), sy.data(), 0.0);
        if (!xs->isBuilt() || !ys->isBuilt())
            return false;
        m_xSpline = std::move(xs);
        m_ySpline = std::move(ys);
        return true;
    }

    QSettings *m_settings;
    QVector<Pair> m_points;
    std::unique_ptr<ThinPlateSpline2> m_xSpline;
    std::unique_ptr<ThinPlateSpline2> m_ySpline;
    mutable QMutex m_lock;
};
