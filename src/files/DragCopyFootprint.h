#pragma once

#include "DragCopyFailure.h"

#include "core/CancellationToken.h"

#include <QByteArray>

#include <expected>
#include <map>

namespace quimo {

// The measure of one open file: its data length and its user extended
// attributes ("user.*", the only ones a copy can carry) with the length of
// each value. `total` is what every limit of the drag-copy cache counts.
// A file system without extended attributes counts as having none.
struct DragCopyFootprint {
    static constexpr qint64 kNameListLimit = 262'144;
    static constexpr qint64 kValueLimit = 16'777'216;
    static constexpr qint64 kCopyBuffer = 1'048'576;

    qint64 size = 0;
    std::map<QByteArray, qint64> attributes; // raw attribute name -> value length
    qint64 total = 0;

    bool operator==(const DragCopyFootprint &) const = default;

    static std::expected<DragCopyFootprint, DragCopyError> read(int descriptor);

    // Writes the data (unless `dataCopied`) and the listed attributes from
    // one descriptor into the other, with positioned reads and writes in
    // pieces of at most 1 MiB, testing `token` between pieces.
    std::expected<void, DragCopyError> copy(int from, int to, const CancellationToken &token = {}, bool dataCopied = false) const;
};

} // namespace quimo
