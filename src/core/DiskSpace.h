#pragma once

#include <QString>

#include <optional>

// How much room the disk under a path has left, and the words a person reads
// when a write failed for the lack of it.
namespace quimo::DiskSpace {

// The bytes an ordinary program may still write on the file system that
// holds `path`, or that would hold it: a path that does not exist yet is
// measured at the nearest folder above it that does. Nothing when it cannot
// be told.
std::optional<qint64> freeBytes(const QString &path);

// Whether the error number of a failed write means there was no room for it
// (the disk full, or the person's share of it used up).
bool meansFull(int errorCode);

// "the disk is full (2 MB free)", measured under `path`; "the disk is full"
// when the room left cannot be told.
QString fullText(const QString &path);

// A system message as it reads inside a sentence: "No space left on device"
// becomes "no space left on device".
QString inSentence(const QString &message);

} // namespace quimo::DiskSpace
