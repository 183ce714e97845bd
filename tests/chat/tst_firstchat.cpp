// The guided first chat's pieces under the screen: the folder sample over
// real folders, the fence of the guided sort, the account digest, the stored
// record and its repair at load, and the overview request against the fake
// service.

#include "ChatTestBed.h"

#include "chat/FirstChatGuide.h"
#include "chat/FirstChatInventory.h"
#include "chat/FirstChatOverview.h"

#include "core/KeychainWrapper.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"

#include <QFile>
#include <QFloat16>
#include <QTest>

#include <functional>
#include <utility>

using namespace quimo;
using namespace quimo::chat;
using namespace quimo::test;

// Registers both types so that QTest data columns can carry a fill function and a list of scripted
// replies. The macro specialises a Qt template, so it has to stay outside every namespace, which
// is why the types are written out in full.
Q_DECLARE_METATYPE(std::function<void(const QString &)>)
Q_DECLARE_METATYPE(QList<quimo::test::FakeReply>)

namespace {

using Fill = std::function<void(const QString &)>;

// The existing entry comes first and the link to create second, the same order as QFile::link. The
// target may be a file or a folder.
void link(const QString &target, const QString &path)
{
    QFile::link(target, path);
}

// An account that says what the test tells it.
class SetAccount : public agent::AccountSource
{
public:
    // Public so that a test can change the account after a fence or a request has taken its shared
    // pointer to this source. An empty optional stands for no account.
    std::optional<QString> id = QStringLiteral("acct");
    std::optional<QString> accountID() const override { return id; }
};

// Builds the arguments of a tool call from string values only; a call with a value of another type
// has to be written as json directly. Starting from json::object() makes an empty list give {} and
// not null.
json args(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    json out = json::object();
    for (const auto &[k, v] : pairs)
        out[k] = toStd(v);
    return out;
}

} // namespace

// Each test builds its own temporary home or test bed, so tests share no files; what they do share
// is process-wide, namely the access epoch and the keychain backend. QtTest pairs a slot with its
// table by name, so renaming inventory() without inventory_data() would leave its QFETCH calls
// without data.
class FirstChatTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and every data row. Advancing the epoch makes
    // whatever was bound to the epoch of the row just run out of date before the next one starts.
    void cleanup() { ContentAccessEpoch::advance(); }

    // The sample: loose regular files only, bounded, sorted; every visible
    // entry counts toward the 200.
    void inventory_data()
    {
        // The columns are the set-up to run in the folder, the expected number of files, the
        // expected flag and the expected leading names. An empty last column leaves the names of
        // that row unchecked.
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("sampled");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("empty") << Fill([](const QString &) {}) << 0 << false << QStringList{};
        // Exactly at the limit of 25, so nothing is left out and the flag stays false. The numbers
        // are padded to two digits so that name order equals creation order: f02 sorts before f10.
        QTest::newRow("25 files") << Fill([](const QString &d) {
            for (int i = 0; i < 25; ++i)
                touch(d + QStringLiteral("/f%1.txt").arg(i, 2, 10, QChar('0')));
        }) << 25 << false << QStringList{"f00.txt", "f01.txt"};
        // One file over the limit: still 25 names, and the flag now says that some were left out.
        QTest::newRow("26 files") << Fill([](const QString &d) {
            for (int i = 0; i < 26; ++i)
                touch(d + QStringLiteral("/f%1.txt").arg(i, 2, 10, QChar('0')));
        }) << 25 << true << QStringList{};
        // No file is found here, yet the flag is set: 250 folders exceed the 200 entries looked
        // at, so files might exist past that point.
        QTest::newRow("250 sub-folders") << Fill([](const QString &d) {
            for (int i = 0; i < 250; ++i)
                mkdirs(d + QStringLiteral("/sub%1").arg(i));
        }) << 0 << true << QStringList{};
        // Skipping entries of these kinds does not count as sampling: one name is taken and the
        // flag stays false.
        QTest::newRow("hidden, folders and links are not taken") << Fill([](const QString &d) {
            touch(d + "/.hidden");
            mkdirs(d + "/Folder");
            touch(d + "/real.pdf");
            link(d + "/real.pdf", d + "/alias.pdf");
            link(d + "/Folder", d + "/folder-link");
        }) << 1 << false << QStringList{"real.pdf"};
        QTest::newRow("names in code-point order") << Fill([](const QString &d) {
            // The order is B (0x42), a (0x61), b (0x62), é (0xE9). A locale or case-insensitive
            // sort would put a.txt first. The row needs a case-sensitive file system, since
            // otherwise b.txt and B.txt are one file and the count is 3.
            touch(d + "/b.txt");
            touch(d + "/B.txt");
            touch(d + QString::fromUtf8("/\xC3\xA9.txt"));
            touch(d + "/a.txt");
        }) << 4 << false << QStringList{"B.txt", "a.txt", "b.txt", QString::fromUtf8("\xC3\xA9.txt")};
        // Each name escapes to about 1,200 bytes of JSON: ten of them pass
        // the 12,000-byte budget, whatever the later names would cost.
        QTest::newRow("names past the JSON byte budget") << Fill([](const QString &d) {
            for (int i = 0; i < 12; ++i)
                touch(d + '/' + QString(200, QChar(0x01)) + QString::number(i));
        }) << 9 << true << QStringList{};
    }
    void inventory()
    {
        QFETCH(Fill, fill);
        QFETCH(int, files);
        QFETCH(bool, sampled);
        QFETCH(QStringList, first);
        TempHome home;
        const QString dir = mkdirs(home.home() + "/Pick");
        approve({"~/Pick"});
        fill(dir);
        // The second argument lists the roots the folder must lie in; a root itself is accepted as
        // the folder.
        const auto inventory = FirstChatInventory::inspect(dir, {dir});
        QVERIFY2(inventory, qPrintable(inventory.error()));
        QCOMPARE(inventory->path, dir);
        QCOMPARE(inventory->files.size(), files);
        QCOMPARE(inventory->sampled, sampled);
        // Equal counts here, together with the lookup of every name below, show that the
        // identities cover the sampled files and no others. Their keys are full paths, while the
        // file list holds bare names.
        QCOMPARE(inventory->identities.size(), files);
        for (qsizetype i = 0; i < first.size(); ++i)
            QCOMPARE(inventory->files.at(i), first.at(i));
        for (const QString &name : inventory->files)
            QVERIFY(inventory->identities.contains(dir + '/' + name));
        // The stored form reads back equal, bar the last nanoseconds of the dates.
        const auto back = FirstChatInventory::fromJson(inventory->toJson());
        QVERIFY(back);
        QCOMPARE(back->files, inventory->files);
        QCOMPARE(back->sampled, inventory->sampled);
        // Only the keys are compared, because the dates inside the identities may lose their last
        // digits in the stored form.
        QCOMPARE(back->identities.keys(), inventory->identities.keys());
    }

    // A file, a link to a folder and a folder outside the roots are refused.
    void inventoryRefuses()
    {
        TempHome home;
        const QString dir = mkdirs(home.home() + "/Pick");
        approve({"~/Pick"});
        touch(dir + "/file.txt");
        mkdirs(dir + "/Real");
        link(dir + "/Real", dir + "/Linked");
        // This folder really exists, so its refusal below comes from the roots and not from a
        // missing path.
        const QString outside = mkdirs(home.home() + "/Elsewhere");
        QVERIFY(!FirstChatInventory::inspect(dir + "/file.txt", {dir}));
        QVERIFY(!FirstChatInventory::inspect(dir + "/Linked", {dir}));
        QVERIFY(!FirstChatInventory::inspect(outside, {dir}));
        // The counterpart to the link: the same folder under its real path is accepted, which also
        // shows that a folder below a root is enough.
        QVERIFY(FirstChatInventory::inspect(dir + "/Real", {dir}));
    }

    // The fence, call by call: only the sampled files, the folder and one or
    // two levels below it; nothing once access or the account changed.
    void scope_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("keyValues"); // key, value (relative to home) pairs
        QTest::addColumn<bool>("allowed");
        QTest::newRow("respond") << "respond" << QStringList{} << true;
        QTest::newRow("read a sampled file") << "read_file" << QStringList{"path", "Pick/a.pdf"} << true;
        QTest::newRow("read through ~") << "read_file" << QStringList{"path", "~/Pick/a.pdf"} << true;
        // The file exists inside the picked folder, but the sample holds direct children only, so
        // being below the folder does not make a file readable.
        QTest::newRow("read an unsampled file") << "read_file" << QStringList{"path", "Pick/Sub/c.pdf"} << false;
        // The link leads to a sampled file, but its own name is not in the sample.
        QTest::newRow("read through a link") << "read_file" << QStringList{"path", "Pick/alias.pdf"} << false;
        QTest::newRow("list the folder") << "list_folder" << QStringList{"path", "Pick"} << true;
        QTest::newRow("list below") << "get_metadata" << QStringList{"path", "Pick/Sub"} << true;
        QTest::newRow("list the parent") << "list_folder" << QStringList{"path", ""} << false;
        // "Pickle" starts with "Pick", so a plain string prefix test would let it through. The
        // fence has to compare whole path components.
        QTest::newRow("list a sibling sharing the prefix") << "list_folder" << QStringList{"path", "Pickle"} << false;
        QTest::newRow("make a folder") << "make_folder" << QStringList{"parent", "Pick", "name", "Invoices"} << true;
        // Sub is inside the folder, yet a new folder may only be made directly in the picked one.
        // Moves reach one level further, as the rows below show.
        QTest::newRow("make a folder deeper") << "make_folder" << QStringList{"parent", "Pick/Sub", "name", "X"} << false;
        // In this row and the next two the name is not a single path component: joined to the
        // parent it would climb out, go a level deeper or add nothing.
        QTest::newRow("make ..") << "make_folder" << QStringList{"parent", "Pick", "name", ".."} << false;
        QTest::newRow("make a/b") << "make_folder" << QStringList{"parent", "Pick", "name", "a/b"} << false;
        QTest::newRow("make empty") << "make_folder" << QStringList{"parent", "Pick", "name", ""} << false;
        QTest::newRow("move into the folder")
            << "move_file" << QStringList{"source", "Pick/a.pdf", "destination", "Pick"} << true;
        QTest::newRow("move one below")
            << "move_file" << QStringList{"source", "Pick/a.pdf", "destination", "Pick/Sub"} << true;
        // Depth is counted on the destination as written, file name included: Sub is one level and
        // a.pdf the second. With Deep in between, the next row reaches three and is refused.
        QTest::newRow("move two below")
            << "move_file" << QStringList{"source", "Pick/a.pdf", "destination", "Pick/Sub/a.pdf"} << true;
        QTest::newRow("move three below")
            << "move_file" << QStringList{"source", "Pick/a.pdf", "destination", "Pick/Sub/Deep/a.pdf"} << false;
        QTest::newRow("move out") << "move_file" << QStringList{"source", "Pick/a.pdf", "destination", "Elsewhere"}
                                  << false;
        QTest::newRow("move an unsampled file")
            << "move_file" << QStringList{"source", "Pick/Sub/c.pdf", "destination", "Pick"} << false;
        QTest::newRow("run a command") << "run_command" << QStringList{"command", "ls"} << false;
        QTest::newRow("search contents") << "search_content" << QStringList{"query", "x"} << false;
    }
    void scope()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, keyValues);
        QFETCH(bool, allowed);
        TempHome home;
        const QString h = home.home();
        const QString dir = mkdirs(h + "/Pick");
        approve({"~/Pick"});
        touch(dir + "/a.pdf");
        touch(dir + "/b.pdf");
        touch(dir + "/Sub/c.pdf");
        mkdirs(h + "/Pickle");
        link(dir + "/a.pdf", dir + "/alias.pdf");
        const auto inventory = FirstChatInventory::inspect(dir, {dir});
        QVERIFY(inventory);
        // The rows rely on this exact sample: alias.pdf is left out as a link and Sub/c.pdf
        // because it is not a direct child.
        QCOMPARE(inventory->files, (QStringList{"a.pdf", "b.pdf"}));
        auto account = std::make_shared<SetAccount>();
        // The fence is given the epoch and the account id as they are now, plus the live source to
        // compare with at each call. That is why later changes to the account object reach it.
        const FirstChatScope fence(*inventory, ContentAccessEpoch::current(), account->id, account);
        json call = json::object();
        for (qsizetype i = 0; i + 1 < keyValues.size(); i += 2) {
            const QString value = keyValues[i + 1];
            // Names, commands and queries go in as written, and so do paths starting with ~, which
            // leaves their expansion to the fence. Other values become absolute: "Pick/a.pdf"
            // turns into the home path plus "/Pick/a.pdf", and an empty one into the home folder
            // itself.
            call[toStd(keyValues[i])] = toStd(keyValues[i] == "name" || keyValues[i] == "command" || keyValues[i] == "query"
                                                  || value.startsWith('~')
                                              ? value
                                              : (value.isEmpty() ? h : h + '/' + value));
        }
        // An empty result means the call may run; otherwise it holds the text of the refusal.
        const auto refused = fence.rejection(tool, call);
        QCOMPARE(!refused.has_value(), allowed);
        if (refused) {
            QCOMPARE(*refused, FirstChatScope::rejectionText());
            // Pins the length in UTF-8 bytes, so a change to the wording that alters it shows up
            // here.
            QCOMPARE(refused->toUtf8().size(), 100);
        }

        // Any change of access or account afterwards refuses even "respond".
        account->id = QStringLiteral("other");
        QVERIFY(fence.rejection("respond", json::object()));
        // The account is put back before the epoch moves, so the last refusal can only come from
        // the epoch.
        account->id = QStringLiteral("acct");
        ContentAccessEpoch::advance();
        QVERIFY(fence.rejection("respond", json::object()));
    }

    // A sampled file edited after the sample cannot be moved.
    void scopeRefusesChangedFile()
    {
        TempHome home;
        const QString dir = mkdirs(home.home() + "/Pick");
        approve({"~/Pick"});
        touch(dir + "/a.pdf", "one");
        const auto inventory = FirstChatInventory::inspect(dir, {dir});
        QVERIFY(inventory);
        auto account = std::make_shared<SetAccount>();
        const FirstChatScope fence(*inventory, ContentAccessEpoch::current(), account->id, account);
        const json move = args({{"source", dir + "/a.pdf"}, {"destination", dir + "/Docs"}});
        // Shows that the move is allowed while the file is untouched, so the refusal after the
        // edit is due to the edit. The Docs folder does not exist yet, and that is no obstacle.
        QVERIFY(!fence.rejection("move_file", move));
        // The new content has another length, 12 bytes instead of 3, so the change is visible even
        // if both writes get the same modification time.
        touch(dir + "/a.pdf", "grown longer");
        QVERIFY(fence.rejection("move_file", move));
        // A source that is not a string has to give a refusal too, not an exception from the JSON
        // library.
        QVERIFY(fence.rejection("move_file", json{{"source", 5}, {"destination", toStd(dir)}}));
    }

    // The account is a digest of the stored credential; none without one.
    void accountDigest()
    {
        TempHome home;
        auto keychain = std::make_shared<MemoryKeychainBackend>();
        // An in-memory backend keeps the test away from the system keychain and starts it without
        // a credential.
        KeychainWrapper::setBackend(keychain);
        QCOMPARE(KeychainAccount::current(), std::nullopt);
        // A stored but empty credential counts as none, so it must not yield the digest of an
        // empty string.
        KeychainWrapper::save(KeychainKey::serviceCredential, QString());
        QCOMPARE(KeychainAccount::current(), std::nullopt);
        KeychainWrapper::save(KeychainKey::serviceCredential, QStringLiteral("abc"));
        // The literal pins the digest for this credential: a change of algorithm, text encoding or
        // letter case fails here.
        QCOMPARE(KeychainAccount::current(),
                 std::optional<QString>("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(KeychainAccount::current(), KeychainAccount::current());
        // Detaches this test's backend so that its credential does not reach the tests that
        // follow.
        KeychainWrapper::setBackend(nullptr);
    }

    // A stored record loads with the steps that cannot resume repaired; an
    // unreadable one is no guide at all.
    void recordLoad_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("step"); // empty: no record
        QTest::addColumn<bool>("inventory");
        QTest::addColumn<bool>("proposal");
        // The doubled braces matter: nlohmann::json turns a list made up only of string-and-value
        // pairs into an object, and other lists into arrays. Identities are keyed by full path.
        const json inventory{{"path", "/h/Pick"},
                             {"files", {"a.pdf"}},
                             {"sampled", false},
                             {"identities", {{"/h/Pick/a.pdf", {{"device", 1u}, {"inode", 2u}, {"size", 3}, {"modified", 700000000.5}}}}}};
        // Each step gets the same complete record, so whatever is missing after loading was
        // dropped because of the step and not because it was never stored.
        const auto record = [&](const char *step) {
            json r{{"version", 1}, {"thread", "0A1B2C3D-0000-4000-8000-00000000ABCD"}, {"step", step},
                   {"pending", {"x"}}, {"inventory", inventory}, {"proposal", "Group by type"}};
            return QByteArray::fromStdString(r.dump());
        };
        const auto bytes = [](const json &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("sorting loads interrupted") << record("sorting") << "interrupted" << true << true;
        // The inspection has to run again, so its inventory goes, while the proposal is kept. The
        // two rows below lose both.
        QTest::newRow("inspecting loads folder, no inventory") << record("inspecting") << "folder" << false << true;
        QTest::newRow("suggestion loads folder, nothing kept") << record("suggestion") << "folder" << false << false;
        QTest::newRow("preference loads folder, nothing kept") << record("preference") << "folder" << false << false;
        QTest::newRow("lesson stays") << record("lesson") << "lesson" << true << true;
        // An unknown step discards the whole record, although its other fields are valid; it does
        // not fall back to an earlier step.
        QTest::newRow("unknown step") << record("dancing") << "" << false << false;
        QTest::newRow("version 2") << bytes({{"version", 2}, {"step", "lesson"}, {"pending", json::array()}}) << ""
                                   << false << false;
        QTest::newRow("no pending") << bytes({{"version", 1}, {"step", "lesson"}}) << "" << false << false;
        QTest::newRow("not JSON") << QByteArray("{") << "" << false << false;
        // The identity lacks size and modified. The expected result is no record at all, not a
        // record with the inventory removed.
        QTest::newRow("inventory without size")
            << bytes({{"version", 1},
                      {"step", "folder"},
                      {"pending", json::array()},
                      {"inventory",
                       {{"path", "/p"}, {"files", json::array()}, {"sampled", false},
                        {"identities", {{"/p/a", {{"device", 1u}, {"inode", 2u}}}}}}}})
            << "" << false << false;
    }
    void recordLoad()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, step);
        QFETCH(bool, inventory);
        QFETCH(bool, proposal);
        TempHome home;
        // The bytes have to be stored before the guide is built, since the record is checked right
        // after construction with no separate load call.
        UserDefaults::standard().setValue(FirstChatGuide::kRecordKey, stored);
        FirstChatGuide guide({});
        QCOMPARE(guide.record().has_value(), !step.isEmpty());
        // Without a record the guide must be inactive and leave the composer usable. The return
        // keeps the checks below from reading an empty optional.
        if (step.isEmpty()) {
            QVERIFY(!guide.active());
            QVERIFY(guide.composerVisible());
            return;
        }
        QCOMPARE(FirstChatGuide::rawValue(guide.record()->step), step);
        QCOMPARE(guide.record()->inventory.has_value(), inventory);
        QCOMPARE(guide.record()->proposal.has_value(), proposal);
        // Pending entries survive every repair, including those that drop the inventory and the
        // proposal.
        QCOMPARE(guide.record()->pending, QStringList{"x"});
    }

    // The record's stored form: the keys of its fields, absent ones left out.
    void recordForm()
    {
        FirstChatGuide::Record r;
        r.step = FirstChatGuide::Step::folder;
        r.pending = {"One"};
        // Given in lower case with braces, but stored in upper case without them. Inventory and
        // proposal stay unset, so their keys must be absent from the JSON, not null.
        r.thread = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
        const json j = r.toJson();
        QCOMPARE(j, (json{{"version", 1}, {"thread", "0A1B2C3D-0000-4000-8000-00000000ABCD"}, {"step", "folder"},
                          {"pending", {"One"}}}));
        QCOMPARE(FirstChatGuide::Record::fromJson(j), std::optional(r));
    }

    void inboxList_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << "your inbox";
        QTest::newRow("one") << QStringList{"~/Downloads"} << "Downloads";
        // Only the last path component is shown, and a trailing slash does not count:
        // "/data/Scans/" gives "Scans".
        QTest::newRow("two") << QStringList{"~/Downloads", "/data/Scans/"} << "Downloads or Scans";
        QTest::newRow("three") << QStringList{"~/A", "~/B", "~/C"} << "A, B, or C";
    }
    void inboxList()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, expected);
        QCOMPARE(FirstChatGuide::inboxList(paths), expected);
    }

    // The sort instruction: the folder, the plan unchanged, then the names.
    void sortInstruction()
    {
        // Filled in by hand, since building the text needs only the path and the names; neither
        // path nor files exist on disk.
        FirstChatInventory inventory;
        inventory.path = "/h/Pick";
        inventory.files = {"a.pdf", "b.jpg"};
        QCOMPARE(FirstChatGuide::sortInstruction(inventory, "Group: Docs, Photos."),
                 QString::fromUtf8("Organize only these direct-child files in /h/Pick, using subfolders within that "
                                   "folder. Keep existing folders and all other files in place. My accepted plan: "
                                   "Group: Docs, Photos.\nFiles: a.pdf, b.jpg"));
    }

    // The overview request's body: the prompt with the preference cut to
    // 1,500 characters and the sample, no history, a reduced context.
    void overviewBody()
    {
        FirstChatInventory inventory;
        inventory.path = "/h/Pick";
        // Deliberately unsorted and with quotes in a name: the order must be kept, and the quotes
        // must survive being JSON inside a JSON string.
        inventory.files = {"b.pdf", "a \"x\".pdf"};
        inventory.sampled = true;
        const json body = json::parse(FirstChatOverview::body(inventory, QString(2000, 'p'), QDateTime(QDate(2025, 3, 4), QTime(9, 5), Qt::UTC)).toStdString());
        // Four keys and no more: history, chat_tool_revision, context and input, each checked
        // below. A new key fails here first.
        QCOMPARE(body.size(), size_t(4));
        QCOMPARE(body["history"], json::array());
        QCOMPARE(body["chat_tool_revision"], json(2));
        QCOMPARE(body["context"], (json{{"date", "2025-03-04T09:05:00Z"}, {"quimoRoot", "/h/Pick"}, {"inboxList", ""},
                                        {"topLevelTree", ""}, {"fileContentAccessEnabled", false}}));
        const QString input = fromStd(body["input"].get<std::string>());
        QVERIFY(input.startsWith("Give me a short read-only overview"));
        QVERIFY(input.contains("My preference: " + QString(1500, 'p') + "\nFolder sample: "));
        // Rules out a longer run of the letter anywhere in the prompt, so the uncut preference
        // cannot appear a second time.
        QVERIFY(!input.contains(QString(1501, 'p')));
        // 15 is the length of "Folder sample: ". Everything after it is parsed as JSON, so the
        // sample must stay the last part of the prompt; text added behind it would make the parse
        // throw.
        const json sample = json::parse(toStd(input.mid(input.indexOf("Folder sample: ") + 15)));
        // The sample names the folder by its last component, "Pick", while the full path travels
        // in the context.
        QCOMPARE(sample, (json{{"folder", "Pick"}, {"files", {"b.pdf", "a \"x\".pdf"}}, {"sampled", true}}));
        QVERIFY(FirstChatOverview::prompt(inventory, "").contains("My preference: \nFolder sample: "));
    }

    // The overview accepts one clean "respond" and nothing else.
    void overviewAnswers_data()
    {
        QTest::addColumn<QList<FakeReply>>("reply");
        QTest::addColumn<QString>("expected"); // empty: a failure
        // The emphasis marks are removed from the voice, so the expected text is plain.
        QTest::newRow("one respond") << QList<FakeReply>{round({respond({{"voice", "**Mostly** invoices."}})})}
                                     << "Mostly invoices.";
        QTest::newRow("long voice cut to 900")
            << QList<FakeReply>{round({respond({{"voice", toStd(QString(1200, 'v'))}})})} << QString(900, 'v');
        QTest::newRow("empty moved accepted")
            << QList<FakeReply>{round({respond({{"voice", "Fine."}, {"moved", json::array()}})})} << "Fine.";
        // The overview only reads, so an answer that reports a move is refused as a whole, though
        // its voice would be usable.
        QTest::newRow("moves claimed")
            << QList<FakeReply>{round({respond({{"voice", "Done."},
                                                {"moved", {{{"file", "a"}, {"from", "/x"}, {"to", "/y"}}}}})})}
            << "";
        // Another tool call spoils the answer even when a valid respond follows in the same round.
        QTest::newRow("a tool first") << QList<FakeReply>{round({call("c1", "list_folder", {{"path", "/"}}), respond(kDone)})}
                                      << "";
        QTest::newRow("two responds") << QList<FakeReply>{round({respond(kDone, "a"), respond(kDone, "b")})} << "";
        QTest::newRow("no completion") << QList<FakeReply>{round({respond(kDone)}, false)} << "";
        // Once the marks and the space are gone nothing is left to show, which counts as a failure
        // and not as an empty answer.
        QTest::newRow("markers only") << QList<FakeReply>{round({respond({{"voice", "** **"}})})} << "";
    }
    void overviewAnswers()
    {
        QFETCH(QList<FakeReply>, reply);
        QFETCH(QString, expected);
        ChatTestBed bed;
        bed.script(reply);
        FirstChatInventory inventory;
        inventory.path = bed.H("Inbox");
        inventory.files = {"invoice.pdf"};
        const auto account = std::make_shared<KeychainAccount>();
        // waitFor spins an event loop until the coroutine ends, so the exchange with the fake
        // service is complete before the checks run.
        const auto answer = QCoro::waitFor(FirstChatOverview::request(inventory, "", account));
        QCOMPARE(answer.has_value(), !expected.isEmpty());
        if (answer)
            QCOMPARE(*answer, expected);
        // Holds for the failing rows too: a refused answer is not followed by a second request.
        QCOMPARE(bed.chatRequests().size(), 1);
    }

    // No credential: nothing is sent. Access changed while the answer came:
    // a failure, though the answer was good.
    void overviewGuards()
    {
        ChatTestBed bed;
        // Two good replies are scripted, so neither failure below can be put down to a missing
        // answer.
        bed.script({round({respond(kDone)}), round({respond(kDone)})});
        FirstChatInventory inventory;
        inventory.path = bed.H("Inbox");
        auto none = std::make_shared<agent::AccountSource>();
        QVERIFY(!QCoro::waitFor(FirstChatOverview::request(inventory, "", none)));
        // The count shows that the request stopped before the network, and was not merely refused
        // afterwards.
        QCOMPARE(bed.chatRequests().size(), 0);

        auto account = std::make_shared<SetAccount>();
        auto changing = QCoro::waitFor([&]() -> QCoro::Task<std::expected<QString, ProxyError>> {
            // A QCoro task starts running at once and goes on to its first suspension, so the
            // request is under way before the epoch moves. Advancing first would only start it in
            // the new epoch and test nothing. The lambda captures by reference, which holds
            // because waitFor finishes within the same expression.
            auto task = FirstChatOverview::request(inventory, "", account);
            ContentAccessEpoch::advance();
            co_return co_await task;
        }());
        QVERIFY(!changing);
    }
};

// Creates a QCoreApplication only, so the tests run without a display yet have the event loop
// their waits need. The moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(FirstChatTest)
#include "tst_firstchat.moc"
