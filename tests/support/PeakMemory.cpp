/*
 * Reads the memory figures from the kernel's text status of the process, and restarts the peak
 * through a second proc file.
 */
#include "PeakMemory.h"

#include <QByteArray>
#include <QFile>

namespace quimo::test::PeakMemory {
namespace {

qint64 statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon keeps a field whose name merely begins with `name` from matching.
        if (!line.startsWith(name + ':'))
            continue;
        // "VmHWM:     2236 kB"
        const QByteArray value = line.mid(name.size() + 1).trimmed();
        bool ok = false;
        const qint64 kib = value.left(value.indexOf(' ')).toLongLong(&ok);
        // 2236 kB becomes 2289664 bytes.
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

} // namespace

qint64 residentBytes()
{
    return statusField("VmRSS");
}

qint64 peakBytes()
{
    return statusField("VmHWM");
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly))
        return false;
    // Writing 5 sets the kernel's high-water mark back to the current resident size.
    return clearRefs.write("5") == 1;
}

} // namespace quimo::test::PeakMemory
