#pragma once

#include <QRandomGenerator>
#include <QUuid>

namespace quimo {

// A random (version 4) id for something that lives only within this
// process, such as a waiting file's row: drawn from the seeded generator,
// which is many times quicker than the system's source that
// QUuid::createUuid asks each time. A burst of a thousand files makes as
// many ids in one turn of the main thread.
inline QUuid localId()
{
    QRandomGenerator *random = QRandomGenerator::global();
    const quint64 high = random->generate64();
    const quint64 low = random->generate64();
    const auto byte = [](quint64 word, int index) { return uchar(word >> (8 * index)); };
    return QUuid(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0FFF) | 0x4000), // version 4
                 uchar((byte(low, 7) & 0x3F) | 0x80), // the RFC 4122 variant
                 byte(low, 6), byte(low, 5), byte(low, 4), byte(low, 3), byte(low, 2), byte(low, 1), byte(low, 0));
}

} // namespace quimo
