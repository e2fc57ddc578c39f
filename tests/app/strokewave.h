#pragma once
// Points of a short handwriting-like stroke for the stroke tests.
#include <QPointF>
#include <QVector>

#include <cmath>

// n points `step` apart along x, swinging up and down by `height`.
inline QVector<QPointF> wave(QPointF start, int n, double step, double height)
{
    QVector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(start + QPointF(i * step, height * std::sin(i * 0.7)));
    return points;
}
