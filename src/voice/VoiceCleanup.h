#pragma once

#include "store/VocabularyEntry.h"

#include "core/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quimo {

// Preparing spoken text for the service: the clean-up request and the folder
// names it carries. The clean-up never fails on the service's account: every
// failure yields the raw transcript.
namespace VoiceCleanup {

// Folder names gathered under one content-access epoch.
struct FolderContext {
    quint64 epoch = 0;
    QStringList names; // distinct, sorted

    bool operator==(const FolderContext &) const = default;
};

// Gathers folder names in the background from the moment it is made, so that
// they are at hand when the speaker stops. Names gathered while the
// content-access settings changed are never published.
class FolderPreparation
{
public:
    // Starts gathering at once; `scan` (the folder-tree scan in prompt form
    // by default) runs on a worker thread.
    explicit FolderPreparation(std::function<QStringList()> scan = {});

    quint64 epoch() const { return m_epoch; }
    // The gathered names, when ready.
    std::optional<FolderContext> ready() const;
    // The names when ready, otherwise this preparation's epoch and no names.
    FolderContext contextOrEmpty() const;
    // Stops the gathering from publishing.
    void cancel();
    // Resolves once the gathering has ended (published or not); for callers
    // that can wait and for tests.
    QCoro::Task<void> finished() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    quint64 m_epoch = 0;
};

// The sorted distinct folder names of path lines: pieces between "/",
// trimmed, without "~", "." and hidden folders.
QStringList extractFolderNames(const QStringList &lines);

// The request body of a clean-up (names left out when `contextEpoch` is
// older than the current content-access epoch).
QByteArray requestBody(const QString &rawTranscript, const QStringList &folderNames, const QStringList &projectNames,
                       const std::vector<VocabularyEntry> &vocabulary, std::optional<quint64> contextEpoch);

// The cleaned text; the raw transcript when the service cannot help; nothing
// when the service judged that the utterance carries nothing to act on.
QCoro::Task<std::optional<QString>> clean(QString rawTranscript, QStringList folderNames, QStringList projectNames,
                                          std::vector<VocabularyEntry> vocabulary, std::optional<quint64> contextEpoch,
                                          CancellationToken token = {});

} // namespace VoiceCleanup
} // namespace quimo
