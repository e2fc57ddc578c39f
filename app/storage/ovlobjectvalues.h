#pragma once
// Value conversions the page objects' sources share.

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ovlvalues {

// Floating point to a stored integer: toward zero, and never outside the
// integer's range (damaged files carry any value).
inline int32_t trunc32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

inline std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace ovlvalues
