/*
 * Converts chat messages to and from the JSON object kept in thread files, together with the role
 * and date texts inside it. Writing puts down the fixed keys and then the optionals that are set;
 * reading takes each key separately, so a bad value costs only its own member. The key names and
 * the role and date spellings are shared by both directions and by files already stored, so a
 * change to one side needs the other to follow and old files to stay readable.
 */
#include "TurnValues.h"

#include "core/Log.h"
#include "tools/ToolJson.h"

#include <QTimeZone>

namespace quimo::agent {
namespace {

json textArray(const QStringList &list)
{
    // Starting from an explicit array makes an empty list come out as [], where a
    // default-constructed value would be null.
    json array = json::array();
    for (const QString &s : list)
        array.push_back(toStd(s));
    return array;
}

} // namespace

QString rawValue(ChatRole role)
{
    return role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

std::optional<ChatRole> chatRoleFromRaw(const QString &raw)
{
    if (raw == QLatin1String("user"))
        return ChatRole::user;
    if (raw == QLatin1String("assistant"))
        return ChatRole::assistant;
    return std::nullopt;
}

QString threadDateText(const QDateTime &date)
{
    // The "Z" is a quoted literal, not computed from the date, so the conversion to UTC must come
    // first or a local time would be labelled as UTC.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> threadDateFromText(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss[.fff]Z", read by hand: the general date parser
    // goes through the local time zone for every value, which made reading
    // a long thread's timestamps cost more than reading the thread itself.
    const qsizetype n = text.size();
    // Returns -1 at the first character outside ASCII 0 to 9. It does no bounds check: the length
    // tests below must have passed before it is called.
    auto digits = [&](qsizetype at, int count) -> int {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = text.at(at + i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    // The length is tested first because at() needs a valid index. The form without a fraction has
    // 20 characters, and ".fff" makes it 24; no other length is accepted.
    if (n < 20 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':') || text.at(n - 1) != QLatin1Char('Z'))
        return std::nullopt;
    int msec = 0;
    if (n != 20) {
        // Exactly three digits of fraction, as the files are written.
        if (n != 24 || text.at(19) != QLatin1Char('.') || (msec = digits(20, 3)) < 0)
            return std::nullopt;
    }
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // The sign tests are needed beside isValid: an unreadable year becomes -1, which QDate accepts
    // as a year before the common era. Values out of range, such as month 13 or second 60, fail
    // isValid.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return std::nullopt;
    // Made once: a thread's file holds a stamp for each message.
    static const QTimeZone utc = QTimeZone::utc();
    return QDateTime(date, time, utc);
}

json ChatMessage::toJson() const
{
    json object = {
        {"id", toStd(id.toString(QUuid::WithoutBraces).toUpper())},
        {"role", toStd(rawValue(role))},
        {"content", toStd(content)},
        {"toolCalls", textArray(toolCalls)},
        {"attachedFiles", textArray(attachedFiles)},
        {"timestamp", toStd(threadDateText(timestamp))},
        {"toolCallCount", toolCallCount},
    };
    if (structured)
        object["structured"] = structured->toJson();
    if (turnDuration)
        object["turnDuration"] = *turnDuration;
    if (flowBadges) {
        json badges = json::array();
        for (const FlowBadge &badge : *flowBadges) {
            json b = {{"label", toStd(badge.label)}};
            if (badge.icon)
                b["icon"] = toStd(*badge.icon);
            badges.push_back(std::move(b));
        }
        object["flowBadges"] = std::move(badges);
    }
    if (guideArtifact)
        object["guideArtifact"] = toStd(*guideArtifact);
    return object;
}

std::optional<ChatMessage> ChatMessage::fromJson(const json &value)
{
    if (!value.is_object())
        return std::nullopt;
    ChatMessage m;
    // A missing or unreadable id keeps the random one the new message was made with, so such an
    // entry gets a different id on each load.
    if (const auto id = ToolJson::string(value, "id"); id && !QUuid::fromString(*id).isNull())
        m.id = QUuid::fromString(*id);
    // Any role other than "user", or none, reads as assistant.
    m.role = ToolJson::string(value, "role") == QStringLiteral("user") ? ChatRole::user : ChatRole::assistant;
    m.content = ToolJson::string(value, "content").value_or(QString());
    if (const auto it = value.find("structured"); it != value.end() && !it->is_null()) {
        auto structured = QuimoResponse::fromJson(*it);
        // An undecodable payload is logged and left out, while the message keeps its plain
        // content.
        if (structured)
            m.structured = std::move(*structured);
        else
            Log::info(QStringLiteral("ChatMessage"),
                      QStringLiteral("persisted structured payload DROPPED (undecodable): %1").arg(structured.error().text()));
    }
    m.toolCalls = ToolJson::strings(value, "toolCalls").value_or(QStringList());
    m.attachedFiles = ToolJson::strings(value, "attachedFiles").value_or(QStringList());
    // If either step fails, the timestamp stays at the time of loading, from the member's
    // initializer.
    if (const auto stamp = ToolJson::string(value, "timestamp"))
        if (const auto date = threadDateFromText(*stamp))
            m.timestamp = *date;
    if (const auto it = value.find("turnDuration"); it != value.end() && it->is_number())
        m.turnDuration = it->get<double>();
    // Stricter than the duration above: a duration of 3 is read as 3.0, but a count written as 3.0
    // is not an integer and leaves 0.
    if (const auto it = value.find("toolCallCount"); it != value.end() && it->is_number_integer())
        m.toolCallCount = it->get<qint64>();
    if (const auto it = value.find("flowBadges"); it != value.end() && it->is_array()) {
        QList<FlowBadge> badges;
        // Badges are kept all or none: one entry without a label drops the whole list. A missing
        // icon is allowed, and an empty array gives a list that is present but empty.
        bool readable = true;
        for (const json &b : *it) {
            const auto label = b.is_object() ? ToolJson::string(b, "label") : std::nullopt;
            if (!label) {
                readable = false;
                break;
            }
            badges.push_back({ToolJson::string(b, "icon"), *label});
        }
        if (readable)
            m.flowBadges = badges;
    }
    m.guideArtifact = ToolJson::string(value, "guideArtifact");
    return m;
}

} // namespace quimo::agent
