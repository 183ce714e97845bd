/*
 * Holds the settings in memory as a map of normalized variants and mirrors them to one JSON file.
 * A write passes through normalize, enters the map under m_mutex, and is saved as a whole document
 * by persistLocked, whose outcome savedLocked records; loading goes the other way through
 * nestsWithin and fromJson. Typed getters convert a copy they take from value(). Methods ending in
 * Locked need m_mutex held by the caller, and signals are emitted after it is released. A file
 * that can be neither read nor set aside turns saving off, while the values in memory keep
 * working.
 */
#include "UserDefaults.h"

#include "AppPaths.h"
#include "DiskSpace.h"
#include "FileOps.h"
#include "Json.h"
#include "Log.h"
#include "WholeFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <vector>

namespace quimo {
namespace {

const QString kComponent = QStringLiteral("UserDefaults");
// Each tag is the sole key of a one-member object: the date tag holds ISO text in UTC, the data
// tag holds base64.
const char *kDateTag = "$date";
const char *kDataTag = "$data";

std::unique_ptr<UserDefaults> &standardSlot()
{
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}
// Guards only the slot of the standard instance; the values inside an instance have their own
// m_mutex.
std::mutex standardMutex;

// The deepest nesting of arrays and objects the file may hold, the document
// object and the tag objects of dates and data included. Far beyond any real
// setting, and low enough that reading and writing may recurse.
constexpr int kMaxDocumentDepth = 64;

// Dictionary keys of our own that begin with "$" are written with one more "$"
// in front, so that no dictionary can pass for a tagged value; a key read with a
// single "$" (written by hand or by an older version) stays as it is.
std::string encodeKey(const QString &key)
{
    // "$date" is written as "$$date" and "$$x" as "$$$x"; decodeKey takes one "$" off, so both
    // come back unchanged.
    return (key.startsWith(QLatin1Char('$')) ? QStringLiteral("$") + key : key).toStdString();
}

QString decodeKey(const std::string &key)
{
    const QString text = QString::fromStdString(key);
    return text.startsWith(QLatin1String("$$")) ? text.mid(1) : text;
}

QString dateText(const QDateTime &date)
{
    // The instant survives to the millisecond, the original time zone does not.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime dateFromText(const QString &text)
{
    // An offset in the text is applied before the change to UTC; text without one counts as local
    // time.
    const QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
    return d.isValid() ? d.toUTC() : QDateTime();
}

// Returns false when the value holds a type the document cannot keep, a value
// that would not read back the same, or nesting deeper than `depthLeft` levels
// of arrays, dictionaries and tagged values.
bool normalize(const QVariant &in, QVariant &out, int depthLeft)
{
    // Whatever is accepted leaves as one of the types toJson and the getters switch on: a short,
    // an int and a qint64 of 5 are all stored as qint64 5.
    switch (in.metaType().id()) {
    case QMetaType::Bool:
        out = in.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out = in.toLongLong();
        return true;
    case QMetaType::ULongLong:
        // Larger values have no qint64 form, and fromJson would bring them back as a double.
        if (in.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out = in.toLongLong();
        return true;
    case QMetaType::Float:
    case QMetaType::Double:
        // JSON has no NaN or infinities: they would come back as null.
        if (!std::isfinite(in.toDouble()))
            return false;
        out = in.toDouble();
        return true;
    case QMetaType::QString:
        out = in;
        return true;
    case QMetaType::QByteArray:
        // Data is written inside a tag object, which takes one level of nesting although the value
        // itself has none.
        if (depthLeft < 1)
            return false;
        out = in;
        return true;
    case QMetaType::QDateTime: {
        // Only what the ISO 8601 text keeps (years 1 to 9999) is accepted.
        const QDateTime date = in.toDateTime();
        // The comparison is between instants, so a date in another time zone passes when its text
        // parses back to the same moment.
        if (depthLeft < 1 || !date.isValid() || dateFromText(dateText(date)) != date)
            return false;
        out = date.toUTC();
        return true;
    }
    // Kept as a variant list because a loaded array has that form too, and stringListValue accepts
    // no other.
    case QMetaType::QStringList:
        if (depthLeft < 1)
            return false;
        out = QVariant(QVariantList(in.toStringList().cbegin(), in.toStringList().cend()));
        return true;
    case QMetaType::QVariantList: {
        // store() starts with 63 levels, so 63 lists inside one another pass and a 64th is
        // refused.
        if (depthLeft < 1)
            return false;
        QVariantList list;
        for (const QVariant &item : in.toList()) {
            QVariant n;
            // One refused item refuses the whole list, and out stays untouched.
            if (!normalize(item, n, depthLeft - 1))
                return false;
            list.append(n);
        }
        out = list;
        return true;
    }
    case QMetaType::QVariantMap: {
        if (depthLeft < 1)
            return false;
        QVariantMap map;
        const QVariantMap src = in.toMap();
        for (auto it = src.cbegin(); it != src.cend(); ++it) {
            QVariant n;
            if (!normalize(it.value(), n, depthLeft - 1))
                return false;
            map.insert(it.key(), n);
        }
        out = map;
        return true;
    }
    default:
        return false;
    }
}

// Expects normalized input: an int or a QStringList that skipped normalize would fall to the
// default case and be written as null.
json toJson(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
        // A whole double is written with its fraction, 3.0 and not 3, so it loads as a double
        // again.
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().toStdString();
    case QMetaType::QDateTime:
        return json{{kDateTag, dateText(v.toDateTime()).toStdString()}};
    case QMetaType::QByteArray:
        return json{{kDataTag, v.toByteArray().toBase64().toStdString()}};
    case QMetaType::QVariantList: {
        json arr = json::array();
        for (const QVariant &item : v.toList())
            arr.push_back(toJson(item));
        return arr;
    }
    case QMetaType::QVariantMap: {
        json obj = json::object();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj[encodeKey(it.key())] = toJson(it.value());
        return obj;
    }
    // Reached for the invalid QVariant that fromJson makes of a JSON null, so a null in the file
    // is written back as null.
    default:
        return nullptr;
    }
}

// Recurses without a depth check of its own, so load() must run nestsWithin on the document first.
QVariant fromJson(const json &j)
{
    switch (j.type()) {
    case json::value_t::boolean:
        return j.get<bool>();
    case json::value_t::number_integer:
        return qint64(j.get<std::int64_t>());
    // The parser gives non-negative integers this type, so a 5 in the file arrives here and
    // becomes qint64 5. Above the qint64 maximum the value becomes a double and may lose its last
    // digits.
    case json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return double(u);
    }
    case json::value_t::number_float:
        return j.get<double>();
    case json::value_t::string:
        return QString::fromStdString(j.get<std::string>());
    case json::value_t::array: {
        QVariantList list;
        for (const json &item : j)
            list.append(fromJson(item));
        return list;
    }
    case json::value_t::object: {
        // A tagged value decodes to its type only when it is well formed;
        // otherwise it stays a plain dictionary, so nothing is dropped.
        if (j.size() == 1 && j.contains(kDateTag) && j[kDateTag].is_string()) {
            const QDateTime d = dateFromText(QString::fromStdString(j[kDateTag].get<std::string>()));
            if (d.isValid())
                return d;
        }
        if (j.size() == 1 && j.contains(kDataTag) && j[kDataTag].is_string()) {
            // Strict decoding matters: the default mode skips invalid characters and would turn
            // ordinary text into bytes.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(j[kDataTag].get<std::string>()),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
        QVariantMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(decodeKey(it.key()), fromJson(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// Measures nesting with a stack of its own, so that a hostile file cannot
// exhaust the call stack before it is refused.
bool nestsWithin(const json &doc, int maxDepth)
{
    // The document itself counts as depth 1. The pointers stay valid because doc does not change
    // during the walk.
    std::vector<std::pair<const json *, int>> pending{{&doc, 1}};
    while (!pending.empty()) {
        // Bound to a copy, not a reference, since pop_back destroys the element.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Scalars add no depth: a string inside the 64th container passes, while a 65th container
        // fails even when empty.
        if (!node->is_structured())
            continue;
        if (depth > maxDepth)
            return false;
        for (const json &child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return true;
}

// Integer reading of a stored value: true gives 1, 3.9 gives 3 and -3.9 gives -3. Dates, data,
// arrays, dictionaries and missing values give nothing.
std::optional<qint64> asInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 9.2e18 lies just under the qint64 limit of about 9.223e18; casting a double beyond that
        // limit is undefined behaviour.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // Parsed as an integer first because a double is exact only up to 2^53. Text such as "
        // 42.7 " fails here and yields 42 through the double below.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d) && std::abs(d) < 9.2e18)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Why a save failed, for the person: a disk without room says how much is
// left (the message Qt gives is the system's own for the error); any other
// failure in the system's words.
QString saveFailureText(const QString &message, const QString &folder, size_t needed)
{
    const QString noRoom = qt_error_string(ENOSPC);
    const QString noQuota = qt_error_string(EDQUOT);
    const auto free = DiskSpace::freeBytes(folder);
    // The error arrives only as text, so it is recognised by comparing texts. Too little free
    // space for the document also counts as a full disk; when the free space is unknown, the
    // message alone decides.
    if (message == noRoom || message == noQuota || (free && *free < qint64(needed)))
        return DiskSpace::fullText(folder);
    return DiskSpace::inSentence(message);
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
    load();
}

UserDefaults::~UserDefaults()
{
    // Writes only what setValueUnsaved or a failed save left pending; otherwise the file is not
    // touched.
    flush();
}

UserDefaults &UserDefaults::standard()
{
    // Held through construction, so threads that arrive together share one instance and the file
    // is loaded once.
    std::lock_guard lock(standardMutex);
    auto &slot = standardSlot();
    if (!slot)
        slot = std::make_unique<UserDefaults>(AppPaths::configDir() + QStringLiteral("/defaults.json"));
    return *slot;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(standardMutex);
    // The destructor flushes pending values before the next standard() reads the file. References
    // obtained earlier dangle from here on.
    standardSlot().reset();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    // A missing file is an ordinary first start: no values, and saving stays on.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not corrupt: keep our hands off the user's file.
        m_persistDisabled = true;
        m_persistDisabledReason = QStringLiteral("its settings file could not be read (%1), so it is left as it was")
                                      .arg(DiskSpace::inSentence(file.errorString()));
        // Set during loading, so saveProblem() gives the reason before any write is tried. No
        // signal is needed, as nothing can be connected while the constructor runs.
        m_saveProblem = m_persistDisabledReason;
        Log::error(kComponent, QStringLiteral("could not read %1 (%2); settings will not be saved this session")
                                   .arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // The last argument turns exceptions off: malformed text, an empty file included, gives a
    // discarded value that the next test catches.
    json doc = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!doc.is_discarded() && doc.is_object() && nestsWithin(doc, kMaxDocumentDepth)) {
        // Top-level keys skip decodeKey just as persistLocked skips encodeKey, because the
        // document object itself is not read as a tagged value.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            m_values.insert(QString::fromStdString(it.key()), fromJson(it.value()));
        return;
    }

    // Set the unreadable (or too deeply nested) file aside under a dated name and
    // start from defaults.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_filePath + QStringLiteral(".corrupt-") + stamp;
    // The first try uses the bare stamp, later ones add "-1" to "-99", for names already taken
    // within the same second.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString aside = attempt == 0 ? base : base + QStringLiteral("-%1").arg(attempt);
        const auto moved = FileOps::moveNoReplace(m_filePath, aside);
        if (moved) {
            m_setAsidePath = aside;
            Log::error(kComponent, QStringLiteral("settings file did not parse; moved it to %1 and started from defaults").arg(aside));
            return;
        }
        // Only a taken name leads to another try; any other error ends the loop and turns saving
        // off.
        if (moved.error().code != EEXIST)
            break;
    }
    m_persistDisabled = true;
    m_persistDisabledReason = QStringLiteral("its settings file is damaged and could not be set aside, so it is left as it was");
    m_saveProblem = m_persistDisabledReason;
    Log::error(kComponent, QStringLiteral("settings file did not parse and could not be set aside; using defaults without saving"));
}

std::optional<QString> UserDefaults::persistLocked()
{
    // Returning the reason, not success, makes savedLocked keep the values marked as unsaved and
    // lastWriteSucceeded() false.
    if (m_persistDisabled)
        return m_persistDisabledReason;
    json doc = json::object();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        doc[it.key().toStdString()] = toJson(it.value());
    const std::string text = doc.dump(2) + "\n";

    const QString folder = QFileInfo(m_filePath).absolutePath();
    AppPaths::ensureDir(folder, 0700);
    // The new document replaces the old one only once every byte of it is
    // on the disk: a failed save leaves the old file as it was.
    if (const auto written = writeWholeFile(m_filePath, QByteArray::fromStdString(text)); !written) {
        Log::error(kComponent, QStringLiteral("could not save %1 (%2: %3); the file on disk is left as it was")
                                   .arg(m_filePath, written.error().step, written.error().message));
        return saveFailureText(written.error().message, folder, text.size());
    }
    return std::nullopt;
}

// Takes the result of persistLocked under the same lock. A failure with the same text as the last
// returns false, so repeated writes do not signal it again; the first success clears the text and
// returns true.
bool UserDefaults::savedLocked(const std::optional<QString> &problem)
{
    m_lastWriteOk = !problem;
    // What did not reach the disk stays to be saved by the next write, by
    // flush() or by the destructor.
    m_unsaved = problem.has_value();
    const QString now = problem.value_or(QString());
    if (now == m_saveProblem)
        return false;
    m_saveProblem = now;
    return true;
}

QString UserDefaults::saveProblem() const
{
    std::lock_guard lock(m_mutex);
    return m_saveProblem;
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

QVariant UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    // Hands out a copy, so callers can convert it without holding the lock; a missing key gives an
    // invalid QVariant.
    return m_values.value(key);
}

bool UserDefaults::boolValue(const QString &key, bool fallback) const
{
    const QVariant v = value(key);
    // Words are matched first and other text falls through to asInteger: "1" is true, "0" is
    // false, and "on" gives the fallback.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("no"))
            return false;
    }
    // Tested before asInteger, which would cut 0.5 down to 0 and make it false.
    if (v.metaType().id() == QMetaType::Double)
        return v.toDouble() != 0.0;
    if (const auto n = asInteger(v))
        return *n != 0;
    return fallback;
}

std::optional<bool> UserDefaults::spelledBool(const QString &key) const
{
    const QVariant v = value(key);
    // Stricter than boolValue, which reads 2, 1.0 and "yes" as true; here each of them gives
    // nothing.
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::LongLong:
        if (v.toLongLong() == 0 || v.toLongLong() == 1)
            return v.toLongLong() == 1;
        return std::nullopt;
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

qint64 UserDefaults::integerValue(const QString &key, qint64 fallback) const
{
    return asInteger(value(key)).value_or(fallback);
}

double UserDefaults::doubleValue(const QString &key, double fallback) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::LongLong:
        return double(v.toLongLong());
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // The whole trimmed text must be a number: " 2.5 " gives 2.5, "3 px" the fallback.
        return ok ? d : fallback;
    }
    default:
        return fallback;
    }
}

QString UserDefaults::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = value(key);
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Six significant digits are kept, so 0.1234567 reads as "0.123457".
        return QString::number(v.toDouble());
    // Booleans land here too: a stored true gives the fallback, not the text "true".
    default:
        return fallback;
    }
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &item : v.toList()) {
        // One item of another type rejects the whole array. An empty array gives an empty list,
        // which is distinct from nullopt.
        if (item.metaType().id() != QMetaType::QString)
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

QDateTime UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = value(key);
    // Nothing is converted: a date stored as plain text gives an invalid QDateTime, as a missing
    // key does.
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

QByteArray UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    // Empty data and a missing key look the same here; contains() tells them apart.
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    // Removal reports true whether or not the key existed or the save succeeded.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    return store(key, value, true);
}

// Unlike setValue, an invalid QVariant does not remove the key: normalize refuses it and the
// result is false.
bool UserDefaults::setValueUnsaved(const QString &key, const QVariant &value)
{
    return store(key, value, false);
}

// True means the value was accepted and readers see it, even when the save failed;
// lastWriteSucceeded() answers for the disk.
bool UserDefaults::store(const QString &key, const QVariant &value, bool save)
{
    QVariant normalized;
    // A value sits one level below the document object.
    if (!normalize(value, normalized, kMaxDocumentDepth - 1)) {
        Log::error(kComponent, QStringLiteral("refused to store \"%1\": the file cannot keep this %2 value as it is")
                                   .arg(key, QString::fromLatin1(value.typeName())));
        return false;
    }
    bool problemChanged = false;
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, normalized);
        if (save)
            problemChanged = savedLocked(persistLocked()); // the whole document, what was left unsaved with it
        else
            m_unsaved = true;
    }
    // Emitted with the lock released: a directly connected slot that reads a setting locks m_mutex
    // again, and std::mutex is not recursive.
    emit changed(key);
    if (problemChanged)
        emit saveProblemChanged();
    return true;
}

bool UserDefaults::flush()
{
    bool ok = true;
    bool problemChanged = false;
    {
        std::lock_guard lock(m_mutex);
        // With nothing pending no write takes place. A failed save leaves m_unsaved set, so
        // calling flush() again retries it.
        if (!m_unsaved)
            return true;
        problemChanged = savedLocked(persistLocked());
        // Copied under the lock, since another thread may save as soon as it is released.
        ok = m_lastWriteOk;
    }
    if (problemChanged)
        emit saveProblemChanged();
    return ok;
}

void UserDefaults::remove(const QString &key)
{
    bool problemChanged = false;
    {
        std::lock_guard lock(m_mutex);
        // An absent key causes neither a save nor a signal.
        if (!m_values.remove(key))
            return;
        // Saves the whole map, so values left by setValueUnsaved reach the disk with the removal.
        problemChanged = savedLocked(persistLocked());
    }
    emit changed(key);
    if (problemChanged)
        emit saveProblemChanged();
}

bool UserDefaults::lastWriteSucceeded() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteOk;
}

} // namespace quimo
