#include "DownloadHistory.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QUrl>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace quimo::DownloadHistory {

namespace {

using Clock = std::chrono::steady_clock;

// Chromium counts microseconds from 1601-01-01, Unix from 1970-01-01.
constexpr qint64 kChromiumEpochOffsetMicros = 11'644'473'600LL * 1'000'000;
// A download's end time and its file's modification time differ by the moments
// the browser takes to rename the finished file; an entry that ended well after
// the file was last written is a later download to the same name.
constexpr qint64 kEndTimeSlackMicros = 120LL * 1'000'000;
// The longest text or blob a connection hands out: addresses are far
// shorter, and a planted value of hundreds of megabytes is refused instead
// of copied into memory.
constexpr int kLengthLimit = 1 << 20;
// The private copies are named with the process that made them, so that a
// start sweeps only what an earlier process left.
const QByteArray kCopyPrefix = "history-";

// Where each browser keeps its profiles, relative to the configuration folder
// (native packages) or to the home folder (snap and flatpak packages).
const char *const kChromiumConfigRoots[] = {
    "chromium", "google-chrome", "google-chrome-beta", "google-chrome-unstable",
    "BraveSoftware/Brave-Browser", "microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev",
    "vivaldi", "vivaldi-snapshot",
};
const char *const kChromiumHomeRoots[] = {
    "snap/chromium/common/chromium",
    ".var/app/org.chromium.Chromium/config/chromium",
    ".var/app/com.google.Chrome/config/google-chrome",
    ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
    ".var/app/com.microsoft.Edge/config/microsoft-edge",
    ".var/app/com.vivaldi.Vivaldi/config/vivaldi",
};
const char *const kFirefoxHomeRoots[] = {
    ".mozilla/firefox",
    "snap/firefox/common/.mozilla/firefox",
    ".var/app/org.mozilla.firefox/.mozilla/firefox",
};

struct Found {
    qint64 unixMicros = 0;
    QStringList addresses;
};

struct FileFacts {
    qint64 size = 0;
    qint64 modifiedMicros = 0; // Unix
};

bool isRegularFile(const QString &path, struct stat *out = nullptr)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (out)
        *out = st;
    return true;
}

QString homeOf(const Options &o)
{
    return o.home.isEmpty() ? QDir::homePath() : o.home;
}

QString configHomeOf(const Options &o)
{
    if (!o.configHome.isEmpty())
        return o.configHome;
    if (o.home.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
            return xdg;
    }
    return homeOf(o) + QStringLiteral("/.config");
}

void addProfiles(const QString &root, const QString &fileName, bool chromium, QStringList &out,
                 std::optional<Clock::time_point> deadline)
{
    const QDir dir(root);
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString &name : names) {
        if (deadline && Clock::now() >= *deadline)
            return;
        if (chromium && name != QLatin1String("Default") && !name.startsWith(QLatin1String("Profile ")))
            continue;
        const QString file = dir.filePath(name) + u'/' + fileName;
        if (isRegularFile(file))
            out << file;
    }
}

bool isChromium(const QString &database)
{
    return database.endsWith(QLatin1String("/History"));
}

// A connection that gives up when the lookup's time is over.
class Database
{
public:
    Database(const QString &path, bool snapshot, Clock::time_point deadline, const Options &options)
        : m_deadline(deadline), m_options(options)
    {
        // Our own snapshot has nobody writing to it: read as it lies, without
        // locks. The user's file is only ever opened read-only.
        QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        uri += snapshot ? "?immutable=1" : "?mode=ro";
        if (sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        sqlite3_busy_timeout(m_db, 0);

        // A lookup scans the table once through a fresh connection: mapping the
        // file spares copying every page into a cache that is dropped after.
        sqlite3_exec(m_db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kLengthLimit);
        // Only real tables are read: a view or a trigger in a history file
        // runs SQL of the file's own choosing.
        sqlite3_set_authorizer(m_db, &Database::tablesOnly, nullptr);
        sqlite3_progress_handler(m_db, 1000, &Database::overdue, this);
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // The browser holds the file locked (or it is mid-write): worth a snapshot.
    bool busy() const { return m_busy; }

    // Runs one statement with text and integer values bound in order and calls
    // `row` for each result row until it returns false.
    template<typename Row>
    bool query(const char *sql, const QList<QVariant> &bindings, Row row)
    {
        if (m_options.onQuery) {
            QStringList shown;
            for (const QVariant &b : bindings)
                shown << b.toString();
            m_options.onQuery(QString::fromUtf8(sql), shown);
        }
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            noteFailure(rc);
            return false;
        }
        for (int i = 0; i < bindings.size(); ++i) {
            const QVariant &b = bindings[i];
            if (b.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(stmt, i + 1, b.toLongLong());
            } else {
                const QByteArray text = b.toString().toUtf8();
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!row(stmt))
                break;
        }
        const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (!ok)
            noteFailure(sqlite3_extended_errcode(m_db));
        sqlite3_finalize(stmt);
        return ok;
    }

private:
    static int tablesOnly(void *, int action, const char *, const char *, const char *, const char *innermost)
    {
        if (innermost)
            return SQLITE_DENY;
        return action == SQLITE_SELECT || action == SQLITE_READ || action == SQLITE_FUNCTION ? SQLITE_OK : SQLITE_DENY;
    }
    static int overdue(void *self)
    {
        return Clock::now() >= static_cast<Database *>(self)->m_deadline ? 1 : 0;
    }
    void noteFailure(int rc)
    {
        const int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN)
            m_busy = true;
    }

    sqlite3 *m_db = nullptr;
    Clock::time_point m_deadline;
    const Options &m_options;
    bool m_busy = false;
};

QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

std::optional<Found> lookUpChromium(Database &db, const QString &path, const FileFacts &facts)
{
    const QList<QVariant> bindings{path, QVariant(facts.size),
                                   QVariant(facts.modifiedMicros + kChromiumEpochOffsetMicros + kEndTimeSlackMicros)};
    // Sizes and end times are checked only where the browser recorded them.
    // Nothing indexes the path: newest rows first, so that the scan for a file
    // that just arrived ends at once.
    static const char *const kEntry =
        "SELECT id, referrer, tab_url, end_time, start_time FROM downloads"
        " WHERE target_path = ?1"
        " AND (total_bytes <= 0 OR total_bytes = ?2 OR received_bytes = ?2)"
        " AND (end_time <= 0 OR end_time <= ?3)"
        " ORDER BY id DESC LIMIT 1";
    qint64 id = -1;
    Found found;
    QString referrer;
    if (!db.query(kEntry, bindings, [&](sqlite3_stmt *s) {
            id = sqlite3_column_int64(s, 0);
            referrer = columnText(s, 1);
            if (referrer.isEmpty())
                referrer = columnText(s, 2);
            const qint64 when = std::max(sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4));
            found.unixMicros = when > 0 ? when - kChromiumEpochOffsetMicros : 0;
            return false;
        }))
        return std::nullopt;
    if (id < 0)
        return std::nullopt;
    // The last address of the redirect chain is where the bytes came from.
    static const char *const kChain =
        "SELECT url FROM downloads_url_chains WHERE id = ?1 ORDER BY chain_index DESC LIMIT 1";
    QString address;
    if (!db.query(kChain, {QVariant(id)}, [&](sqlite3_stmt *s) {
            address = columnText(s, 0);
            return false;
        }))
        return std::nullopt;
    if (!address.isEmpty())
        found.addresses << address;
    if (!referrer.isEmpty() && referrer != address)
        found.addresses << referrer;
    if (found.addresses.isEmpty())
        return std::nullopt;
    return found;
}

// Firefox keeps the destination as a file URL whose escaping differs from
// Qt's in places, so the query matches on the file's name as either writer
// escapes it and each candidate, newest first, is compared as a path.
std::optional<Found> lookUpFirefox(Database &db, const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return std::nullopt;
    const QString qtEscaped = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name, "!$&'()*+,;=:@~"));
    const QString fullyEscaped = u'/' + QString::fromLatin1(QUrl::toPercentEncoding(name));
    static const char *const kEntry =
        "SELECT p.url, a.content, a.dateAdded FROM moz_annos a"
        " JOIN moz_places p ON p.id = a.place_id"
        " WHERE a.anno_attribute_id = (SELECT id FROM moz_anno_attributes WHERE name = 'downloads/destinationFileURI')"
        " AND (substr(a.content, -length(?1)) = ?1 OR substr(a.content, -length(?2)) = ?2)"
        " ORDER BY a.id DESC LIMIT 20";
    std::optional<Found> found;
    if (!db.query(kEntry, {qtEscaped, fullyEscaped}, [&](sqlite3_stmt *s) {
            const QUrl destination = QUrl::fromEncoded(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                                                                  sqlite3_column_bytes(s, 1)));
            if (!destination.isLocalFile() || destination.toLocalFile() != path)
                return true;
            const QString address = columnText(s, 0);
            if (address.isEmpty())
                return true;
            found = Found{sqlite3_column_int64(s, 2), {address}};
            return false;
        }))
        return std::nullopt;
    return found;
}

// A private copy of a database the browser holds locked (or keeps in WAL
// mode, which a read-only opening would extend with files of its own beside
// it), in our own 0700 runtime folder, removed when the lookup ends. The copy
// stops at the lookup's deadline; one left by a crash is swept at the next
// start (sweepLeftoverCopies).
class Snapshot
{
public:
    Snapshot(const QString &database, Clock::time_point deadline, qint64 maxBytes)
        : m_deadline(deadline), m_left(maxBytes)
    {
        const auto runtime = AppPaths::runtimeDir();
        if (!runtime)
            return;
        QByteArray templ = QFile::encodeName(*runtime) + '/' + kCopyPrefix + QByteArray::number(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(templ.data()))
            return;
        m_dir = QFile::decodeName(templ);
        const QString name = database.mid(database.lastIndexOf(u'/') + 1);
        if (!copy(database, name))
            return;
        // Firefox writes ahead: its newest entries may still be in the log.
        copy(database + QStringLiteral("-wal"), name + QStringLiteral("-wal"));
        m_path = m_dir + u'/' + name;
    }
    ~Snapshot()
    {
        if (m_dir.isEmpty())
            return;
        QDir dir(m_dir);
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(entry);
        ::rmdir(QFile::encodeName(m_dir).constData());
    }
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;

    // Empty when the copy could not be made.
    QString path() const { return m_path; }
    bool hasLog() const { return QFile::exists(m_path + QStringLiteral("-wal")); }

private:
    // A regular file only, opened without waiting (a FIFO put in a log's
    // place would hold the lookup for good), copied in pieces until the
    // deadline; a copy that did not finish is removed.
    bool copy(const QString &from, const QString &name)
    {
        const auto in = FileOps::openRegularFile(AT_FDCWD, QFile::encodeName(from));
        if (!in)
            return false;
        const QByteArray target = QFile::encodeName(m_dir + u'/' + name);
        FileOps::Descriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid())
            return false;
        const bool ok = copyBetween(in->get(), out.get());
        if (!ok)
            ::unlink(target.constData());
        return ok;
    }
    // Within the bytes the copy may still take (a file that grew since it
    // was measured stops there).
    bool copyBetween(int in, int out)
    {
        constexpr size_t kPiece = size_t(8) << 20;
        const qint64 allowed = m_left;
        // In the kernel where the file system can (no trip through our
        // memory); by reading and writing where it cannot.
        for (;;) {
            if (Clock::now() >= m_deadline || m_left < 0)
                return false;
            const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
            if (moved == 0)
                return true;
            if (moved < 0)
                break;
            m_left -= moved;
        }
        m_left = allowed;
        if (::lseek(in, 0, SEEK_SET) != 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
            return false;
        char buffer[1 << 16];
        for (;;) {
            if (Clock::now() >= m_deadline || m_left < 0)
                return false;
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got == 0)
                return true;
            if (got > 0)
                m_left -= got;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t wrote = ::write(out, buffer + done, size_t(got - done));
                if (wrote < 0 && errno != EINTR)
                    return false;
                if (wrote > 0)
                    done += wrote;
            }
        }
    }

    Clock::time_point m_deadline;
    qint64 m_left = 0; // bytes the copy may still take
    QString m_dir;
    QString m_path;
};

// The bytes a copy of the database and its log would take.
qint64 copySize(const QString &database)
{
    qint64 total = 0;
    for (const QString &file : {database, database + QStringLiteral("-wal")}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
    }
    return total;
}

// Whether the database may be opened where it lies: a rollback-journal
// file with nothing beside it. SQLite opens a log or journal it finds beside
// a database with a plain open (a FIFO there would hold the lookup), and a
// write-ahead database opened in place, even read-only, gets "-wal" and
// "-shm" files of ours in the browser's profile. Anything else is read from
// a private copy.
bool readableInPlace(const QString &database)
{
    const auto fd = FileOps::openRegularFile(AT_FDCWD, QFile::encodeName(database));
    if (!fd)
        return false;
    unsigned char header[20] = {};
    if (::pread(fd->get(), header, sizeof header, 0) != ssize_t(sizeof header) || header[18] == 2 || header[19] == 2)
        return false;
    struct stat st {};
    for (const char *suffix : {"-wal", "-journal"})
        if (::lstat(QFile::encodeName(database + QLatin1String(suffix)).constData(), &st) == 0 || errno != ENOENT)
            return false;
    return true;
}

std::optional<Found> lookUpIn(const QString &database, const QString &path, const FileFacts &facts,
                              Clock::time_point deadline, const Options &options)
{
    const auto run = [&](Database &db) {
        return isChromium(database) ? lookUpChromium(db, path, facts) : lookUpFirefox(db, path);
    };
    if (readableInPlace(database)) {
        Database db(database, false, deadline, options);
        if (db.isOpen()) {
            auto found = run(db);
            if (found || !db.busy())
                return found;
        }
    }
    if (Clock::now() >= deadline)
        return std::nullopt;
    // The browser keeps its history locked while it runs. A copy goes into
    // memory on most systems: one too large is not made at all.
    if (const qint64 size = copySize(database); size > options.maxCopyBytes) {
        Log::info(QStringLiteral("DownloadHistory"),
                  QStringLiteral("not looked up in %1: it is locked by its browser and a copy would take %2 MB, more than "
                                 "the %3 MB a lookup may copy")
                      .arg(database)
                      .arg(double(size) / 1048576.0, 0, 'f', 1)
                      .arg(double(options.maxCopyBytes) / 1048576.0, 0, 'f', 1));
        return std::nullopt;
    }
    Snapshot snapshot(database, deadline, options.maxCopyBytes);
    if (snapshot.path().isEmpty())
        return std::nullopt;
    if (snapshot.hasLog()) {
        // The log must be replayed, which a lock-free reading would skip; the
        // copy is ours, so an ordinary connection to it is safe.
        sqlite3 *probe = nullptr;
        const QByteArray native = QFile::encodeName(snapshot.path());
        if (sqlite3_open_v2(native.constData(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            sqlite3_exec(probe, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(probe);
    }
    Database db(snapshot.path(), true, deadline, options);
    if (!db.isOpen())
        return std::nullopt;
    return run(db);
}

// Lookups repeat for one arriving file (its evidence, the history hint, the
// record of the move): answers are kept while neither the file nor any history
// database changed.
QMutex cacheLock;
// Keyed by the file (path, size, modification time) and the databases' own
// sizes and modification times.
std::map<QString, QStringList> cache;
constexpr size_t kCacheEntries = 256;

QString signatureOf(const QStringList &databases)
{
    QString signature;
    for (const QString &d : databases) {
        for (const QString &file : {d, d + QStringLiteral("-wal")}) {
            struct stat st {};
            if (::lstat(QFile::encodeName(file).constData(), &st) == 0)
                signature += QStringLiteral("%1:%2:%3.%4;").arg(file).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        }
    }
    return signature;
}

QStringList databasesUntil(const Options &options, std::optional<Clock::time_point> deadline)
{
    QStringList out;
    const QString config = configHomeOf(options);
    const QString home = homeOf(options);
    for (const char *root : kChromiumConfigRoots)
        addProfiles(config + u'/' + QLatin1String(root), QStringLiteral("History"), true, out, deadline);
    for (const char *root : kChromiumHomeRoots)
        addProfiles(home + u'/' + QLatin1String(root), QStringLiteral("History"), true, out, deadline);
    for (const char *root : kFirefoxHomeRoots)
        addProfiles(home + u'/' + QLatin1String(root), QStringLiteral("places.sqlite"), false, out, deadline);
    return out;
}

} // namespace

QStringList databases(const Options &options)
{
    return databasesUntil(options, std::nullopt);
}

int sweepLeftoverCopies()
{
    const auto runtime = AppPaths::runtimeDir();
    if (!runtime)
        return 0;
    auto folder = FileOps::openDirectoryNoLinks(AT_FDCWD, *runtime);
    if (!folder)
        return 0;
    const QByteArray own = kCopyPrefix + QByteArray::number(::getpid()) + '-';
    DIR *listing = ::fdopendir(::dup(folder->get()));
    if (!listing)
        return 0;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(kCopyPrefix) && !name.startsWith(own))
            names << name;
    }
    ::closedir(listing);
    int removed = 0;
    for (const QByteArray &name : names) {
        auto copy = FileOps::openDirectoryNoLinks(folder->get(), QFile::decodeName(name));
        if (!copy)
            continue;
        if (DIR *inside = ::fdopendir(::dup(copy->get()))) {
            QList<QByteArray> files;
            while (const dirent *entry = ::readdir(inside))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    files << QByteArray(entry->d_name);
            ::closedir(inside);
            for (const QByteArray &file : files)
                ::unlinkat(copy->get(), file.constData(), 0);
        }
        if (::unlinkat(folder->get(), name.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

QStringList whereFroms(const QString &path, const Options &options)
{
    struct stat st {};
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !isRegularFile(path, &st))
        return {};
    const FileFacts facts{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000};
    // The budget covers finding the profiles too.
    const Clock::time_point deadline = Clock::now() + options.budget;
    const QStringList all = databasesUntil(options, deadline);
    if (all.isEmpty())
        return {};
    const QString key = QStringLiteral("%1\n%2\n%3\n").arg(path).arg(facts.size).arg(facts.modifiedMicros) + signatureOf(all);
    const bool cacheable = options.remember && !options.onQuery;
    if (cacheable) {
        QMutexLocker locker(&cacheLock);
        if (const auto it = cache.find(key); it != cache.end())
            return it->second;
    }
    std::optional<Found> best;
    for (const QString &database : all) {
        if (Clock::now() >= deadline)
            break;
        auto found = lookUpIn(database, path, facts, deadline, options);
        if (found && (!best || found->unixMicros > best->unixMicros))
            best = std::move(found);
    }
    QStringList result = best ? best->addresses : QStringList();
    if (cacheable && Clock::now() < deadline) {
        QMutexLocker locker(&cacheLock);
        if (cache.size() >= kCacheEntries)
            cache.clear();
        cache.emplace(key, result);
    }
    return result;
}

} // namespace quimo::DownloadHistory
