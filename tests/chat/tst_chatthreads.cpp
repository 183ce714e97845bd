/*
 * Checks how chat threads are kept on disk: one JSON file for each thread and an index of stubs
 * with a pointer to the current one. Most tests save records through one ChatThreadStore, change
 * or damage the folder by hand, then open a second store or a ChatEngine on it and look at what
 * was listed, rewritten, set aside or left alone. Saving follows a fixed order, gathered in
 * saveCurrent(). The coding tests cover records, the index and ids apart from the store. Each test
 * has its own temporary home and a fixed clock, which makes the names of set-aside files
 * predictable.
 */
#include "chat/ChatEngine.h"
#include "chat/ChatThreadStore.h"
#include "chat/ThreadRecords.h"

#include "support/FifoTrap.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace quimo;
using namespace quimo::chat;

namespace {

// Times are offsets from one fixed instant, 2023-11-14T22:13:20.000Z. recordLayout() compares
// against that text, so changing the base breaks it.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + ms, QTimeZone::utc());
}

// Builds a sound record with a random id. The activity offset decides its place in the recents and
// in the retention. Roles alternate starting with the user, so 3 messages hold 2 of the user's.
// The content has a slash in it for the escaping check.
ThreadRecord record(const QString &title, qint64 activity = 0, int messages = 1)
{
    ThreadRecord r;
    r.id = QUuid::createUuid();
    r.title = title;
    r.createdAt = at(0);
    r.lastActivityAt = at(activity);
    for (int i = 0; i < messages; ++i) {
        agent::ChatMessage m;
        m.role = i % 2 ? agent::ChatRole::assistant : agent::ChatRole::user;
        m.content = QStringLiteral("message %1 in ~/Documents").arg(i);
        m.timestamp = at(i);
        r.messages << m;
    }
    return r;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Where the
// difference matters, a test has to check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // In a helper a failing QVERIFY marks the test as failed but returns only from the helper; the
    // calling test carries on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives the permission bits alone, or -1 when the path cannot be examined, so a missing file can
// never pass for one with the right mode.
int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Saves a record the way the engine saves its current thread.
void saveCurrent(ChatThreadStore &store, const ThreadRecord &r)
{
    // The thread file comes before the index that lists it, so an index on disk does not name a
    // thread that was not yet written. The pointer is set before the pruning because the retention
    // leaves the current thread out of its count; pruning first would treat the thread being saved
    // as one of the others.
    store.writeThreadFile(r);
    store.upsertStub(r);
    store.setCurrentThreadId(r.id);
    store.writeIndex();
    store.pruneBeyondRetention();
}

} // namespace

class ChatThreadsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Only the path is set here. The folder does not exist until a store is opened on it, so tests
    // that plant files beforehand create it themselves.
    QString m_dir;

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_dir = m_home->path() + "/threads";
        // Files set aside carry the clock value in their names when needed, so the tests can
        // expect "-1234.json" and ".corrupt-1234".
        ChatThreadStore::setClockForTesting([] { return qint64(1234); });
    }
    void cleanup()
    {
        // The clock override is static and would otherwise outlive this test.
        ChatThreadStore::setClockForTesting({});
        m_home.reset();
    }

    // The stored layout: keys, optional keys left out, sorted compact text
    // with escaped slashes, upper-case ids, millisecond dates.
    void recordLayout()
    {
        ThreadRecord r = record("Taxes", 5, 2);
        r.seedContext = "summary";
        r.seedState = ThreadSeedState::pending;
        const QByteArray text = ThreadCoding::encode(ThreadCoding::toJson(r));
        // Keys are sorted, and "continuation" would come before "createdAt", so this start also
        // fails if the absent key is written out. The date is at(0) with its three millisecond
        // digits.
        QVERIFY(text.startsWith("{\"createdAt\":\"2023-11-14T22:13:20.000Z\",\"id\":\"" + ThreadCoding::uuidText(r.id).toUtf8() + "\""));
        QVERIFY(text.contains("in ~\\/Documents"));
        QVERIFY(!text.contains("continuation"));
        QVERIFY(!text.contains("flowId"));
        QVERIFY(!text.contains('\n'));
        // The way back: an optional state, the millisecond dates and the messages have to survive
        // encoding and parsing.
        const auto back = ThreadCoding::recordFromJson(*ThreadCoding::parse(text));
        QVERIFY(back);
        QCOMPARE(back->id, r.id);
        QCOMPARE(back->lastActivityAt, r.lastActivityAt);
        QCOMPARE(back->seedState, r.seedState);
        QCOMPARE(back->messages.size(), 2);
        QCOMPARE(back->userMessageCount(), 1);
        ThreadIndex index;
        QCOMPARE(ThreadCoding::encode(ThreadCoding::toJson(index)), QByteArray(R"({"schemaVersion":1,"stubs":[]})"));
    }

    // Each row is a small object whose keys are laid over a sound record, so a refusal can only
    // come from the change. titleState must be present and known. seedState and continuation may
    // be null, but a value that is present must be valid.
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("decodes");
        // The key is set to null rather than removed, and that already counts as having no title
        // state.
        QTest::newRow("titleState missing") << QByteArray(R"({"titleState":null})") << false;
        QTest::newRow("titleState unknown") << QByteArray(R"({"titleState":"fancy"})") << false;
        QTest::newRow("titleState failed") << QByteArray(R"({"titleState":"failed"})") << true;
        QTest::newRow("seedState unknown") << QByteArray(R"({"seedState":"later"})") << false;
        QTest::newRow("seedState null") << QByteArray(R"({"seedState":null})") << true;
        QTest::newRow("continuation null") << QByteArray(R"({"continuation":null})") << true;
        QTest::newRow("continuation lacks a key")
            << QByteArray(R"({"continuation":{"responseId":"r","posture":{"contentAccessEnabled":true,"doNotReadPaths":[]},"responseCreatedAt":"2024-01-01T00:00:00Z"}})") << false;
        QTest::newRow("date without fraction") << QByteArray(R"({"createdAt":"2024-01-01T00:00:00Z"})") << true;
        QTest::newRow("unparseable date") << QByteArray(R"({"createdAt":"yesterday"})") << false;
        QTest::newRow("message not an object") << QByteArray(R"({"messages":["hi"]})") << false;
        // Bad fields inside a message are tolerated, while the row above shows that a message
        // which is not an object fails the whole record.
        QTest::newRow("message with bad fields") << QByteArray(R"({"messages":[{"role":7,"content":[]}]})") << true;
        QTest::newRow("unknown key") << QByteArray(R"({"extra":1})") << true;
        QTest::newRow("id not a UUID") << QByteArray(R"({"id":"not-a-uuid"})") << false;
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, decodes);
        json value = ThreadCoding::toJson(record("x"));
        const json changes = json::parse(change.toStdString());
        // Assigning a key replaces its value or adds it; the rest of the sound record stays as it
        // was.
        for (auto &[key, v] : changes.items())
            value[key] = v;
        QCOMPARE(ThreadCoding::recordFromJson(value).has_value(), decodes);
    }

    // The index is read straight from its bytes; every index file, however
    // hostile, decodes to what its parsed document decodes to: the same
    // index, or the same first failure (bytes that are not JSON fail either way).
    void indexReadStraightDecodesAsItsDocument_data()
    {
        // The rows carry no expected result. The test works it out from the same bytes by way of
        // the parsed document, so a new row needs nothing but its input.
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray stub = R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","title":"T","lastActivityAt":"2024-01-01T00:00:00.000Z","messageCount":3})";
        const QByteArray other = R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3302","title":"U","lastActivityAt":"2024-01-02T00:00:00Z","messageCount":0,"unsupported":true})";
        // The extra text goes between the version and the stubs and therefore has to begin with
        // its own comma.
        auto index = [](const QByteArray &stubs, const QByteArray &more = {}) {
            return QByteArray(R"({"schemaVersion":1)") + more + R"(,"stubs":[)" + stubs + "]}";
        };
        QTest::newRow("sound") << index(stub + ',' + other, R"(,"currentThreadId":"3f2504e0-4f89-41d3-9a0c-0305e82c3302")");
        QTest::newRow("no stubs listed") << index({});
        QTest::newRow("empty file") << QByteArray();
        // The last three bytes close the stub, the array and the document, so the text ends inside
        // the stub.
        QTest::newRow("truncated") << index(stub).chopped(3);
        QTest::newRow("trailing bytes") << index(stub) + "{}";
        // Neither 0xFF nor 0xFE can occur in UTF-8, so the title is broken as text although the
        // JSON around it is sound.
        QTest::newRow("bytes not UTF-8") << index(QByteArray(stub).replace("\"T\"", "\"\xff\xfe\""));
        QTest::newRow("document an array") << "[" + index(stub) + "]";
        QTest::newRow("document a string") << QByteArray(R"("index")");
        QTest::newRow("document null") << QByteArray("null");
        QTest::newRow("version missing") << QByteArray(R"({"stubs":[]})");
        QTest::newRow("version null") << QByteArray(R"({"schemaVersion":null,"stubs":[]})");
        // Written as 1.0 the number is a floating-point value in JSON, which a reader may treat
        // differently from the integer 1.
        QTest::newRow("version fractional") << QByteArray(R"({"schemaVersion":1.0,"stubs":[]})");
        QTest::newRow("version as text") << QByteArray(R"({"schemaVersion":"1","stubs":[]})");
        // This is 2^64 - 1, the largest unsigned 64-bit value. It does not fit a signed one, where
        // a careless conversion would turn it into -1.
        QTest::newRow("version beyond 64 bits signed") << QByteArray(R"({"schemaVersion":18446744073709551615,"stubs":[]})");
        QTest::newRow("version an object") << QByteArray(R"({"schemaVersion":{"a":[1,{"b":2}]},"stubs":[]})");
        // With a repeated key the parsed document has one value left, while a reader going through
        // the bytes meets both. It must not settle on the first if the document ends up with the
        // other.
        QTest::newRow("version given twice") << QByteArray(R"({"schemaVersion":"x","schemaVersion":1,"stubs":[]})");
        QTest::newRow("current null") << index(stub, R"(,"currentThreadId":null)");
        QTest::newRow("current not a UUID") << index(stub, R"(,"currentThreadId":"../../etc")");
        QTest::newRow("current a number") << index(stub, R"(,"currentThreadId":7)");
        QTest::newRow("current braced") << index(stub, R"(,"currentThreadId":"{3F2504E0-4F89-41D3-9A0C-0305E82C3301}")");
        QTest::newRow("stubs missing") << QByteArray(R"({"schemaVersion":1})");
        QTest::newRow("stubs null") << QByteArray(R"({"schemaVersion":1,"stubs":null})");
        QTest::newRow("stubs an object") << QByteArray(R"({"schemaVersion":1,"stubs":{"0":)" + stub + "}}");
        QTest::newRow("stubs a string") << QByteArray(R"({"schemaVersion":1,"stubs":"[]"})");
        // The same for the stubs: a failure, or stubs already collected, from one list must not
        // decide the result when the key comes again. The next two rows put the sound list first.
        QTest::newRow("stubs bad, then sound") << QByteArray(R"({"schemaVersion":1,"stubs":[7],"stubs":[)" + stub + "]}");
        QTest::newRow("stubs sound, then a number") << QByteArray(R"({"schemaVersion":1,"stubs":[)" + stub + R"(],"stubs":5})");
        QTest::newRow("stubs sound, then null") << QByteArray(R"({"schemaVersion":1,"stubs":[)" + stub + R"(],"stubs":null})");
        // The inner keys have the names of top-level ones. A reader that does not keep track of
        // depth would take the 7 or the "no" for the index's own.
        QTest::newRow("stubs inside an unknown key") << QByteArray(R"({"schemaVersion":1,"x":{"stubs":[7],"schemaVersion":"no"},"stubs":[)" + stub + "]}");
        QTest::newRow("stub a number") << index("1");
        QTest::newRow("stub an array") << index("[" + stub + "]");
        QTest::newRow("stub null") << index(stub + ",null");
        // Two faults in a row: the one reported has to be the one the document reading meets
        // first.
        QTest::newRow("second stub bad, third not an object") << index(stub + R"(,{"id":"x"},"y")");
        QTest::newRow("stub without id") << index(R"({"title":"T","lastActivityAt":"2024-01-01T00:00:00Z","messageCount":1})");
        QTest::newRow("stub id not a UUID") << index(QByteArray(stub).replace("3F2504E0-4F89-41D3-9A0C-0305E82C3301", "3F2504E0"));
        QTest::newRow("stub id lower case") << index(QByteArray(stub).replace("3F2504E0", "3f2504e0"));
        QTest::newRow("stub title a number") << index(QByteArray(stub).replace("\"T\"", "5"));
        QTest::newRow("stub title an array") << index(QByteArray(stub).replace("\"T\"", "[\"T\"]"));
        QTest::newRow("stub date unparseable") << index(QByteArray(stub).replace("2024-01-01T00:00:00.000Z", "yesterday"));
        QTest::newRow("stub date an object") << index(QByteArray(stub).replace("\"2024-01-01T00:00:00.000Z\"", "{}"));
        QTest::newRow("stub count fractional") << index(QByteArray(stub).replace("\"messageCount\":3", "\"messageCount\":3.5"));
        QTest::newRow("stub count negative") << index(QByteArray(stub).replace("\"messageCount\":3", "\"messageCount\":-3"));
        QTest::newRow("stub unsupported as text") << index(QByteArray(other).replace("true", "\"true\""));
        QTest::newRow("stub unsupported null") << index(QByteArray(other).replace("true", "null"));
        QTest::newRow("stub key given twice") << index(QByteArray(stub).replace("{\"id\"", "{\"id\":7,\"id\""));
        // The nested id and title belong to the unknown key and must not be taken for the stub's
        // own, which follow after it.
        QTest::newRow("stub with nested unknown keys") << index(QByteArray(stub).replace("{\"id\"", R"({"x":[{"id":1,"title":[]}],"id")"));
        QTest::newRow("escaped title") << index(QByteArray(stub).replace("\"T\"", "\"a\\u00e9\\n\\/\\\"b\""));
        // 400 arrays inside one another, under a key the index does not use: skipping a value must
        // cope with its depth as the parser does.
        QTest::newRow("deeply nested unknown key") << QByteArray(R"({"schemaVersion":1,"deep":)" + QByteArray(400, '[') + QByteArray(400, ']') + R"(,"stubs":[]})");
    }
    void indexReadStraightDecodesAsItsDocument()
    {
        QFETCH(QByteArray, bytes);
        const auto document = ThreadCoding::parse(bytes);
        const auto expected = document ? ThreadCoding::indexFromJson(*document)
                                       : std::expected<ThreadIndex, DecodeError>(std::unexpected(QStringLiteral("index is not JSON")));
        const auto read = ThreadCoding::indexFromBytes(bytes);
        QCOMPARE(read.has_value(), expected.has_value());
        if (!expected) {
            // The messages are compared as well as the outcome, so both readings must name the
            // same failure.
            QCOMPARE(read.error(), expected.error());
            return;
        }
        QCOMPARE(read->schemaVersion, expected->schemaVersion);
        QCOMPARE(read->currentThreadId, expected->currentThreadId);
        QCOMPARE(read->stubs.size(), expected->stubs.size());
        for (size_t i = 0; i < read->stubs.size(); ++i) {
            const ThreadStub &a = read->stubs[i], &b = expected->stubs[i];
            QCOMPARE(a.id, b.id);
            QCOMPARE(a.title, b.title);
            QCOMPARE(a.lastActivityAt, b.lastActivityAt);
            QCOMPARE(a.messageCount, b.messageCount);
            QCOMPARE(a.unsupported, b.unsupported);
        }
    }

    // Ids are read from file names and from the index's own bytes: the same
    // answer from UTF-8 and from a QString, in either case, and nothing else
    // taken for an id.
    void idTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        const QString id = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
        QTest::newRow("lower case") << id << id;
        QTest::newRow("upper case") << id.toUpper() << id;
        QTest::newRow("mixed case") << QStringLiteral("3F2504e0-4f89-11D3-9a0c-0305E82c3301") << id;
        // The nil id is a valid text. The result is an optional, so a refusal can be told from an
        // id that is all zeros.
        QTest::newRow("nil") << QStringLiteral("00000000-0000-0000-0000-000000000000")
                             << QStringLiteral("00000000-0000-0000-0000-000000000000");
        // QUuid's own parser takes the form with braces, so passing the text straight to it would
        // let this row through.
        QTest::newRow("braced") << "{" + id + "}" << QString();
        QTest::newRow("one short") << id.chopped(1) << QString();
        QTest::newRow("one long") << id + "0" << QString();
        // Still 36 characters with four dashes; only their positions give it away.
        QTest::newRow("dash moved") << QStringLiteral("3f2504e04-f89-11d3-9a0c-0305e82c3301") << QString();
        // Each dash is replaced by the letter a, so the length is right and every character is a
        // hexadecimal digit. The four positions have to be checked for dashes.
        QTest::newRow("dashes missing") << QStringLiteral("3f2504e0a4f89a11d3a9a0ca0305e82c3301") << QString();
        QTest::newRow("not hexadecimal") << QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c330g") << QString();
        QTest::newRow("space") << QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c330 ") << QString();
        // An Arabic-Indic three is a digit in Unicode, so a general digit test would accept it. It
        // also takes two bytes in UTF-8, which makes the byte length differ from the character
        // length.
        QTest::newRow("non-ASCII digit") << QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c330\u0663") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void idTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Kept in a variable because the UTF-8 view below only points into the bytes and does not
        // own them.
        const QByteArray utf8 = text.toUtf8();
        for (const auto &read : {ThreadCoding::uuidFromText(text), ThreadCoding::uuidFromText(QUtf8StringView(utf8)),
                                 ThreadCoding::uuidFromText(QLatin1StringView(text.toLatin1()))}) {
            if (expected.isEmpty()) {
                QVERIFY(!read);
            } else {
                QVERIFY(read);
                // toString() writes lower case, so each accepted spelling is compared with the
                // same expected text.
                QCOMPARE(read->toString(QUuid::WithoutBraces), expected);
            }
        }
    }

    // Opening the store is enough: its constructor makes the folder and an empty index, and
    // neither is open to the group or to others.
    void firstStartMakesPrivateFolderAndIndex()
    {
        ChatThreadStore store(m_dir);
        QCOMPARE(mode(m_dir), 0700);
        QCOMPARE(readAll(m_dir + "/index.json"), QByteArray(R"({"schemaVersion":1,"stubs":[]})"));
        QCOMPARE(mode(m_dir + "/index.json"), 0600);
    }

    // Saved threads come back in a new store: records, stubs, the pointer and
    // the recents order.
    void roundTrip()
    {
        const ThreadRecord older = record("Older", 10, 3);
        const ThreadRecord newer = record("Newer", 20, 2);
        const ThreadRecord current = record("Current", 5, 1);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, older);
            saveCurrent(store, newer);
            // Saved last, so the pointer is on it although its activity, 5, is the lowest of the
            // three. That tells the pointer apart from the newest thread.
            saveCurrent(store, current);
        }
        QCOMPARE(mode(m_dir + '/' + ThreadCoding::uuidText(older.id) + ".json"), 0600);
        ChatThreadStore store(m_dir);
        QCOMPARE(store.index().currentThreadId, std::optional(current.id));
        const auto recents = store.recentStubs();
        // The current thread is left out of the recents. The other two come newest first, 20
        // before 10.
        QCOMPARE(recents.size(), size_t(2));
        QCOMPARE(recents[0].title, QString("Newer"));
        QCOMPARE(recents[1].messageCount, qint64(3));
        const auto loaded = store.loadThread(older.id);
        QVERIFY(loaded);
        QCOMPARE(loaded->messages.size(), 3);
        QCOMPARE(loaded->messages[2].content, older.messages[2].content);
        QCOMPARE(store.currentStub()->id, current.id);
    }

    // A start writes the index only when the folder no longer matches it:
    // an index left as it was keeps its file (same inode, no rewrite).
    void startRewritesTheIndexOnlyWhenItChanged_data()
    {
        QTest::addColumn<bool>("removeThread");
        QTest::newRow("folder as the index says") << false;
        QTest::newRow("a thread file gone") << true;
    }
    void startRewritesTheIndexOnlyWhenItChanged()
    {
        QFETCH(bool, removeThread);
        const ThreadRecord kept = record("Kept", 10, 2);
        const ThreadRecord other = record("Other", 20, 1);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, other);
            saveCurrent(store, kept);
        }
        // A save replaces the file by a new one, which shows as a new inode number. Comparing
        // contents would miss a rewrite with the same bytes. A failed stat gives 0.
        const auto inode = [this] {
            struct stat st {};
            return ::stat(QFile::encodeName(m_dir + "/index.json").constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        { ChatThreadStore settled(m_dir); } // the first start after saving may tidy the index once
        const ino_t before = inode();
        if (removeThread)
            QVERIFY(QFile::remove(m_dir + '/' + ThreadCoding::uuidText(other.id) + ".json"));
        // The removed thread leaves a stub without a file. The start must drop that stub and
        // rewrite the index; in the other row it must leave the file alone.
        ChatThreadStore store(m_dir);
        QCOMPARE(inode() != before, removeThread);
        QCOMPARE(store.index().stubs.size(), size_t(removeThread ? 1 : 2));
        // Opened once more to see that the result is what the disk holds and not just the state in
        // memory.
        ChatThreadStore again(m_dir);
        QCOMPARE(again.index().stubs.size(), size_t(removeThread ? 1 : 2));
    }

    // A thread file that does not decode is moved into "quarantine" and kept
    // there, at start and when it is opened; never deleted.
    void damagedThreadSetAsideAndKept_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("found at start") << true;
        QTest::newRow("found when opened") << false;
    }
    void damagedThreadSetAsideAndKept()
    {
        QFETCH(bool, atStart);
        const ThreadRecord r = record("Damaged");
        const QString name = ThreadCoding::uuidText(r.id) + ".json";
        // Held in an optional because the two rows need the store at different moments: before the
        // damage for the opening, after it for the start.
        std::optional<ChatThreadStore> store;
        if (!atStart) {
            store.emplace(m_dir);
            saveCurrent(*store, r);
        } else {
            QDir().mkpath(m_dir);
        }
        // JSON cut off after a key. When the store is already open, its index still lists the
        // thread, so nothing shows until loadThread() reads the file.
        writeBytes(m_dir + '/' + name, "{\"schemaVersion\":1,\"id\":");
        // A file of the same name quarantined earlier is kept too.
        QDir().mkpath(m_dir + "/quarantine");
        writeBytes(m_dir + "/quarantine/" + name, "earlier");
        if (atStart)
            store.emplace(m_dir);
        else
            QVERIFY(!store->loadThread(r.id));
        QVERIFY(!QFile::exists(m_dir + '/' + name));
        QCOMPARE(readAll(m_dir + "/quarantine/" + name), QByteArray("earlier"));
        // The plain name is taken, so the clock value is added to the new one. Renaming straight
        // over it would have lost the earlier file.
        QCOMPARE(readAll(m_dir + "/quarantine/" + ThreadCoding::uuidText(r.id) + "-1234.json"), QByteArray("{\"schemaVersion\":1,\"id\":"));
        QCOMPARE(mode(m_dir + "/quarantine"), 0700);
        if (atStart)
            QVERIFY(store->index().stubs.empty());
    }

    // An unusable index is set aside and the index rebuilt from the thread
    // files; when it cannot be set aside it is kept in place, never written over.
    void damagedIndexRebuilt_data()
    {
        QTest::addColumn<QByteArray>("index");
        // The name for the set-aside index is built from the fixed clock, so a file already called
        // index.json.corrupt-1234 is enough to block the move.
        QTest::addColumn<bool>("setAsideBlocked");
        QTest::newRow("not JSON") << QByteArray("{{{") << false;
        QTest::newRow("newer version") << QByteArray(R"({"schemaVersion":2,"stubs":[]})") << false;
        QTest::newRow("bad stub") << QByteArray(R"({"schemaVersion":1,"stubs":[{"id":"x"}]})") << false;
        QTest::newRow("stubs not an array") << QByteArray(R"({"schemaVersion":1,"stubs":{}})") << false;
        QTest::newRow("document an array") << QByteArray(R"([{"schemaVersion":1,"stubs":[]}])") << false;
        QTest::newRow("truncated") << QByteArray(R"({"schemaVersion":1,"stubs":[)") << false;
        QTest::newRow("set-aside name taken") << QByteArray("{{{") << true;
    }
    void damagedIndexRebuilt()
    {
        QFETCH(QByteArray, index);
        QFETCH(bool, setAsideBlocked);
        const ThreadRecord a = record("A", 1), b = record("B", 2);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, a);
            saveCurrent(store, b);
        }
        writeBytes(m_dir + "/index.json", index);
        if (setAsideBlocked)
            writeBytes(m_dir + "/index.json.corrupt-1234", "older damage");
        test::LogCapture logs;
        ChatThreadStore store(m_dir);
        QCOMPARE(store.index().stubs.size(), size_t(2));
        // Both threads are found again from their files, but which of them was current is not
        // recovered.
        QVERIFY(!store.index().currentThreadId);
        QVERIFY(store.loadThread(a.id));
        if (setAsideBlocked) {
            QCOMPARE(readAll(m_dir + "/index.json"), index);
            QCOMPARE(readAll(m_dir + "/index.json.corrupt-1234"), QByteArray("older damage"));
            // The store goes on working with its index in memory. Even this later save, which
            // calls writeIndex(), must leave the damaged file as it is.
            saveCurrent(store, record("C", 3));
            QCOMPARE(readAll(m_dir + "/index.json"), index);
        } else {
            QCOMPARE(readAll(m_dir + "/index.json.corrupt-1234"), index);
            // The fresh index has to be readable, or the next start would set it aside again.
            QVERIFY(ThreadCoding::indexFromJson(*ThreadCoding::parse(readAll(m_dir + "/index.json"))));
        }
    }

    // A start reads the index, not the threads it lists (one may be hundreds
    // of megabytes); a file the index does not know is read only below the
    // size limit, and a thread is read when it is opened.
    void startReadsTheIndexNotTheThreads()
    {
        const ThreadRecord listed = record("Listed", 1), current = record("Current", 2);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, listed);
            saveCurrent(store, current);
        }
        // Both listed files are made unreadable as threads: reading them
        // at start would set them aside.
        writeBytes(m_dir + '/' + ThreadCoding::uuidText(listed.id) + ".json", "not read at start");
        writeBytes(m_dir + '/' + ThreadCoding::uuidText(current.id) + ".json", "not read at start either");
        ThreadRecord large = record("Large", 3);
        // The message text alone has as many characters as the limit allows, so with the keys
        // around it the file is certainly above it.
        large.messages.first().content = QString(ChatThreadStore::kStartReadLimit, u'x');
        // Written past the store, so the index does not know the thread and the start has to
        // decide by the size of the file.
        writeBytes(m_dir + '/' + ThreadCoding::uuidText(large.id) + ".json", ThreadCoding::encode(ThreadCoding::toJson(large)));

        ChatEngine engine({}, m_dir);
        // Two stubs from the index and one for the large file, which is listed without having been
        // read.
        QCOMPARE(engine.store().index().stubs.size(), size_t(3));
        QVERIFY(QFile::exists(m_dir + '/' + ThreadCoding::uuidText(listed.id) + ".json"));
        QVERIFY(QFile::exists(m_dir + '/' + ThreadCoding::uuidText(current.id) + ".json"));
        QVERIFY(!engine.store().index().currentThreadId);
        // Opening reads the file whatever its size, and the title now comes from the record.
        QVERIFY(engine.resumeThread(large.id));
        QCOMPARE(engine.currentThread()->title, QString("Large"));
        // Opening this one finds the garbage and sets the file aside. That it was still in its
        // place after the start shows that nobody had read it.
        QVERIFY(!engine.resumeThread(listed.id));
        QVERIFY(QFile::exists(m_dir + "/quarantine/" + ThreadCoding::uuidText(listed.id) + ".json"));
    }

    // A save cut short by a crash leaves its temporary file: the next start
    // removes it and nothing else.
    void partialSavesSweptAtStart()
    {
        const ThreadRecord kept = record("Kept", 1);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, kept);
        }
        // The shape of a temporary name: a dot, the name of the target file, 16 hexadecimal digits
        // and .tmp.
        const QString partial = m_dir + "/." + ThreadCoding::uuidText(kept.id) + ".json.0123456789abcdef.tmp";
        writeBytes(partial, "{\"schemaVersion\":1,\"id\":");
        ChatThreadStore store(m_dir);
        QVERIFY(!QFile::exists(partial));
        QVERIFY(store.loadThread(kept.id));
        // The lock file is hidden too, so the sweep must go by the full shape of the name and not
        // just by the leading dot.
        QVERIFY(QFile::exists(m_dir + "/.lock"));
    }

    // A service title is made one clean line of bounded length.
    void serviceTitlesCleaned_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line breaks") << "Taxes\n2024\r\nfiled" << "Taxes 2024 filed";
        // U+202E makes the text after it display from right to left, which can make a file name
        // look like another; it and its closing mark U+202C are dropped.
        QTest::newRow("direction overrides") << QString::fromUtf8("Invoice \u202Efdp.exe\u202C") << "Invoice fdp.exe";
        QTest::newRow("isolates and marks") << QString::fromUtf8("\u2066Bills\u2069 \u200Ehere") << "Bills here";
        // The joiner U+200D is an invisible format character like those above, but dropping it
        // would break one picture into two. Removing the whole character class would be wrong.
        QTest::newRow("emoji joiner kept") << QString::fromUtf8("Family \U0001F468\u200D\U0001F469")
                                           << QString::fromUtf8("Family \U0001F468\u200D\U0001F469");
        QTest::newRow("only controls") << "\n\t\x07" << "";
        // Cut at 60 without an ellipsis, unlike the titles the engine makes itself.
        QTest::newRow("long") << QString(200, 'a') << QString(60, 'a');
    }
    void serviceTitlesCleaned()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(ChatEngine::cleanedServiceTitle(title), shown);
    }

    // One character carrying 200,000 combining marks is one grapheme: the
    // title still stays within its units.
    void serviceTitleOfOneHugeCharacter()
    {
        // 200,001 units that form a single visible character. A limit counted in characters alone
        // would pass the whole string, so there is also a limit of 240 units.
        const QString huge = QStringLiteral("a") + QString(200000, QChar(0x0301));
        const QString cleaned = ChatEngine::cleanedServiceTitle(huge);
        // The cut has to go through the inside of the character; dropping it whole would leave no
        // title.
        QVERIFY(!cleaned.isEmpty());
        QVERIFY(cleaned.size() <= 240);
    }

    // A FIFO in the thread folder, named like a thread or in the index's
    // place, holds neither the start nor the opening of a thread: it is
    // passed over and the real threads are listed.
    void fifoInTheThreadFolder_data()
    {
        QTest::addColumn<bool>("atIndex");
        QTest::newRow("named like a thread") << false;
        QTest::newRow("in the index's place") << true;
    }
    void fifoInTheThreadFolder()
    {
        QFETCH(bool, atIndex);
        const ThreadRecord a = record("A", 1), b = record("B", 2);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, a);
            saveCurrent(store, b);
        }
        const QString fifo = m_dir + '/' + (atIndex ? QStringLiteral("index.json") : ThreadCoding::uuidText(a.id) + ".json");
        QVERIFY(QFile::remove(fifo));
        // Opening a FIFO for reading normally waits until something opens it for writing, and here
        // nothing does.
        QVERIFY(test::makeFifo(fifo));
        std::optional<ChatThreadStore> store;
        std::optional<ThreadRecord> opened;
        // Both the start and the opening run inside the helper, since either could hang. The
        // results are kept outside so they can be checked afterwards.
        QVERIFY(test::finishesWithoutBlocking(
            [&] {
                store.emplace(m_dir);
                opened = store->loadThread(a.id);
            },
            {fifo}));
        QVERIFY(std::any_of(store->index().stubs.begin(), store->index().stubs.end(),
                            [&](const ThreadStub &s) { return s.id == b.id; }));
        // With the FIFO in the index's place, A still has its own file and opens. In the other row
        // the FIFO has replaced that file and there is nothing to load.
        QCOMPARE(opened.has_value(), atIndex);
    }

    // A file listed under a lower-case name is read, written and pruned under
    // that name; no upper-case twin appears.
    void fileNameKeptAsListed()
    {
        QDir().mkpath(m_dir);
        ThreadRecord r = record("lower");
        // uuidText() gives upper case, so a file with this name can only be found again if the
        // store remembers the name it saw.
        const QString lower = r.id.toString(QUuid::WithoutBraces).toLower() + ".json";
        writeBytes(m_dir + '/' + lower, ThreadCoding::encode(ThreadCoding::toJson(r)));
        // There is no index yet, so the stub comes from the file found in the folder.
        ChatThreadStore store(m_dir);
        QCOMPARE(store.index().stubs.size(), size_t(1));
        auto loaded = store.loadThread(r.id);
        QVERIFY(loaded);
        loaded->title = "renamed";
        saveCurrent(store, *loaded);
        // A save under the upper-case name would show here as a third file on a file system that
        // tells the cases apart.
        QStringList files = QDir(m_dir).entryList({"*.json"}, QDir::Files);
        // The id is random and may sort before or after "index.json", so both lists are sorted.
        files.sort();
        QStringList expected{"index.json", lower};
        expected.sort();
        QCOMPARE(files, expected);
        QCOMPARE(store.loadThread(r.id)->title, QString("renamed"));
    }

    // The retention keeps the 30 newest besides the current thread; a damaged
    // file beyond them is set aside, not deleted; newer-build files stay.
    void retention()
    {
        ChatThreadStore store(m_dir);
        std::vector<ThreadRecord> records;
        // Activities run from 100 to 132, so record 0 is the oldest. With 30 kept, records 0, 1
        // and 2 fall outside.
        for (int i = 0; i < 33; ++i) {
            records.push_back(record(QString::number(i), 100 + i));
            store.writeThreadFile(records.back());
            store.upsertStub(records.back());
        }
        // The oldest is damaged, the second oldest from a newer build.
        writeBytes(m_dir + '/' + ThreadCoding::uuidText(records[0].id) + ".json", "garbage");
        writeBytes(m_dir + '/' + ThreadCoding::uuidText(records[1].id) + ".json", R"({"schemaVersion":2})");
        // The loop saves without pruning; this call prunes for the first time, with all 33 threads
        // and the current one in place.
        saveCurrent(store, record("current", 1000));
        // Of the three beyond the limit, this is the only one that is sound and of this build, so
        // it is the one deleted. Record 3 is the oldest of the 30 that stay.
        QVERIFY(!QFile::exists(m_dir + '/' + ThreadCoding::uuidText(records[2].id) + ".json"));
        QVERIFY(QFile::exists(m_dir + '/' + ThreadCoding::uuidText(records[3].id) + ".json"));
        QCOMPARE(readAll(m_dir + "/quarantine/" + ThreadCoding::uuidText(records[0].id) + ".json"), QByteArray("garbage"));
        QVERIFY(!store.isSupported(records[1].id));
        QVERIFY(QFile::exists(m_dir + '/' + ThreadCoding::uuidText(records[1].id) + ".json"));
        // The 30 newest, the newer-build thread and the current one. The damaged and the deleted
        // thread have lost their stubs.
        QCOMPARE(store.index().stubs.size(), size_t(32));
    }

    // The engine never reopens the last thread at launch: it is parked in
    // the recents and the session starts empty.
    void launchParksCurrentThread()
    {
        const ThreadRecord last = record("Last time", 10, 2);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, last);
        }
        ChatEngine engine({}, m_dir);
        QVERIFY(!engine.currentThread());
        QVERIFY(engine.messages().isEmpty());
        QVERIFY(!engine.store().index().currentThreadId);
        // With the pointer cleared the thread is no longer left out of the recents, so it can be
        // found there.
        QCOMPARE(engine.store().recentStubs().size(), size_t(1));
        QVERIFY(engine.resumeThread(last.id));
        QCOMPARE(engine.messages().size(), 2);
        QCOMPARE(engine.turnCount(), 1);
        // Resuming brings back the messages shown and the turn count, but no history for the
        // model.
        QVERIFY(engine.currentModelHistory().isEmpty());
        QCOMPARE(engine.store().index().currentThreadId, std::optional(last.id));
    }

    // Parking at launch writes nothing (a start would otherwise encode the
    // index and sync the disk before the window shows): the next launch finds
    // the same pointer and parks it the same way, and the next write of the
    // index records it parked.
    void parkingAtLaunchWritesNothing()
    {
        const ThreadRecord last = record("Last time", 10, 2);
        const ThreadRecord other = record("Other", 20, 1);
        {
            ChatThreadStore store(m_dir);
            saveCurrent(store, other);
            // Saved second, so the index on disk points to this thread; there is something to park
            // at launch.
            saveCurrent(store, last);
        }
        const QByteArray before = readAll(m_dir + "/index.json");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_dir + "/index.json").constData(), &st), 0);
        const ino_t inode = st.st_ino;
        // The second launch starts from the same file with the pointer still in it. It would fail
        // if the first had written anything or if parking worked just once.
        for (int launch = 0; launch < 2; ++launch) {
            ChatEngine engine({}, m_dir);
            QVERIFY(!engine.currentThread());
            QVERIFY(!engine.store().index().currentThreadId);
            QCOMPARE(engine.store().recentStubs().size(), size_t(2));
            QCOMPARE(readAll(m_dir + "/index.json"), before);
            QCOMPARE(::stat(QFile::encodeName(m_dir + "/index.json").constData(), &st), 0);
            // Equal bytes do not rule out a rewrite with the same content; the unchanged inode
            // number does.
            QCOMPARE(st.st_ino, inode);
        }
        {
            ChatEngine engine({}, m_dir);
            QVERIFY(engine.store().writeIndex());
        }
        // Read with a bare store, since an engine would park the thread again and hide a pointer
        // left in the file.
        ChatThreadStore after(m_dir);
        QVERIFY(!after.index().currentThreadId);
        QCOMPARE(after.index().stubs.size(), size_t(2));
    }

    // The file has neither a title nor dates, so the stub gets a stock title. A higher schema
    // version is not damage: the thread is listed and refused, but its file stays in place with
    // the same bytes and is not moved to the quarantine.
    void newerBuildListedNotOpened()
    {
        QDir().mkpath(m_dir);
        const QUuid id = QUuid::createUuid();
        const QString path = m_dir + '/' + ThreadCoding::uuidText(id) + ".json";
        writeBytes(path, R"({"schemaVersion":3,"future":true})");
        ChatThreadStore store(m_dir);
        QCOMPARE(store.index().stubs.size(), size_t(1));
        QCOMPARE(store.index().stubs[0].title, QString("Thread from a newer Quimo"));
        QVERIFY(!store.isSupported(id));
        QVERIFY(!store.loadThread(id));
        QCOMPARE(readAll(path), QByteArray(R"({"schemaVersion":3,"future":true})"));
    }

    // Two stores over one folder saving the same thread and the index at the
    // same time: every file stays whole and no temporary file is left.
    void twoStoresNeverWriteOneFileAtOnce()
    {
        ChatThreadStore first(m_dir);
        ChatThreadStore second(m_dir);
        // 400 messages make the file large, which gives the reader a better chance of meeting a
        // write in progress.
        ThreadRecord big = record("shared", 0, 400);
        // Shared by both writers and the reading loop. The writers report through it because a
        // QVERIFY in their threads could only leave the lambda and not end the test.
        std::atomic<bool> broken = false;
        auto writer = [&](ChatThreadStore &store, int tag) {
            // Each writer changes its own copy, so the shared record is only read while the
            // threads run.
            ThreadRecord mine = big;
            for (int i = 0; i < 40; ++i) {
                mine.title = QStringLiteral("writer %1 pass %2").arg(tag).arg(i);
                if (!store.writeThreadFile(mine))
                    broken = true;
            }
        };
        std::thread a(writer, std::ref(first), 1);
        std::thread b(writer, std::ref(second), 2);
        for (int i = 0; i < 200 && !broken; ++i) {
            // Reads while both writers are busy. Empty bytes are let through because the file may
            // not exist yet; anything else must parse as a whole document. The loop stops at the
            // first failure.
            const QByteArray bytes = readAll(m_dir + '/' + ThreadCoding::uuidText(big.id) + ".json");
            if (!bytes.isEmpty() && !ThreadCoding::parse(bytes))
                broken = true;
        }
        // Both threads are joined before the first check: a failing QVERIFY returns, and
        // destroying a std::thread that is still joinable ends the whole program.
        a.join();
        b.join();
        QVERIFY(!broken);
        QVERIFY(ThreadCoding::recordFromJson(*ThreadCoding::parse(readAll(m_dir + '/' + ThreadCoding::uuidText(big.id) + ".json"))));
        // Temporary names begin with a dot, so without QDir::Hidden this list would be empty even
        // if files had been left behind.
        QCOMPARE(QDir(m_dir).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(ChatThreadsTest)
#include "tst_chatthreads.moc"
