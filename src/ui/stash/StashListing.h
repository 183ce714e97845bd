#pragma once

#include "model/Instant.h"

#include <QString>

#include <optional>
#include <vector>

// The Stash screen's order and texts, over plain values.
namespace quimo::StashListing {

enum class SortKey { recent, expiring, name, size, source };
// An unknown stored text reads as recent (the default key, when nothing is
// stored, is expiring: the caller passes that in).
SortKey sortKeyFromRaw(const QString &raw);
QString rawValue(SortKey key);
QString menuTitle(SortKey key);
QString icon(SortKey key);

struct Item {
    QString filename;
    qint64 fileSize = 0;
    Instant stashedAt;
    Instant expiresAt;
    std::optional<QString> sourceDomain;
};

// Positions into `items`, stably sorted by the key.
std::vector<int> order(const std::vector<Item> &items, SortKey key);

// "0 files", "1 file", "2 files".
QString countLine(int count);

// "just now", "5m ago", "3h ago", "2d ago".
QString stashedAgo(Instant stashedAt, Instant now);
// "expired", "<1h left", "5h left", "2d 4h left", "3d left".
QString expiryLabel(Instant expiresAt, Instant now);
// Red under a day left, amber under three, else empty (the plain colour).
QString expiryColor(Instant expiresAt, Instant now);

// The day count typed into "Add days": an optional "+" or "-" and decimal
// digits, nothing else (no blanks), within 64 bits and at least 1; none
// otherwise.
std::optional<qint64> extendDays(const QString &text);

// The life choices of newly stashed files: 3, 7 or 30 days; any other stored
// value shows as 7.
int lifeChoice(int storedDays);

} // namespace quimo::StashListing
