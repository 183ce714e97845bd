/*
 * Orders version texts and keeps the feed's last accepted answer beside the running version. A
 * check starts in serviceSucceeded(), which throttles, or directly in checkForUpdates(), which
 * stamps the time, awaits the fetch and stores version, notes and address together;
 * isUpdateAvailable() and releaseNotes() then read that state. compareVersions() takes loosely
 * written texts, while isStrictVersion() decides what the feed may put into the state.
 */
#include "UpdateChecker.h"

#include "core/Log.h"

#include <QFile>
#include <QRegularExpression>
#include <QPointer>
#include <QStringDecoder>

namespace quimo {

namespace {

// The defaults also stand in for a component that one of two versions lacks: 0 without a suffix.
struct Component {
    qulonglong number = 0;
    QString suffix;
};

// Nothing when the component does not begin with a digit or its number is
// too long to hold.
std::optional<Component> parseComponent(const QString &text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const qulonglong number = text.left(digits).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    // "0-beta2" gives the number 0 and the suffix "-beta2".
    return Component{number, text.mid(digits)};
}

std::optional<QList<Component>> parseVersion(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QList<Component> components;
    // Empty pieces are kept by the split, so "1..2" and "1." hold a component without digits and
    // the whole text is refused.
    for (const QString &piece : trimmed.split(u'.')) {
        auto component = parseComponent(piece);
        if (!component)
            return std::nullopt;
        components.append(*component);
    }
    return components;
}

std::strong_ordering compareSuffix(const QString &a, const QString &b)
{
    if (a == b)
        return std::strong_ordering::equal;
    // The bare number is the release; anything after it marks a pre-release.
    if (a.isEmpty())
        return std::strong_ordering::greater;
    if (b.isEmpty())
        return std::strong_ordering::less;
    // Character by character, so "-beta10" comes before "-beta2".
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

std::optional<std::strong_ordering> compareVersions(const QString &a, const QString &b)
{
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype count = std::max(left->size(), right->size());
    // "2.0-beta.2" against "2.0": the 2s are equal, then 0 with "-beta" meets a bare 0 and gives
    // less, so the third piece is never reached.
    for (qsizetype i = 0; i < count; ++i) {
        const Component l = i < left->size() ? left->at(i) : Component{};
        const Component r = i < right->size() ? right->at(i) : Component{};
        if (auto order = l.number <=> r.number; order != 0)
            return order;
        if (auto order = compareSuffix(l.suffix, r.suffix); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

bool isStrictVersion(const QString &text)
{
    // \A and \z bind the pattern to the whole text; with "$" in place of \z a trailing line break
    // would still match.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9]{1,9}(\\.[0-9]{1,9}){0,7}(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?\\z"));
    return text.size() <= 64 && pattern.match(text).hasMatch();
}

WhatsNewDecision decideWhatsNew(const std::optional<QString> &lastSeenVersion, const QString &currentVersion)
{
    if (!lastSeenVersion)
        return WhatsNewDecision::storeCurrentVersion;
    return *lastSeenVersion == currentVersion ? WhatsNewDecision::nothing : WhatsNewDecision::showSheet;
}

UpdateChecker::UpdateChecker(QString currentVersion, std::optional<QString> bundledReleaseNotes, Fetch fetch,
                             QObject *parent)
    : QObject(parent), m_current(std::move(currentVersion)), m_bundledNotes(std::move(bundledReleaseNotes)),
      m_fetch(std::move(fetch))
{
}

std::optional<QString> UpdateChecker::readBundledNotes(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The decoder replaces malformed bytes and merely remembers that it did, so its error state is
    // asked after the decoding.
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool UpdateChecker::isUpdateAvailable() const
{
    if (!m_latest || m_latest->isEmpty())
        return false;
    // When either text cannot be parsed there is no order, and no update is reported.
    const auto order = compareVersions(m_current, *m_latest);
    return order && *order < 0;
}

std::optional<QString> UpdateChecker::releaseNotes() const
{
    if (m_latest && *m_latest == m_current && hasText(m_publishedNotes))
        return m_publishedNotes;
    return m_bundledNotes;
}

QCoro::Task<void> UpdateChecker::checkForUpdates()
{
    // A failed check counts for the throttle as much as a good one.
    m_lastCheckedAt = now();
    if (!m_fetch)
        co_return;
    // The wait can outlast this object, so the guard is tested before any member is touched again.
    // A failed fetch leaves the earlier answer in force.
    QPointer<UpdateChecker> self(this);
    const std::optional<PublishedRelease> answer = co_await m_fetch();
    if (!self || !answer || answer->version.isEmpty())
        co_return;
    if (!isStrictVersion(answer->version)) {
        Log::warning(QStringLiteral("Updates"),
                     QStringLiteral("the feed's version \"%1\" is not a version; nothing is offered").arg(answer->version));
        co_return;
    }
    // Compared before the members are overwritten, so a repeated identical answer emits nothing.
    const bool differs = m_latest != answer->version || m_publishedNotes != answer->notes
        || m_downloadUrl != answer->downloadUrl;
    m_latest = answer->version;
    m_publishedNotes = answer->notes;
    m_downloadUrl = answer->downloadUrl;
    if (differs)
        emit changed();
}

void UpdateChecker::serviceSucceeded()
{
    if (m_lastCheckedAt && m_lastCheckedAt->secsTo(now()) < kCheckThrottleSeconds)
        return;
    // The task runs at once up to its first wait and carries on after the returned handle is
    // dropped. The time is stamped before that wait, so a second success meanwhile is already
    // throttled.
    checkForUpdates();
}

} // namespace quimo
