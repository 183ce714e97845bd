#include "FileSizeText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quimo::FileSizeText {

QString text(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    if (bytes < 1000)
        return QStringLiteral("%1 byte%2").arg(bytes).arg(bytes == 1 ? QString() : QStringLiteral("s"));
    // Kilobytes whole, larger units to a tenth; a size that rounds up to a
    // thousand of one unit is shown in the next.
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1000;
    size_t unit = 0;
    for (;;) {
        const double step = unit == 0 ? 1 : 10;
        const double rounded = std::round(value * step) / step;
        if (rounded < 1000 || unit + 1 == std::size(units)) {
            const bool whole = rounded == std::floor(rounded);
            return QString::number(rounded, 'f', whole ? 0 : 1) + u' ' + QLatin1String(units[unit]);
        }
        value /= 1000;
        ++unit;
    }
}

} // namespace quimo::FileSizeText
