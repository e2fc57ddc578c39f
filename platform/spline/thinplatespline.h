#pragma once
// Thin-plate spline interpolation of scattered values over the plane.
//
// Construction: the points are moved to the unit square per axis, the kernel
// is K(t) = t^2 ln(t^2) (0 at t = 0), A holds K of the point distances with
// the smoothing factor on its diagonal, B the rows (1, u, v). With
// P = B^T A^-1 and Q = P B, the affine part is b = Q^-1 P f and the weights
// a = A^-1 (f - B b). Value: b0 + b1 u + b2 v + sum a_i K(|(u,v) - p_i|).
#include <vector>

class ThinPlateSpline2
{
public:
    ThinPlateSpline2(int count, const double *x, const double *y, const double *values, double smooth);

    // False with fewer than 3 points, a degenerate extent in x or y, or a
    // system that cannot be solved; such a spline evaluates to 0.
    bool isBuilt() const { return m_built; }
    double operator()(double x, double y) const;

    static double kernel(double t);

private:
    bool m_built = false;
    double m_xMin = 0, m_xScale = 1, m_yMin = 0, m_yScale = 1;
    std::vector<double> m_u, m_v, m_a;
    double m_b[3] = {0, 0, 0};
};
