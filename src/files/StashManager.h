#pragma once

#include "FileAccessError.h"
#include "StashReadiness.h"

#include "store/StashTrashPlan.h"

#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace quimo {

namespace Notifications {
// Posted on the main thread when the entries of the stash folder changed.
inline const QString stashDirectoryChanged = QStringLiteral("app.quimo.stashDirectoryChanged");
} // namespace Notifications

// Why stashing a file did not happen. The file then stays where it was and no
// backup is left behind.
struct StashError {
    enum class Kind {
        unavailable,  // the file could not be sampled
        stillWriting, // it changed since it was found ready
        cancelled,
        file,         // a refusal of the gate (257) or a file-system error, in `file`
        notRecorded,  // its records could not be written (why in `file.message`), so it was not moved
    };
    Kind kind = Kind::file;
    FileAccessError file;

    static StashError from(StashReadiness::Failure failure);
    static StashError from(const FileAccessError &error) { return {Kind::file, error}; }
    QString description() const;
    bool operator==(const StashError &) const = default;
};

// The Stash: a holding folder in the home folder whose items expire.
namespace StashManager {

// The highest number tried for a free name: "report (1).pdf" ... "report (99).pdf".
inline constexpr int kNumberedNames = 99;

// ~/Stash, fixed for the life of the process (taken on first use).
QString stashDirectory();
// Creates the folder and any missing parents, through what the gate holds of
// the nearest existing folder and with no link followed below it (ELOOP when
// one stands on the way); an existing folder is fine.
std::expected<void, FileAccessError> ensureStashDirectory();

struct StashedFile {
    QString destination;
    QString vaultFilename;
    bool isLargeFile = false;
    qint64 fileSize = 0;
    StashFileIdentity identity; // of the file now at `destination`, for its record
    bool operator==(const StashedFile &) const = default;
};

// A stash in two steps, so that the file's records are written before it
// moves: prepareStash opens the file, backs it up and picks its free name;
// finishStash moves it there. Dropped unfinished, it removes its backup and
// the file stays where it was.
class PreparedStash
{
public:
    PreparedStash(PreparedStash &&) noexcept;
    PreparedStash &operator=(PreparedStash &&) noexcept;
    ~PreparedStash();
    // The file as it will be once moved; `identity` is the held file's (a
    // move across file systems arrives as another file: finishStash answers
    // the identity it arrived with).
    const StashedFile &planned() const;

    struct State;

private:
    explicit PreparedStash(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
    friend std::expected<PreparedStash, StashError> prepareStash(const QString &, const std::optional<StashReadiness> &);
    friend std::expected<StashedFile, StashError> finishStash(PreparedStash);
};

// The first step of stashFile, up to the move. Blocking.
std::expected<PreparedStash, StashError> prepareStash(const QString &source, const std::optional<StashReadiness> &readiness = std::nullopt);
// The move of a prepared stash; its failures are stashFile's. Blocking.
std::expected<StashedFile, StashError> finishStash(PreparedStash prepared);

// Moves the regular file into the stash folder under a free name, after a
// vault backup that is removed again when the move does not happen. The file
// is opened once, without following a link; the backup is read from that
// descriptor, and with `readiness` the open file must still match it before
// the backup and just before the move. When what arrived in the stash folder
// is not the file held (another one took its name meanwhile), it is moved
// back and the call fails as stillWriting. Never replaces anything: when every
// numbered name is taken it fails (EEXIST). A source that
// CanonicalPath::fromOutside refuses is unavailable. Creates no record; the
// caller does. Blocking.
std::expected<StashedFile, StashError> stashFile(const QString &source, const std::optional<StashReadiness> &readiness = std::nullopt);

// The name stashing would pick for `filename` in `folder` right now.
QString freeDestination(const QString &folder, const QString &filename);
// The same, looked up in `dir`, the stash folder held open (named `folder`).
QString freeDestination(int dir, const QString &folder, const QString &filename);

// Points the stash folder elsewhere (nothing: back to ~/Stash taken afresh).
void setStashDirectoryForTesting(const std::optional<QString> &path);

} // namespace StashManager
} // namespace quimo
