#pragma once

#include <algorithm>

#include "FileAccessExclusion.h"
#include "VocabularyEntry.h"

#include <QCoro/QCoroTask>
#include <expected>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quimo {

class UserDefaults;

// What the settings object needs of the file-access layer, which sits above it.
// The application installs the implementation; without one, picking folders and
// refreshing file access do nothing.
class SettingsFolderAccess
{
public:
    virtual ~SettingsFolderAccess() = default;
    // Shows the folder chooser; nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
    // The folder a chosen path stands for (links resolved) when it may be
    // approved, else the refusal the person reads.
    virtual std::expected<QString, QString> approvableFolder(const QString &path) = 0;
    // Records the anchors of a newly approved root.
    virtual void recordGrant(const QString &path, UserDefaults &defaults) = 0;
    // The user-defaults key of a folder's bookmark ("bookmark:" + hex SHA-256).
    virtual QString bookmarkKey(const QString &path) = 0;
    // A bookmark of the (already resolved) folder; nullopt when none can be made.
    virtual std::optional<QByteArray> makeBookmark(const QString &resolvedPath) = 0;
    // Rediscovers volumes and exclusions in the background; returns at once.
    virtual void refreshFileAccess() = 0;
};

// The application's settings: every member lives in memory and each assignment
// is written through to the user defaults at once (the last seen version goes
// to the keychain). Observers are told only when a value really changed. Main
// thread only. Other code reads several of these keys straight from the user
// defaults, so the stored forms are a contract.
class SettingsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool macAndDrivesAccess READ macAndDrivesAccess WRITE setMacAndDrivesAccess NOTIFY macAndDrivesAccessChanged)
    Q_PROPERTY(QStringList approvedFolders READ approvedFolders WRITE setApprovedFolders NOTIFY approvedFoldersChanged)
    Q_PROPERTY(QStringList inboxPaths READ inboxPaths WRITE setInboxPaths NOTIFY inboxPathsChanged)
    Q_PROPERTY(int vaultRetentionDays READ vaultRetentionDays WRITE setVaultRetentionDays NOTIFY vaultRetentionDaysChanged)
    Q_PROPERTY(bool fileContentAccessEnabled READ fileContentAccessEnabled WRITE setFileContentAccessEnabled NOTIFY fileContentAccessEnabledChanged)
    Q_PROPERTY(QStringList fileContentDoNotReadPaths READ fileContentDoNotReadPaths WRITE setFileContentDoNotReadPaths NOTIFY fileContentDoNotReadPathsChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString aboutText READ aboutText WRITE setAboutText NOTIFY aboutTextChanged)
    Q_PROPERTY(bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(bool alphaContinuationSeen READ alphaContinuationSeen WRITE setAlphaContinuationSeen NOTIFY alphaContinuationSeenChanged)
    Q_PROPERTY(bool renameOnArrivalEnabled READ renameOnArrivalEnabled WRITE setRenameOnArrivalEnabled NOTIFY renameOnArrivalEnabledChanged)
    Q_PROPERTY(bool hotkeyEnabled READ hotkeyEnabled WRITE setHotkeyEnabled NOTIFY hotkeyEnabledChanged)
    Q_PROPERTY(quint32 hotkeyModifiers READ hotkeyModifiers WRITE setHotkeyModifiers NOTIFY hotkeyModifiersChanged)
    Q_PROPERTY(quint16 hotkeyKeyCode READ hotkeyKeyCode WRITE setHotkeyKeyCode NOTIFY hotkeyKeyCodeChanged)
    Q_PROPERTY(QString lastSeenVersion READ lastSeenVersionText NOTIFY lastSeenVersionChanged)
    Q_PROPERTY(int stashLifeDays READ stashLifeDays WRITE setStashLifeDays NOTIFY stashLifeDaysChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString hotkeyDisplayString READ hotkeyDisplayString NOTIFY hotkeyDisplayStringChanged)
    // Why the last folder chosen in Settings was not approved; empty once a
    // later choice is approved. Not stored.
    Q_PROPERTY(QString folderRefusal READ folderRefusal NOTIFY folderRefusalChanged)

public:
    // Modifier bits of the stored hotkey (the key-event flag values).
    static constexpr quint32 kControlFlag = 0x40000;
    static constexpr quint32 kOptionFlag = 0x80000;
    static constexpr quint32 kShiftFlag = 0x20000;
    static constexpr quint32 kCommandFlag = 0x100000;

    // Loads every member from `defaults` (and the keychain). `folderAccess` may
    // be null.
    explicit SettingsManager(UserDefaults &defaults, SettingsFolderAccess *folderAccess = nullptr,
                             QObject *parent = nullptr);
    // Saves what loading seeded and left unsaved.
    ~SettingsManager() override;

    // Loading seeds the defaults of a first launch (the voice vocabulary) for
    // every reader at once, but leaves their disk write to this call, made
    // after the window's first frame, to the next write of any setting, or to
    // the destructor. A crash before then only seeds them again.
    void saveSeededDefaults();

    bool macAndDrivesAccess() const { return m_macAndDrivesAccess; }
    void setMacAndDrivesAccess(bool value);
    const std::vector<FileAccessExclusion> &accessExclusions() const { return m_accessExclusions; }
    void setAccessExclusions(const std::vector<FileAccessExclusion> &value);
    QStringList approvedFolders() const { return m_approvedFolders; }
    void setApprovedFolders(const QStringList &value);
    QStringList inboxPaths() const { return m_inboxPaths; }
    void setInboxPaths(const QStringList &value);
    // The folder lists as the disk knows them: each entry with its "~"
    // expanded. The lists above keep the user's spelling, for showing and
    // saving; what opens, lists or compares a folder takes these.
    QStringList approvedFolderPaths() const { return onDisk(m_approvedFolders); }
    QStringList inboxFolderPaths() const { return onDisk(m_inboxPaths); }
    int vaultRetentionDays() const { return m_vaultRetentionDays; }
    void setVaultRetentionDays(int value);
    bool fileContentAccessEnabled() const { return m_fileContentAccessEnabled; }
    void setFileContentAccessEnabled(bool value);
    QStringList fileContentDoNotReadPaths() const { return m_fileContentDoNotReadPaths; }
    void setFileContentDoNotReadPaths(const QStringList &value);
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    QString aboutText() const { return m_aboutText; }
    void setAboutText(const QString &value);
    bool onboardingComplete() const { return m_onboardingComplete; }
    void setOnboardingComplete(bool value);
    bool alphaContinuationSeen() const { return m_alphaContinuationSeen; }
    void setAlphaContinuationSeen(bool value);
    bool renameOnArrivalEnabled() const { return m_renameOnArrivalEnabled; }
    void setRenameOnArrivalEnabled(bool value);
    bool hotkeyEnabled() const { return m_hotkeyEnabled; }
    void setHotkeyEnabled(bool value);
    quint32 hotkeyModifiers() const { return m_hotkeyModifiers; }
    void setHotkeyModifiers(quint32 value);
    quint16 hotkeyKeyCode() const { return m_hotkeyKeyCode; }
    void setHotkeyKeyCode(quint16 value);
    // Read from the keychain on first use, not at construction: the start-up
    // asks for it only after the first frame.
    std::optional<QString> lastSeenVersion() const
    {
        loadLastSeenVersion();
        return m_lastSeenVersion;
    }
    void setLastSeenVersion(const std::optional<QString> &value);
    const std::vector<VocabularyEntry> &voiceVocabulary() const { return m_voiceVocabulary; }
    void setVoiceVocabulary(const std::vector<VocabularyEntry> &value);
    int stashLifeDays() const { return m_stashLifeDays; }
    void setStashLifeDays(int value);
    QString appVersion() const { return m_appVersion; }

    // ⌃⌥⇧⌘ for the modifier bits set, in that order, then the key's label.
    QString hotkeyDisplayString() const;
    static QString keyCodeToString(quint16 code);

    // Expands a leading "~" and drops trailing slashes ("/" stays "/").
    static QString expandedAndStandardized(const QString &path);

    // A day count kept in the defaults (vault retention, stash life) as it is
    // used: at least one day and at most a hundred years, so that the dates
    // computed from it stay well inside the store's range whatever the file holds.
    static constexpr qint64 kLongestDayCount = 36'500;
    static int clampedDayCount(qint64 days) { return int(std::clamp<qint64>(days, 1, kLongestDayCount)); }

    // The change callbacks the application installs. SettingsManager calls only
    // onContentAccessChanged itself; screens that change the hotkey or assign the
    // inbox list call the other two.
    std::function<void()> onInboxPathsChanged;
    std::function<void()> onHotkeyChanged;
    std::function<void()> onContentAccessChanged;

    QString folderRefusal() const { return m_folderRefusal; }
    // The stored folders and inboxes the start-up dropped as refused, shown
    // as such in Settings for the rest of the run. Not stored.
    QStringList refusedApprovedFolders() const { return m_refusedApprovedFolders; }
    QStringList refusedInboxPaths() const { return m_refusedInboxPaths; }
    // What of the stored approved folders could not be read at the start
    // (StoredPaths::unread), said in Settings for the rest of the run; the
    // file keeps it until the list is set again. Not stored.
    QString approvedFoldersUnread() const { return m_approvedFoldersUnread; }
    // The file the settings are read from and saved to.
    QString filePath() const;
    void setRefusedFolders(const QStringList &approvedFolders, const QStringList &inboxPaths);

    // Folder-list operations.
    QCoro::Task<void> addApprovedFolder();
    // Approves a folder the person named and consented to (it must exist):
    // the same test, anchors, folder reference and list entry as a folder
    // picked in the chooser. Answers the folder (links resolved), or the
    // refusal the person reads.
    std::expected<QString, QString> approveFolder(const QString &path);
    Q_INVOKABLE void removeApprovedFolder(int index);
    // Takes back an approval given a moment ago for a folder that was then
    // removed again (a save that failed after the person allowed it).
    void withdrawApproval(const QString &folder);
    QCoro::Task<void> addInboxPath();
    Q_INVOKABLE void removeInboxPath(int index);
    Q_INVOKABLE void addDoNotReadPath(const QString &path);
    Q_INVOKABLE void removeDoNotReadPath(int index);

    // Keys of the members (the stored forms are shared with other code).
    static inline const QString kMacAndDrivesKey = QStringLiteral("quimo.fileAccess.macAndDrives");
    static inline const QString kApprovedFoldersKey = QStringLiteral("approvedFolders");
    static inline const QString kInboxPathKey = QStringLiteral("inboxPath");
    static inline const QString kVaultRetentionDaysKey = QStringLiteral("vaultRetentionDays");
    static inline const QString kFileContentAccessEnabledKey = QStringLiteral("fileContentAccessEnabled");
    static inline const QString kFileContentDoNotReadPathsKey = QStringLiteral("fileContentDoNotReadPaths");
    static inline const QString kUserNameKey = QStringLiteral("userName");
    static inline const QString kAboutTextKey = QStringLiteral("aboutText");
    static inline const QString kOnboardingCompleteKey = QStringLiteral("onboardingComplete");
    static inline const QString kAlphaContinuationSeenKey = QStringLiteral("alphaContinuationSeen");
    static inline const QString kRenameOnArrivalEnabledKey = QStringLiteral("renameOnArrivalEnabled");
    static inline const QString kHotkeyEnabledKey = QStringLiteral("hotkeyEnabled");
    static inline const QString kHotkeyModifiersKey = QStringLiteral("hotkeyModifiers");
    static inline const QString kHotkeyKeyCodeKey = QStringLiteral("hotkeyKeyCode");
    static inline const QString kStashLifeDaysKey = QStringLiteral("stashLifeDays");
    static inline const QString kLegacyLastSeenVersionKey = QStringLiteral("lastSeenVersion");

    // A stored list of paths, and what of it could not be read.
    struct StoredPaths {
        QStringList paths;
        // What stands where the list or some of its entries belong ("a
        // number", "2 entries that are not texts"); empty when all was read.
        QString unread;
    };
    // The stored list of paths under a key, in whichever form it is kept:
    // JSON data holding an array of texts (what the settings write), a plain
    // array of texts, a text holding such an array (the file edited by hand),
    // or one path. Of a list with entries that are not texts the texts are
    // read. Every reader of the approved folders and of the paths not to read
    // takes them through this.
    static StoredPaths readPaths(const UserDefaults &defaults, const QString &key);
    static QStringList loadInboxPaths(const UserDefaults &defaults);
    // loadInboxPaths as the disk knows them (see inboxFolderPaths).
    static QStringList loadInboxFolders(const UserDefaults &defaults) { return onDisk(loadInboxPaths(defaults)); }
    // A stored folder with its leading "~" expanded: the one expansion of the
    // folders the settings keep, which keep the user's spelling.
    static QString onDisk(const QString &stored);
    static QStringList onDisk(QStringList paths);

signals:
    void macAndDrivesAccessChanged();
    void accessExclusionsChanged();
    void approvedFoldersChanged();
    void inboxPathsChanged();
    void vaultRetentionDaysChanged();
    void fileContentAccessEnabledChanged();
    void fileContentDoNotReadPathsChanged();
    void userNameChanged();
    void aboutTextChanged();
    void onboardingCompleteChanged();
    void alphaContinuationSeenChanged();
    void renameOnArrivalEnabledChanged();
    void hotkeyEnabledChanged();
    void hotkeyModifiersChanged();
    void hotkeyKeyCodeChanged();
    void lastSeenVersionChanged();
    void voiceVocabularyChanged();
    void stashLifeDaysChanged();
    void hotkeyDisplayStringChanged();
    void folderRefusalChanged();
    void refusedFoldersChanged();

private:
    QString lastSeenVersionText() const { return lastSeenVersion().value_or(QString()); }
    void loadLastSeenVersion() const;
    void loadVoiceVocabulary();
    // readPaths with what could not be read named in the log; `unread`, when
    // given, receives it.
    QStringList loadPaths(const QString &key, QString *unread = nullptr) const;
    void saveList(const QStringList &list, const QString &key);
    void contentAccessChanged();
    void mergeApprovedFolder(const QString &newPath);
    // Steps shared by adding an approved folder and an inbox: pick, test,
    // grant, bookmark. Returns the approved folder (links resolved), nullopt
    // when cancelled or refused (the refusal is then shown).
    QCoro::Task<std::optional<QString>> pickAndGrantFolder();
    void removeBookmarkEntry(const QString &storedPath);

    UserDefaults &m_defaults;
    SettingsFolderAccess *m_folderAccess;

    bool m_macAndDrivesAccess = false;
    std::vector<FileAccessExclusion> m_accessExclusions;
    QStringList m_approvedFolders;
    QStringList m_inboxPaths;
    int m_vaultRetentionDays = 7;
    bool m_fileContentAccessEnabled = false;
    QStringList m_fileContentDoNotReadPaths;
    QString m_userName;
    QString m_aboutText;
    bool m_onboardingComplete = false;
    bool m_alphaContinuationSeen = false;
    bool m_renameOnArrivalEnabled = true;
    bool m_hotkeyEnabled = true;
    quint32 m_hotkeyModifiers = kCommandFlag;
    quint16 m_hotkeyKeyCode = 42;
    mutable std::optional<QString> m_lastSeenVersion;
    mutable bool m_lastSeenVersionLoaded = false;
    std::vector<VocabularyEntry> m_voiceVocabulary;
    int m_stashLifeDays = 7;
    QString m_appVersion;
    QString m_folderRefusal;
    QStringList m_refusedApprovedFolders;
    QStringList m_refusedInboxPaths;
    QString m_approvedFoldersUnread;
};

} // namespace quimo
