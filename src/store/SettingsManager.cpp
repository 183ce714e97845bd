/*
 * Keeps the user's settings in members, loaded from UserDefaults in the constructor, and writes
 * them back as they change. The setters share one order: replace the member, emit the signal if
 * the value differs, then store it, whether it differs or not. Those that bear on file access end
 * with contentAccessChanged. The methods that add or remove folders build a whole new list and
 * pass it to the list's setter, so storing and signalling happen in one place. The last seen
 * version goes another way: it lives in the keychain and is read only when first needed.
 */
#include "SettingsManager.h"

#include "InboxList.h"

#include "core/AppPaths.h"
#include "core/KeychainWrapper.h"
#include "core/Log.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <limits>

namespace quimo {
namespace {

const QString kComponent = QStringLiteral("SettingsManager");

// A stored value of another type than the member's counts as absent; a
// Boolean may be spelled as a hand-edited file has it ("true", 1).
bool loadBool(const UserDefaults &d, const QString &key, bool fallback)
{
    return d.spelledBool(key).value_or(fallback);
}

// Only a value held as LongLong passes; a text or a double gives nothing, and the caller's
// fallback applies. A number out of range is dropped, not clamped: with the range 0 to 65535, a
// stored 70000 gives nothing.
std::optional<qint64> loadInteger(const UserDefaults &d, const QString &key, qint64 min, qint64 max)
{
    const QVariant v = d.value(key);
    if (v.metaType().id() != QMetaType::LongLong)
        return std::nullopt;
    const qint64 n = v.toLongLong();
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

QString loadString(const UserDefaults &d, const QString &key)
{
    const QVariant v = d.value(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

// The entries of a list that are not texts, in words; empty for none.
QString othersText(qsizetype others)
{
    if (others == 0)
        return {};
    return others == 1 ? QStringLiteral("an entry that is not a text")
                       : QStringLiteral("%1 entries that are not texts").arg(others);
}

// The texts of a JSON array; nothing for anything else.
std::optional<SettingsManager::StoredPaths> jsonPaths(const QByteArray &bytes)
{
    // The last argument turns exceptions off, so malformed bytes give a discarded value instead of
    // a throw. An empty array is a valid, empty list and differs from nullopt.
    const json array = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (array.is_discarded() || !array.is_array())
        return std::nullopt;
    SettingsManager::StoredPaths read;
    qsizetype others = 0;
    for (const json &item : array) {
        if (item.is_string())
            read.paths.append(fromStd(item.get<std::string>()));
        else
            ++others;
    }
    read.unread = othersText(others);
    return read;
}

// A stored value that holds no list of paths, in words.
QString kindOf(const QVariant &value)
{
    // The words for data and texts fit only once readPaths has failed to read the value as a list,
    // so call this after that attempt, not before.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QStringLiteral("true or false");
    case QMetaType::LongLong:
    case QMetaType::Double:
        return QStringLiteral("a number");
    case QMetaType::QVariantMap:
        return QStringLiteral("a dictionary");
    case QMetaType::QDateTime:
        return QStringLiteral("a date");
    case QMetaType::QByteArray:
        return QStringLiteral("data that is not a list of texts");
    case QMetaType::QString:
        return value.toString().trimmed().isEmpty() ? QStringLiteral("an empty text")
                                                    : QStringLiteral("a text that is not a list of folders");
    default:
        return QStringLiteral("a value of another kind");
    }
}

std::vector<VocabularyEntry> seededVocabulary()
{
    // Forms in which speech recognisers tend to hear the product's name.
    const QStringList variants{QStringLiteral("Kimo"), QStringLiteral("Keemo"), QStringLiteral("Quemo"),
                               QStringLiteral("Kemo"), QStringLiteral("Qimo"),  QStringLiteral("Kee mo")};
    // The id is new on every call, so loadVoiceVocabulary puts the seed into the defaults instead
    // of making another one at each start.
    return {VocabularyEntry{QUuid::createUuid(), QStringLiteral("Quimo"), variants}};
}

} // namespace

SettingsManager::SettingsManager(UserDefaults &defaults, SettingsFolderAccess *folderAccess, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_folderAccess(folderAccess)
{
    // Members are set directly here, not through the setters, so loading emits no change signals
    // and calls none of the hooks.
    m_macAndDrivesAccess = loadBool(defaults, kMacAndDrivesKey, false);
    m_accessExclusions = FileAccessExclusion::load(defaults);
    m_approvedFolders = loadPaths(kApprovedFoldersKey, &m_approvedFoldersUnread);
    m_inboxPaths = loadInboxPaths(defaults);
    // The full qint64 range lets every stored integer through to clampedDayCount. The fallback of
    // 7 is for a missing value or one of another type, not for a number that is too large or too
    // small.
    m_vaultRetentionDays = clampedDayCount(loadInteger(defaults, kVaultRetentionDaysKey, std::numeric_limits<qint64>::min(),
                                                       std::numeric_limits<qint64>::max()).value_or(7));
    m_fileContentAccessEnabled = loadBool(defaults, kFileContentAccessEnabledKey, false);
    m_fileContentDoNotReadPaths = loadPaths(kFileContentDoNotReadPathsKey);
    m_userName = loadString(defaults, kUserNameKey);
    m_aboutText = loadString(defaults, kAboutTextKey);
    m_onboardingComplete = loadBool(defaults, kOnboardingCompleteKey, false);
    m_alphaContinuationSeen = loadBool(defaults, kAlphaContinuationSeenKey, false);
    m_renameOnArrivalEnabled = loadBool(defaults, kRenameOnArrivalEnabledKey, true);
    m_hotkeyEnabled = loadBool(defaults, kHotkeyEnabledKey, true);
    // The upper bound keeps the cast from cutting off bits. With nothing stored, the hotkey is the
    // Command flag with key code 42, which hotkeyDisplayString shows as the Command sign followed
    // by a backslash.
    m_hotkeyModifiers = quint32(loadInteger(defaults, kHotkeyModifiersKey, 0, std::numeric_limits<quint32>::max()).value_or(kCommandFlag));
    // Codes outside 16 bits were never written by us: treat them as absent.
    m_hotkeyKeyCode = quint16(loadInteger(defaults, kHotkeyKeyCodeKey, 0, 65535).value_or(42));
    m_stashLifeDays = clampedDayCount(loadInteger(defaults, kStashLifeDaysKey, std::numeric_limits<qint64>::min(),
                                                  std::numeric_limits<qint64>::max()).value_or(7));
    loadVoiceVocabulary();
    const QString version = QCoreApplication::applicationVersion();
    m_appVersion = version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

SettingsManager::~SettingsManager()
{
    saveSeededDefaults();
}

void SettingsManager::saveSeededDefaults()
{
    // Writes out the seeded vocabulary, which loadVoiceVocabulary puts in with setValueUnsaved.
    m_defaults.flush();
}

void SettingsManager::loadLastSeenVersion() const
{
    if (m_lastSeenVersionLoaded)
        return;
    // Set before the read, so the keychain is asked once per run even when it fails. A failed read
    // is handled like a missing entry: both go on to the older entry in the defaults.
    m_lastSeenVersionLoaded = true;
    if (auto stored = KeychainWrapper::read(KeychainKey::lastSeenVersion); stored && stored->has_value()) {
        m_lastSeenVersion = **stored;
        return;
    }
    const QVariant legacy = m_defaults.value(kLegacyLastSeenVersionKey);
    if (legacy.metaType().id() != QMetaType::QString)
        return;
    m_lastSeenVersion = legacy.toString();
    // The older entry goes only once the keychain holds the value, so a failed
    // save is tried again at the next start instead of losing the version.
    if (KeychainWrapper::save(KeychainKey::lastSeenVersion, legacy.toString())) {
        m_defaults.remove(kLegacyLastSeenVersionKey);
        Log::info(kComponent, QStringLiteral("migrated lastSeenVersion from UserDefaults to Keychain"));
    }
}

void SettingsManager::loadVoiceVocabulary()
{
    const QString key = VocabularyEntry::kDefaultsKey;
    // Only a missing key counts as a first start. A stored list that decodes as empty stays empty,
    // so a removed seed entry does not come back.
    if (!m_defaults.contains(key)) {
        m_voiceVocabulary = seededVocabulary();
        if (const auto bytes = VocabularyEntry::encodeList(m_voiceVocabulary))
            m_defaults.setValueUnsaved(key, *bytes);
        return;
    }
    const QVariant stored = m_defaults.value(key);
    // A value of the wrong type is left where it is, and no seed is put in its place.
    if (stored.metaType().id() != QMetaType::QByteArray) {
        Log::warning(kComponent, QStringLiteral("voiceVocabulary key present but no data found"));
        return;
    }
    const QByteArray bytes = stored.toByteArray();
    if (auto list = VocabularyEntry::decodeList(bytes)) {
        m_voiceVocabulary = std::move(*list);
        return;
    }
    // Colons are taken out of the time, so T10:20:30Z becomes T10-20-30Z in the key.
    QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString aside = QStringLiteral("voiceVocabulary.corrupt-") + stamp;
    // Without a stored copy the original must not be overwritten, since it would be the only one.
    // It stays under its key, no seed is made, and the next start tries again.
    if (!m_defaults.setValue(aside, bytes))
        return;
    Log::warning(kComponent, QStringLiteral("voiceVocabulary decode failed (%1 bytes); preserved at UserDefaults key %2")
                                 .arg(bytes.size())
                                 .arg(aside));
    // The copy is kept once: left in place, the bad value would be copied again
    // at every start and the settings file would grow by its size each time.
    m_voiceVocabulary = seededVocabulary();
    if (const auto seeded = VocabularyEntry::encodeList(m_voiceVocabulary))
        m_defaults.setValue(key, *seeded);
}

// Reads the forms in which a path list may be stored: JSON bytes, as saveList writes them, a
// native list, or a text. The result separates the usable paths from a description of what could
// not be used; an empty description means that nothing was left out.
SettingsManager::StoredPaths SettingsManager::readPaths(const UserDefaults &defaults, const QString &key)
{
    const QVariant stored = defaults.value(key);
    switch (stored.metaType().id()) {
    case QMetaType::UnknownType:
        // A missing key is no error: both fields stay empty, so loadPaths logs nothing.
        return {};
    case QMetaType::QByteArray:
        // Bytes that hold no JSON array leave the switch and are described by kindOf at the end.
        if (auto read = jsonPaths(stored.toByteArray()))
            return *read;
        break;
    case QMetaType::QVariantList: {
        StoredPaths read;
        qsizetype others = 0;
        for (const QVariant &item : stored.toList()) {
            if (item.metaType().id() == QMetaType::QString)
                read.paths.append(item.toString());
            else
                ++others;
        }
        read.unread = othersText(others);
        return read;
    }
    case QMetaType::QString: {
        // A text that starts as a list and is none is no folder either.
        const QString text = stored.toString();
        // A leading "[" decides how a text is read. The text ["~/A"] gives the path ~/A, "[oops"
        // gives no path and a description, and a plain "~/A" is taken as a list of one folder.
        if (text.trimmed().startsWith(QLatin1Char('[')))
            return jsonPaths(text.toUtf8()).value_or(StoredPaths{{}, kindOf(stored)});
        if (!text.trimmed().isEmpty())
            return {{text}, {}};
        break;
    }
    default:
        break;
    }
    return {{}, kindOf(stored)};
}

QStringList SettingsManager::loadPaths(const QString &key, QString *unread) const
{
    StoredPaths read = readPaths(m_defaults, key);
    if (!read.unread.isEmpty()) {
        // With one good path and two numbers in the list, the path is kept and the message speaks
        // of "2 entries that are not texts". With no path left, the message says that none is
        // read.
        const QString what = read.paths.isEmpty()
            ? QStringLiteral("holds %1 where a list of folder paths belongs: none is read from it").arg(read.unread)
            : QStringLiteral("holds %1 among its folder paths: they are left out").arg(read.unread);
        // All three texts go into a single arg call, which replaces the markers in one pass.
        // Chained calls would also replace a "%2" that happened to stand in the file path.
        Log::warning(kComponent, QStringLiteral("\"%1\" in %2 %3, and the file keeps it as it is until the list is changed")
                                     .arg(key, m_defaults.filePath(), what));
    }
    // Moved out last, because the message above still needs the text.
    if (unread)
        *unread = std::move(read.unread);
    return std::move(read.paths);
}

QString SettingsManager::filePath() const
{
    return m_defaults.filePath();
}

QStringList SettingsManager::loadInboxPaths(const UserDefaults &defaults)
{
    // The default stands in only when stored gives no list at all; an empty list it gives is kept.
    return InboxList::stored(defaults).value_or(QStringList{InboxList::kDefault});
}

// Writes the list as JSON bytes, a form readPaths accepts. The whole stored value is replaced, so
// entries that loadPaths left out are gone from the settings after the first change to that list.
void SettingsManager::saveList(const QStringList &list, const QString &key)
{
    json array = json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    m_defaults.setValue(key, QByteArray::fromStdString(array.dump()));
}

void SettingsManager::contentAccessChanged()
{
    if (onContentAccessChanged)
        onContentAccessChanged();
}

// ---- members --------------------------------------------------------------

void SettingsManager::setMacAndDrivesAccess(bool value)
{
    // Compared before the assignment, since afterwards the two are equal. The signal follows the
    // assignment, so a directly connected slot reads the new member, but the stored value is still
    // the old one at that moment.
    const bool changed = value != m_macAndDrivesAccess;
    m_macAndDrivesAccess = value;
    if (changed)
        emit macAndDrivesAccessChanged();
    m_defaults.setValue(kMacAndDrivesKey, value);
    // Comes after both the member and the stored value are set, so the refresh and the hook below
    // find the new value in either place.
    if (m_folderAccess)
        m_folderAccess->refreshFileAccess();
    contentAccessChanged();
}

void SettingsManager::setAccessExclusions(const std::vector<FileAccessExclusion> &value)
{
    const bool changed = value != m_accessExclusions;
    m_accessExclusions = value;
    if (changed)
        emit accessExclusionsChanged();
    // When encoding gives nothing, the stored list stays as it was and only the member carries the
    // new one.
    if (const auto bytes = FileAccessExclusion::encodeList(value))
        m_defaults.setValue(FileAccessExclusion::kDefaultsKey, *bytes);
    contentAccessChanged();
}

void SettingsManager::setApprovedFolders(const QStringList &value)
{
    const bool changed = value != m_approvedFolders;
    m_approvedFolders = value;
    if (changed)
        emit approvedFoldersChanged();
    saveList(value, kApprovedFoldersKey);
    contentAccessChanged();
}

void SettingsManager::setInboxPaths(const QStringList &value)
{
    const bool changed = value != m_inboxPaths;
    m_inboxPaths = value;
    if (changed)
        emit inboxPathsChanged();
    // onInboxPathsChanged is not called here. addInboxPath and removeInboxPath call it after this
    // setter, so a caller who sets the list directly triggers the signal alone.
    saveList(value, kInboxPathKey);
}

void SettingsManager::setVaultRetentionDays(int value)
{
    const bool changed = value != m_vaultRetentionDays;
    m_vaultRetentionDays = value;
    if (changed)
        emit vaultRetentionDaysChanged();
    m_defaults.setValue(kVaultRetentionDaysKey, value);
}

void SettingsManager::setFileContentAccessEnabled(bool value)
{
    const bool changed = value != m_fileContentAccessEnabled;
    m_fileContentAccessEnabled = value;
    if (changed)
        emit fileContentAccessEnabledChanged();
    m_defaults.setValue(kFileContentAccessEnabledKey, value);
    contentAccessChanged();
}

void SettingsManager::setFileContentDoNotReadPaths(const QStringList &value)
{
    const bool changed = value != m_fileContentDoNotReadPaths;
    m_fileContentDoNotReadPaths = value;
    if (changed)
        emit fileContentDoNotReadPathsChanged();
    saveList(value, kFileContentDoNotReadPathsKey);
    contentAccessChanged();
}

// Defines setters for values that are stored as they are and need neither a second signal nor the
// content access hook. A setting that affects file access needs a written-out setter, because this
// one does not call contentAccessChanged.
#define QUIMO_PLAIN_SETTER(Type, name, member, key, signal)                                                            \
    void SettingsManager::name(Type value)                                                                             \
    {                                                                                                                  \
        const bool changed = value != member;                                                                          \
        member = value;                                                                                                \
        if (changed)                                                                                                   \
            emit signal();                                                                                             \
        m_defaults.setValue(key, value);                                                                               \
    }

QUIMO_PLAIN_SETTER(const QString &, setUserName, m_userName, kUserNameKey, userNameChanged)
QUIMO_PLAIN_SETTER(const QString &, setAboutText, m_aboutText, kAboutTextKey, aboutTextChanged)
QUIMO_PLAIN_SETTER(bool, setOnboardingComplete, m_onboardingComplete, kOnboardingCompleteKey, onboardingCompleteChanged)
QUIMO_PLAIN_SETTER(bool, setAlphaContinuationSeen, m_alphaContinuationSeen, kAlphaContinuationSeenKey, alphaContinuationSeenChanged)
QUIMO_PLAIN_SETTER(bool, setRenameOnArrivalEnabled, m_renameOnArrivalEnabled, kRenameOnArrivalEnabledKey, renameOnArrivalEnabledChanged)
QUIMO_PLAIN_SETTER(bool, setHotkeyEnabled, m_hotkeyEnabled, kHotkeyEnabledKey, hotkeyEnabledChanged)
QUIMO_PLAIN_SETTER(int, setStashLifeDays, m_stashLifeDays, kStashLifeDaysKey, stashLifeDaysChanged)

#undef QUIMO_PLAIN_SETTER

void SettingsManager::setHotkeyModifiers(quint32 value)
{
    const bool changed = value != m_hotkeyModifiers;
    m_hotkeyModifiers = value;
    if (changed) {
        // The display text is built from the modifiers and the key code, so a change to either
        // must announce it as well.
        emit hotkeyModifiersChanged();
        emit hotkeyDisplayStringChanged();
    }
    // Widened to qint64, the type loadInteger looks for when the value is read back.
    m_defaults.setValue(kHotkeyModifiersKey, qint64(value));
}

void SettingsManager::setHotkeyKeyCode(quint16 value)
{
    const bool changed = value != m_hotkeyKeyCode;
    m_hotkeyKeyCode = value;
    if (changed) {
        emit hotkeyKeyCodeChanged();
        emit hotkeyDisplayStringChanged();
    }
    m_defaults.setValue(kHotkeyKeyCodeKey, qint64(value));
}

void SettingsManager::setLastSeenVersion(const std::optional<QString> &value)
{
    // Loaded first for two reasons: the comparison needs the stored version, and a first load
    // after this call would replace the value set here.
    loadLastSeenVersion();
    const bool changed = value != m_lastSeenVersion;
    m_lastSeenVersion = value;
    if (changed)
        emit lastSeenVersionChanged();
    // No value means that the entry is removed, not that an empty text is saved. If the write
    // fails, the member keeps the new value for this run and the failure is only logged.
    const auto result = value ? KeychainWrapper::save(KeychainKey::lastSeenVersion, *value)
                              : KeychainWrapper::remove(KeychainKey::lastSeenVersion);
    if (!result)
        Log::error(kComponent, QStringLiteral("lastSeenVersion Keychain write failed: %1").arg(result.error().description()));
}

void SettingsManager::setVoiceVocabulary(const std::vector<VocabularyEntry> &value)
{
    const bool changed = value != m_voiceVocabulary;
    m_voiceVocabulary = value;
    if (changed)
        emit voiceVocabularyChanged();
    if (const auto bytes = VocabularyEntry::encodeList(value))
        m_defaults.setValue(VocabularyEntry::kDefaultsKey, *bytes);
}

// ---- hotkey text ----------------------------------------------------------

QString SettingsManager::hotkeyDisplayString() const
{
    // The signs appear in a fixed order: Control, Option, Shift, Command. Shift and Command with
    // key code 0 give the Shift sign, the Command sign and then "A".
    QString text;
    if (m_hotkeyModifiers & kControlFlag)
        text += QChar(0x2303);
    if (m_hotkeyModifiers & kOptionFlag)
        text += QChar(0x2325);
    if (m_hotkeyModifiers & kShiftFlag)
        text += QChar(0x21E7);
    if (m_hotkeyModifiers & kCommandFlag)
        text += QChar(0x2318);
    return text + keyCodeToString(m_hotkeyKeyCode);
}

QString SettingsManager::keyCodeToString(quint16 code)
{
    // The codes are macOS virtual key codes, which number key positions and not characters, so
    // they follow no alphabetical or numerical order: 22 is "6" and 23 is "5". The labels are
    // those of a US keyboard. A code without an entry, such as 10 or 52, is shown as "?".
    static const QHash<quint16, QString> labels = {
        {0, QStringLiteral("A")},  {1, QStringLiteral("S")},  {2, QStringLiteral("D")},  {3, QStringLiteral("F")},
        {4, QStringLiteral("H")},  {5, QStringLiteral("G")},  {6, QStringLiteral("Z")},  {7, QStringLiteral("X")},
        {8, QStringLiteral("C")},  {9, QStringLiteral("V")},  {11, QStringLiteral("B")}, {12, QStringLiteral("Q")},
        {13, QStringLiteral("W")}, {14, QStringLiteral("E")}, {15, QStringLiteral("R")}, {16, QStringLiteral("Y")},
        {17, QStringLiteral("T")}, {18, QStringLiteral("1")}, {19, QStringLiteral("2")}, {20, QStringLiteral("3")},
        {21, QStringLiteral("4")}, {22, QStringLiteral("6")}, {23, QStringLiteral("5")}, {24, QStringLiteral("=")},
        {25, QStringLiteral("9")}, {26, QStringLiteral("7")}, {27, QStringLiteral("-")}, {28, QStringLiteral("8")},
        {29, QStringLiteral("0")}, {30, QStringLiteral("]")}, {31, QStringLiteral("O")}, {32, QStringLiteral("U")},
        {33, QStringLiteral("[")}, {34, QStringLiteral("I")}, {35, QStringLiteral("P")}, {36, QString(QChar(0x21A9))},
        {37, QStringLiteral("L")}, {38, QStringLiteral("J")}, {39, QStringLiteral("'")}, {40, QStringLiteral("K")},
        {41, QStringLiteral(";")}, {42, QStringLiteral("\\")}, {43, QStringLiteral(",")}, {44, QStringLiteral("/")},
        {45, QStringLiteral("N")}, {46, QStringLiteral("M")}, {47, QStringLiteral(".")}, {48, QString(QChar(0x21E5))},
        {49, QStringLiteral("Space")}, {50, QStringLiteral("`")}, {51, QString(QChar(0x232B))}, {53, QString(QChar(0x238B))},
    };
    return labels.value(code, QStringLiteral("?"));
}

QString SettingsManager::expandedAndStandardized(const QString &path)
{
    QString expanded = onDisk(path);
    // The length test keeps the root folder: "/Work//" becomes "/Work", but "/" stays "/". This
    // loop removes trailing slashes only and does not resolve ".." or links.
    while (expanded.size() >= 2 && expanded.endsWith(QLatin1Char('/')))
        expanded.chop(1);
    return expanded;
}

QString SettingsManager::onDisk(const QString &stored)
{
    return AppPaths::expandTilde(stored);
}

QStringList SettingsManager::onDisk(QStringList paths)
{
    for (QString &p : paths)
        p = onDisk(p);
    return paths;
}

// ---- folder lists ---------------------------------------------------------

QCoro::Task<std::optional<QString>> SettingsManager::pickAndGrantFolder()
{
    // The result is empty in three cases: no folder access, a cancelled dialog and a refused
    // folder. Only the last one leaves a reason in m_folderRefusal.
    if (!m_folderAccess)
        co_return std::nullopt;
    // The coroutine is suspended while the picker is open and uses members afterwards, so this
    // object must still exist when it resumes.
    const std::optional<QString> chosen = co_await m_folderAccess->pickFolder();
    if (!chosen)
        co_return std::nullopt;
    const std::expected<QString, QString> folder = m_folderAccess->approvableFolder(*chosen);
    // An accepted folder gives an empty text, which clears the refusal of an earlier attempt. A
    // cancelled dialog returns before this point and leaves the earlier text standing.
    const QString refusal = folder ? QString() : folder.error();
    if (refusal != m_folderRefusal) {
        m_folderRefusal = refusal;
        emit folderRefusalChanged();
    }
    if (!folder)
        co_return std::nullopt; // nothing is recorded for a refused folder
    // From here on the folder is the one approvableFolder returned, which need not be spelled like
    // the chosen path. The grant is recorded even when no bookmark can be made.
    m_folderAccess->recordGrant(*folder, m_defaults);
    if (const auto bookmark = m_folderAccess->makeBookmark(*folder))
        m_defaults.setValue(m_folderAccess->bookmarkKey(*folder), *bookmark);
    co_return *folder;
}

void SettingsManager::setRefusedFolders(const QStringList &approvedFolders, const QStringList &inboxPaths)
{
    // Both lists are compared together, so a change in either or both gives one signal, and
    // repeating the same lists gives none.
    if (approvedFolders == m_refusedApprovedFolders && inboxPaths == m_refusedInboxPaths)
        return;
    m_refusedApprovedFolders = approvedFolders;
    m_refusedInboxPaths = inboxPaths;
    emit refusedFoldersChanged();
}

std::expected<QString, QString> SettingsManager::approveFolder(const QString &path)
{
    if (!m_folderAccess)
        return std::unexpected(QStringLiteral("Quimo can't approve folders right now."));
    // Takes the same steps as pickAndGrantFolder, but for a given path. A refusal goes back to the
    // caller as the error and does not touch m_folderRefusal.
    const std::expected<QString, QString> folder = m_folderAccess->approvableFolder(path);
    if (!folder)
        return folder;
    m_folderAccess->recordGrant(*folder, m_defaults);
    if (const auto bookmark = m_folderAccess->makeBookmark(*folder))
        m_defaults.setValue(m_folderAccess->bookmarkKey(*folder), *bookmark);
    // The folder is returned as approved even when the merge adds nothing because a listed folder
    // already covers it.
    mergeApprovedFolder(AppPaths::abbreviateWithTilde(*folder));
    return folder;
}

QCoro::Task<void> SettingsManager::addApprovedFolder()
{
    const std::optional<QString> chosen = co_await pickAndGrantFolder();
    if (chosen)
        mergeApprovedFolder(AppPaths::abbreviateWithTilde(*chosen));
}

void SettingsManager::removeBookmarkEntry(const QString &storedPath)
{
    // Bookmarks are stored under a key made from the folder on disk, while list entries may begin
    // with "~", so the entry is expanded before its key is built.
    if (m_folderAccess)
        m_defaults.remove(m_folderAccess->bookmarkKey(onDisk(storedPath)));
}

namespace {

// Whether `path` lies strictly inside `folder` (both standardized). The root
// folder "/" already ends in the separator.
bool isInside(const QString &path, const QString &folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The separator in the prefix keeps neighbours apart: /a/Work2 does not start with /a/Work/.
    // The longer size rules out a path equal to the prefix, so "/" is not inside "/".
    return path.size() > prefix.size() && path.startsWith(prefix);
}

} // namespace

// Adds a folder without leaving nested entries that involve it. With ~/A/x and ~/B in the list,
// adding ~/A gives ~/B and ~/A, whereas adding ~/B/y changes nothing.
void SettingsManager::mergeApprovedFolder(const QString &newPath)
{
    const QString n = expandedAndStandardized(newPath);
    for (const QString &entry : m_approvedFolders) {
        const QString e = expandedAndStandardized(entry);
        if (e == n || isInside(n, e))
            return; // approved already, or inside an approved folder
    }
    // Collected first and removed afterwards, because setApprovedFolders replaces
    // m_approvedFolders, which must not happen while a loop runs over it.
    QStringList inside;
    for (const QString &entry : m_approvedFolders)
        if (isInside(expandedAndStandardized(entry), n))
            inside.append(entry);
    for (const QString &entry : inside) {
        removeBookmarkEntry(entry);
        QStringList remaining = m_approvedFolders;
        remaining.removeAll(entry);
        // Each removal goes through the setter, so it is stored and signalled by itself. Until the
        // last call below, listeners see a list that lacks both the removed folders and the new
        // one.
        setApprovedFolders(remaining);
    }
    setApprovedFolders(m_approvedFolders + QStringList{newPath});
}

void SettingsManager::removeApprovedFolder(int index)
{
    if (m_approvedFolders.size() < 2 || index < 0 || index >= m_approvedFolders.size())
        return; // the last approved folder stays
    // The entry is looked up by index, so its bookmark has to go before the setter changes the
    // list.
    removeBookmarkEntry(m_approvedFolders.at(index));
    QStringList remaining = m_approvedFolders;
    remaining.removeAt(index);
    setApprovedFolders(remaining);
}

void SettingsManager::withdrawApproval(const QString &folder)
{
    // Matches the abbreviated text exactly and takes the first hit. Unlike removeApprovedFolder,
    // this may remove the last approved folder and leave the list empty.
    const qsizetype index = m_approvedFolders.indexOf(AppPaths::abbreviateWithTilde(folder));
    if (index < 0)
        return;
    removeBookmarkEntry(m_approvedFolders.at(index));
    QStringList remaining = m_approvedFolders;
    remaining.removeAt(index);
    setApprovedFolders(remaining);
}

QCoro::Task<void> SettingsManager::addInboxPath()
{
    const std::optional<QString> chosen = co_await pickAndGrantFolder();
    if (!chosen)
        co_return;
    const QString tilde = AppPaths::abbreviateWithTilde(*chosen);
    // Only an identical entry counts as a duplicate, so an inbox inside another inbox is accepted.
    // The grant and bookmark made by pickAndGrantFolder remain in either case.
    if (m_inboxPaths.contains(tilde))
        co_return;
    setInboxPaths(m_inboxPaths + QStringList{tilde});
    // Called after the setter, so the hook finds the new list both in the member and in the
    // settings.
    if (onInboxPathsChanged)
        onInboxPathsChanged();
}

void SettingsManager::removeInboxPath(int index)
{
    if (m_inboxPaths.size() < 2 || index < 0 || index >= m_inboxPaths.size())
        return; // the last inbox stays
    QStringList remaining = m_inboxPaths;
    remaining.removeAt(index);
    setInboxPaths(remaining);
    if (onInboxPathsChanged)
        onInboxPathsChanged();
}

void SettingsManager::addDoNotReadPath(const QString &path)
{
    const QString tilde = AppPaths::abbreviateWithTilde(path);
    // Entries are compared in expanded form, so one spelled with "~" matches the same folder
    // written in full. Nested folders are kept side by side, and no grant or bookmark is made for
    // this list.
    const QString expanded = expandedAndStandardized(tilde);
    for (const QString &entry : m_fileContentDoNotReadPaths)
        if (expandedAndStandardized(entry) == expanded)
            return;
    setFileContentDoNotReadPaths(m_fileContentDoNotReadPaths + QStringList{tilde});
}

void SettingsManager::removeDoNotReadPath(int index)
{
    // There is no minimum length here: unlike the inboxes, this list may become empty.
    if (index < 0 || index >= m_fileContentDoNotReadPaths.size())
        return;
    QStringList remaining = m_fileContentDoNotReadPaths;
    remaining.removeAt(index);
    setFileContentDoNotReadPaths(remaining);
}

} // namespace quimo
