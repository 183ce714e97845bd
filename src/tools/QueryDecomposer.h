#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

enum class ChatIntent { find, move, list, other };
QString rawValue(ChatIntent intent);
std::optional<ChatIntent> chatIntentFromRaw(const QString &raw);

// Hints read from a chat message with fixed English word tables, without a
// model call: its intent, the months it names, per-month file-name patterns,
// a date map line, and a destination folder the user named.
namespace QueryDecomposer {

struct SubTarget {
    QString label;
    QStringList hintPatterns;
    bool operator==(const SubTarget &) const = default;
};

ChatIntent detectIntent(const QString &text);
QList<int> monthsInQuery(const QString &text);
QList<SubTarget> monthSubTargets(const QList<int> &months, const QString &query);
std::optional<QString> dateMappingLine(const QList<int> &months);
std::optional<QString> detectExplicitDestination(const QString &text);

} // namespace QueryDecomposer
} // namespace quimo
