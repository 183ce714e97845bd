#pragma once

#include <QtGlobal>

namespace quimo::test::PeakMemory {

// The process's resident memory now (VmRSS) and its high-water mark (VmHWM),
// in bytes; -1 when unreadable.
qint64 residentBytes();
qint64 peakBytes();
// Starts the high-water mark afresh from the resident memory of now; false
// where the system does not allow it.
bool resetPeak();

} // namespace quimo::test::PeakMemory
