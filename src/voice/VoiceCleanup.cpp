/*
 * Folder names are scanned on a pool thread while the user speaks, and then travel with the
 * transcript in one clean-up request. FolderPreparation stamps its names with the content-access
 * epoch read before the scan, and requestBody() compares that stamp again when the body is built,
 * so names from an earlier epoch are left out at both points. clean() sends the body and sorts the
 * answer into cleaned text, raw transcript or nothing.
 */
#include "VoiceCleanup.h"

#include "files/ContentAccessEpoch.h"
#include "service/ProxyClient.h"
#include "tools/FolderTreeScanner.h"

#include "core/Async.h"
#include "core/Log.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>

namespace quimo::VoiceCleanup {

namespace {

const QString kCleanupLog = QStringLiteral("VoiceCleanup");

} // namespace

// Held by both the preparation and its worker, so the preparation can be destroyed while the scan
// still runs. The lock guards the result and the cancel flag.
struct FolderPreparation::Shared {
    mutable std::mutex lock;
    std::optional<FolderContext> ready;
    bool cancelled = false;
    OneShotSignal done;
};

FolderPreparation::FolderPreparation(std::function<QStringList()> scan)
    : m_shared(std::make_shared<Shared>()), m_epoch(ContentAccessEpoch::current())
{
    if (!scan)
        scan = [] { return FolderTreeScanner::scan(false); };
    QThreadPool::globalInstance()->start([shared = m_shared, epoch = m_epoch, scan = std::move(scan)] {
        const QStringList names = extractFolderNames(scan());
        {
            std::lock_guard lock(shared->lock);
            // The flag and the epoch are checked under the same lock that cancel() takes, so once
            // cancel() has returned nothing more is published. Names published earlier stay
            // readable.
            if (!shared->cancelled && ContentAccessEpoch::current() == epoch)
                shared->ready = FolderContext{epoch, names};
        }
        // Signalled even when nothing was published, otherwise a caller waiting in finished()
        // would hang after a cancel.
        shared->done.resume({});
    });
}

std::optional<FolderContext> FolderPreparation::ready() const
{
    std::lock_guard lock(m_shared->lock);
    return m_shared->ready;
}

FolderContext FolderPreparation::contextOrEmpty() const
{
    if (auto context = ready())
        return *context;
    return FolderContext{m_epoch, {}};
}

void FolderPreparation::cancel()
{
    std::lock_guard lock(m_shared->lock);
    m_shared->cancelled = true;
}

QCoro::Task<void> FolderPreparation::finished() const
{
    // The local copy keeps the signal alive if the preparation is destroyed during the wait.
    auto shared = m_shared;
    co_await shared->done;
}

QStringList extractFolderNames(const QStringList &lines)
{
    QSet<QString> names;
    for (const QString &line : lines) {
        for (const QString &raw : line.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            // White space only, not line breaks.
            qsizetype start = 0, end = raw.size();
            auto isSpace = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
            while (start < end && isSpace(raw.at(start)))
                ++start;
            while (end > start && isSpace(raw.at(end - 1)))
                --end;
            const QString piece = raw.mid(start, end - start);
            // Tested after trimming, so " .git" is dropped too: "~/Work/.cache/Big Plans " gives
            // "Big Plans" and "Work".
            if (piece.isEmpty() || piece == QLatin1String("~") || piece.startsWith(QLatin1Char('.')))
                continue;
            names.insert(piece);
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end()); // code-unit order: upper case before lower case
    return sorted;
}

QByteArray requestBody(const QString &rawTranscript, const QStringList &folderNames, const QStringList &projectNames,
                       const std::vector<VocabularyEntry> &vocabulary, std::optional<quint64> contextEpoch)
{
    // Without an epoch the names are sent as given. When stale, both lists are sent as empty
    // arrays, so the keys are still present.
    const bool stale = contextEpoch && *contextEpoch != ContentAccessEpoch::current();
    auto array = [](const QStringList &list) {
        json out = json::array();
        for (const QString &s : list)
            out.push_back(s.toStdString());
        return out;
    };
    ordered_json body;
    body["rawTranscript"] = rawTranscript.toStdString();
    body["folderNames"] = stale ? json::array() : array(folderNames);
    body["projectNames"] = stale ? json::array() : array(projectNames);
    // Passed through its text form to become an ordered_json value like the rest of the body,
    // which keeps its keys in the order they are set here.
    body["vocabulary"] = ordered_json::parse(VocabularyEntry::promptForm(vocabulary).dump());
    return QByteArray::fromStdString(body.dump());
}

// The parameters are taken by value because the coroutine still needs them after it suspends; the
// raw transcript is the answer on each failure path.
QCoro::Task<std::optional<QString>> clean(QString rawTranscript, QStringList folderNames, QStringList projectNames,
                                          std::vector<VocabularyEntry> vocabulary, std::optional<quint64> contextEpoch,
                                          CancellationToken token)
{
    if (token.isCancelled())
        co_return rawTranscript;
    const QByteArray body = requestBody(rawTranscript, folderNames, projectNames, vocabulary, contextEpoch);
    QElapsedTimer timer;
    timer.start();
    auto roundTrip = [&timer] {
        Log::timingFields(QStringLiteral("phase=voice_cleanup_roundtrip ms=%1").arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 0));
    };
    auto answer = co_await ProxyClient::postWithRetries(ProxyClient::endpoint(QStringLiteral("/v2/voice-cleanup")), body,
                                                        ActionType::voice, token);
    if (!answer) {
        roundTrip();
        Log::info(kCleanupLog, QStringLiteral("degraded — returning raw transcript. Cause: %1").arg(answer.error().description()));
        co_return rawTranscript;
    }
    if (const auto timing = answer->header(QStringLiteral("Server-Timing")))
        Log::timingFields(QStringLiteral("phase=voice_cleanup_server %1").arg(*timing));
    roundTrip();
    // Parsing without exceptions turns malformed JSON into a discarded value, which the object
    // test below rejects.
    const json parsed = json::parse(answer->body.toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("text") || !parsed["text"].is_string())
        co_return rawTranscript;
    const QString text = QString::fromStdString(parsed["text"].get<std::string>()).trimmed();
    if (text.isEmpty())
        co_return rawTranscript;
    // The exact word "IGNORE" is the service's sign for nothing to act on, unless "transcriptOnly"
    // is true: then the speaker's text really is that word and is returned.
    if (text != QLatin1String("IGNORE"))
        co_return text;
    const auto only = parsed.find("transcriptOnly");
    if (only != parsed.end() && only->is_boolean() && only->get<bool>())
        co_return text;
    co_return std::nullopt;
}

} // namespace quimo::VoiceCleanup
