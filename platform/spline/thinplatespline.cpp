/*
 * Fits a smooth surface to scattered points and evaluates it. The constructor does all the solving
 * and sets m_built last, so every early return leaves an unbuilt spline. operator() must scale its
 * arguments with the same stored minimum and scale as the points.
 */
#include "thinplatespline.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

double ThinPlateSpline2::kernel(double t)
{
    // At 0 the logarithm is minus infinity and the product would be NaN, so the limit 0 is
    // returned. Below 1 the kernel is negative: 0.5 gives 0.25 * ln 0.25, about -0.347.
    if (t <= 0)
        return 0;
    const double t2 = t * t;
    return t2 * std::log(t2);
}

ThinPlateSpline2::ThinPlateSpline2(int count, const double *x, const double *y, const double *values,
                                   double smooth)
{
    if (count < 3 || !x || !y || !values)
        return;
    const auto [xMin, xMax] = std::minmax_element(x, x + count);
    const auto [yMin, yMax] = std::minmax_element(y, y + count);
    // Written as negated comparisons so that a NaN extent is refused too, before the divisions
    // below.
    if (!(*xMax > *xMin) || !(*yMax > *yMin))
        return;
    m_xMin = *xMin;
    m_xScale = 1.0 / (*xMax - *xMin);
    m_yMin = *yMin;
    m_yScale = 1.0 / (*yMax - *yMin);

    const int n = count;
    m_u.resize(size_t(n));
    m_v.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        m_u[size_t(i)] = (x[i] - m_xMin) * m_xScale;
        m_v[size_t(i)] = (y[i] - m_yMin) * m_yScale;
    }

    Eigen::MatrixXd A(n, n);
    Eigen::MatrixXd B(n, 3);
    Eigen::VectorXd f(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i == j) {
                // The fitted value at point i is values[i] - smooth * a(i), so 0 passes through
                // the points.
                A(i, j) = smooth;
            } else {
                const double du = m_u[size_t(i)] - m_u[size_t(j)];
                const double dv = m_v[size_t(i)] - m_v[size_t(j)];
                A(i, j) = kernel(std::sqrt(du * du + dv * dv));
            }
        }
        B(i, 0) = 1;
        B(i, 1) = m_u[size_t(i)];
        B(i, 2) = m_v[size_t(i)];
        f(i) = values[i];
    }

    Eigen::FullPivLU<Eigen::MatrixXd> aLu(A);
    // Two identical points with smooth 0 give equal rows and end here.
    if (!aLu.isInvertible())
        return;
    const Eigen::MatrixXd aInv = aLu.inverse();
    const Eigen::MatrixXd P = B.transpose() * aInv;
    const Eigen::MatrixXd Q = P * B;
    Eigen::FullPivLU<Eigen::MatrixXd> qLu(Q);
    // Points on one slanted line pass the extent check but leave B with rank 2, which makes Q
    // singular.
    if (!qLu.isInvertible())
        return;
    const Eigen::VectorXd b = qLu.inverse() * (P * f);
    const Eigen::VectorXd a = aInv * (f - B * b);
    if (!b.allFinite() || !a.allFinite())
        return;

    m_a.assign(a.data(), a.data() + n);
    for (int k = 0; k < 3; ++k)
        m_b[k] = b(k);
    m_built = true;
}

double ThinPlateSpline2::operator()(double x, double y) const
{
    if (!m_built)
        return 0;
    const double u = (x - m_xMin) * m_xScale;
    const double v = (y - m_yMin) * m_yScale;
    double result = m_b[0] + m_b[1] * u + m_b[2] * v;
    for (size_t i = 0; i < m_a.size(); ++i) {
        const double du = u - m_u[i];
        const double dv = v - m_v[i];
        result += m_a[i] * kernel(std::sqrt(du * du + dv * dv));
    }
    return result;
}
