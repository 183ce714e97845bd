#pragma once

#include <QString>

#include <memory>

namespace quimo {

// The error of every drag-copy preparation: a text shown to the user under
// the copy's row. Two failures are equal when their texts are.
struct DragCopyFailure {
    QString message;

    static inline const QString kFileUnavailable = QStringLiteral("File unavailable");
    static inline const QString kStillChanging = QStringLiteral("File is still changing");
    static inline const QString kNoSpace = QStringLiteral("Not enough copy space");
    static inline const QString kTooLarge = QStringLiteral("Drag a copy unavailable · file exceeds 1 GB");

    QString localizedDescription() const { return message; }
    bool operator==(const DragCopyFailure &) const = default;
};

// Everything a drag-copy call can end with: a failure the user sees, the path
// naming another file than the one opened, a cancelled task, or a system
// error passed through (errno in `posixCode`).
struct DragCopyError {
    enum class Kind { failure, replaced, cancelled, system };

    Kind kind = Kind::failure;
    DragCopyFailure failure;
    int posixCode = 0;

    static DragCopyError of(const QString &message) { return {Kind::failure, DragCopyFailure{message}, 0}; }
    static DragCopyError fileUnavailable() { return of(DragCopyFailure::kFileUnavailable); }
    static DragCopyError stillChanging() { return of(DragCopyFailure::kStillChanging); }
    static DragCopyError noSpace() { return of(DragCopyFailure::kNoSpace); }
    static DragCopyError replaced() { return {Kind::replaced, {}, 0}; }
    static DragCopyError cancelled() { return {Kind::cancelled, {}, 0}; }
    static DragCopyError system(int code) { return {Kind::system, {}, code}; }

    QString description() const;
    bool operator==(const DragCopyError &) const = default;
};

// A shared object as the value of an awaited result: GCC 12 cannot await a
// QCoro task whose std::expected holds a bare std::shared_ptr.
template <typename T>
struct SharedRef {
    std::shared_ptr<T> object;
    T *operator->() const { return object.get(); }
    T &operator*() const { return *object; }
};

} // namespace quimo
