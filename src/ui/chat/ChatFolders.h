#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace quimo::chatui {

// A file or folder chosen for a clean-up, with its counts once known.
struct FolderSorterItem {
    QString id;   // equal to the path when made from a path
    QString path; // standardised, links not resolved
    bool isDirectory = false;
    std::optional<int> subfolderCount;
    std::optional<int> fileCount;

    // An item for a path: standardised ("." and ".." folded, no trailing
    // slash), a folder only when the path itself is one (a link is not).
    static FolderSorterItem fromPath(const QString &path);
    bool operator==(const FolderSorterItem &) const = default;
};

// The hand-made rules of a clean-up. Carried for the sorter, not read here.
struct FolderSorterManualRules {
    QString operation = QStringLiteral("sort_only");
    QString sortingDestination = QStringLiteral("mix");
    QString folderStrategy = QStringLiteral("by_project");
    QString renamingStrategy = QStringLiteral("clean_messy");
    QString aggressiveness = QStringLiteral("balanced");
    QString customInstructions;
    bool neverDelete = true;
    bool neverOverwrite = true;
    bool avoidSystemFiles = true;
    bool keepProjectFoldersTogether = true;
    bool askBeforeOldArchives = true;
    QString extraUserMusts;
    QString duplicateHandling = QStringLiteral("suggest_copy_to_keep");
    QString unknownHandling = QStringLiteral("review_folder");
    QString reviewBehavior = QStringLiteral("show_every_move");
    bool operator==(const FolderSorterManualRules &) const = default;
};

// What the main window leaves for the chat screen when it asks for a
// clean-up of chosen folders. The chat screen only reads the items and the
// instructions; it never writes the draft.
struct FolderSorterDraft {
    QList<FolderSorterItem> selectedItems;
    QString cleanupInstructions;
    QStringList selectedRuleHints;
    FolderSorterManualRules manualRules;
    std::optional<QString> runId;
    bool isBuildingRules = false;
    bool isQuoting = false;
    std::optional<QString> lastError;
    bool operator==(const FolderSorterDraft &) const = default;

    // The hand-off values: "folderPaths" (the item paths in order) and "prose".
    QVariantMap handoff() const;
};

// What the chat screen's surface shows: the empty chat, a step of the
// folder sorter or a step of the project builder. The main window holds it
// (a chat screen is made afresh on every tab switch) and binds it into each
// chat screen by its raw name.
enum class ChatSurfaceMode {
    emptyChat,
    folderSorterStep1,
    folderSorterStep2,
    folderSorterTuneRules,
    folderSorterReview,
    folderSorterProgress,
    folderSorterApply,
    projectBuilderStep1,
    projectBuilderStep2,
    projectBuilderStep3,
    projectBuilderStep4,
};

QString rawValue(ChatSurfaceMode mode);
// Nothing for a name that is no mode.
std::optional<ChatSurfaceMode> chatSurfaceModeFromRaw(const QString &raw);
bool isFolderSorterMode(ChatSurfaceMode mode);

namespace ChatFolders {

// More entries than this and a walk gives up: the files count is then the
// largest int.
inline constexpr int kCountCap = 100000;

struct Counts {
    int subs = 0;
    int files = 0;
    bool operator==(const Counts &) const = default;
};

// Folders and files below `path`, hidden entries skipped. The walk starts
// from what the gate holds of the folder inside `roots` (a folder on the way
// swapped for a link after it looked leads nowhere; a path that runs through
// a link above its last component is not the folder written and gives
// zero), goes through held descriptors and never follows a link (a link
// counts as a file); a folder reached again (same device and inode) is not
// entered twice. With `cap` entries counted, one more gives up. A folder the
// gate refuses or that cannot be opened where it found it gives zero; an
// entry that cannot be read counts as a file. Blocking: call it off the GUI
// thread.
Counts recursiveCounts(const QString &path, const QStringList &roots, int cap = kCountCap);

// The folders a clean-up hand-off keeps: "folderPaths" must be a list of
// texts (anything else gives none); each is kept when `admitted` says so;
// exact repeats collapse; the result is in ascending order.
QStringList keptFolders(const QVariant &folderPaths, const std::function<bool(const QString &)> &admitted);

// Entries directly inside the folders (as the disk knows them, "~" already
// expanded), names beginning with "." skipped; a folder that cannot be listed adds nothing.
int visibleEntryCount(const QStringList &folders);
// The same over the approved folders stored in the user defaults.
int inboxCountFromDefaults();

} // namespace ChatFolders
} // namespace quimo::chatui
