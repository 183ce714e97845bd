// The chat transcript: the words and places derived from an answer, the
// timeline built from every kind of answer (hostile names included), the
// resolver of files named by an answer, undo of chat moves over a real
// journal in a temporary home, and every bubble drawn offscreen with any QML
// warning failing the test.

#include "../files/SafekeepingFixture.h"

#include "core/AppPaths.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/ChatFileMove.h"
#include "files/FileRevealer.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStoreFileServices.h"
#include "support/LogCapture.h"
#include "ui/design/NameDisplay.h"
#include "support/QuickItems.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/banner/QuickLook.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/transcript/ChatMoveUndo.h"
#include "ui/transcript/TranscriptFileDrag.h"
#include "ui/transcript/TranscriptMessage.h"
#include "ui/transcript/TranscriptText.h"

#include <QAccessible>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Feeds hand-written answers to the transcript and compares what comes out, first as plain values
// and node maps, later as drawn QML items. Most tests take one path: response() decodes JSON,
// answer() wraps it in an assistant message, TranscriptMessage turns that into nodes, and kinds()
// and nodeOf() read them back. The undo tests add real moves recorded in a journal, or a
// RecordingUndo that shows which moves were asked for. init() builds a new temporary home before
// each data row and cleanup() drops it, so files do not carry over. The message handler, the user
// defaults and the installed store services are shared by the whole process and must be set or
// cleared around each test.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::test::safekeeping;

namespace {

// Takes a null-terminated UTF-8 string and returns a decoded copy, so the buffer need only live
// for the call. That is why callers may pass constData() of a temporary QByteArray: the temporary
// lasts until the end of the full expression.
QuimoResponse response(const char *raw)
{
    const auto decoded = QuimoResponse::decode(QByteArray(raw));
    // A fixture that does not decode is a mistake in the test itself, so qFatal ends the run and
    // prints the text, rather than letting a later comparison fail with an unclear reason.
    if (!decoded)
        qFatal("bad fixture: %s", raw);
    return *decoded;
}

// The JSON part goes into `structured`, from which the nodes are built, while `text` becomes the
// message's own words. Tests that look at nodes alone leave the text empty.
agent::ChatMessage answer(const QuimoResponse &r, const QString &text = {})
{
    agent::ChatMessage m;
    m.role = agent::ChatRole::assistant;
    m.content = text;
    m.structured = r;
    return m;
}

// Keeps the order and the duplicates of the nodes, so a test can compare the whole timeline or
// count one kind, as with the five "listed" entries after the list is expanded.
QStringList kinds(const TranscriptMessage &m)
{
    QStringList out;
    for (const QVariant &n : m.nodes())
        out << n.toMap().value("kind").toString();
    return out;
}

// The index counts within one kind: ("moved", 1) is the second move, wherever it stands in the
// timeline. Rows that speak for a whole group, undoAll and showMore, carry -1. With no match the
// map is empty, and its values then read as an empty string, 0 or false.
QVariantMap nodeOf(const TranscriptMessage &m, const QString &kind, int index = 0)
{
    for (const QVariant &n : m.nodes()) {
        const QVariantMap map = n.toMap();
        if (map.value("kind") == kind && map.value("index").toInt() == index)
            return map;
    }
    return {};
}

// Whether a screen reader walking down from `from` meets `target`.
bool reaches(QAccessibleInterface *from, QAccessibleInterface *target)
{
    // Also covers the recursion below, where child(i) may give a null interface.
    if (!from)
        return false;
    if (from == target)
        return true;
    // Depth first, ending at the first match. Comparing pointers is enough because Qt caches one
    // accessible interface for an object and hands out the same one again.
    for (int i = 0; i < from->childCount(); ++i)
        if (reaches(from->child(i), target))
            return true;
    return false;
}

// An undo that remembers the order it was asked in and answers from a table
// (or passes on to the real one).
class RecordingUndo : public ChatMoveUndo
{
public:
    std::shared_ptr<ChatMoveUndo> inner;
    QStringList asked;
    QSet<QString> failing;
    // The move is taken by value because this is a coroutine: the parameter is kept in the
    // coroutine frame, while a reference could outlive the caller's object once the body is
    // suspended.
    QCoro::Task<bool> undoMove(MovedFile move) override
    {
        // Noted before the outcome is decided, so refused moves appear in `asked` too. Undo all
        // over a.pdf and b.pdf with a.pdf failing still records both.
        asked << move.file;
        if (failing.contains(move.file))
            co_return false;
        if (inner) {
            auto undoing = inner->undoMove(move);
            co_return co_await undoing;
        }
        co_return true;
    }
    // Without an inner undo no id is reported as undone. Tests with made-up ids then see just what
    // the message itself remembers of its own undos.
    QCoro::Task<QSet<QUuid>> undoneMoves(QList<QUuid> ids) override
    {
        if (!inner)
            co_return {};
        auto asking = inner->undoneMoves(ids);
        co_return co_await asking;
    }
};

// A store in the test's home with the chat-move journal over it and the
// file services installed, as the chat has them; all taken away again when
// it goes.
struct JournalledStore {
    // The file services are installed before the container is made. If no container can be made,
    // `journal` stays null, so `container` is the member to check first.
    explicit JournalledStore(const QString &path)
    {
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(path);
        if (container)
            journal = std::make_unique<ChatMoveJournalCore>(container->mainContext());
    }
    // The resets are written out because members are destroyed only after this body has run, by
    // which time the services would already be gone. The journal goes first since it works on the
    // container's main context. Clearing both installed services last keeps the next test from
    // reaching objects of this one.
    ~JournalledStore()
    {
        journal.reset();
        container.reset();
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
    }
    // A copy would take the process-wide services away a second time when it went, while the other
    // was still using them.
    JournalledStore(const JournalledStore &) = delete;
    JournalledStore &operator=(const JournalledStore &) = delete;

    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<ChatMoveJournalCore> journal;
};

} // namespace

// Qt Test runs each private slot as a test, with the slot of the same name ending in _data
// supplying its rows, and calls init() and cleanup() around each row. Answers name places as
// "~/Work", the disk helpers take the absolute form from H("Work"), and both mean the same folder
// of the temporary home.
class TestTranscript : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // The home of the running test, set anew by init(). H() joins with a slash whatever it is
    // given, so H("") is the home with a trailing slash and not an empty string. Tests that expect
    // "no file" therefore map an empty expectation to QString() themselves.
    QString h;
    QString H(const QString &rel) const { return h + '/' + rel; }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run, and the handler that was there before is kept. What it
        // collects in g_warnings is emptied by init(), so each test answers for its own warnings.
        g_previous = qInstallMessageHandler(recordWarnings);
    }
    // Work is approved and Inbox is the inbox. Downloads exists but is neither, which gives the
    // tests a real folder whose files must be refused.
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        mkdirs(H("Work"));
        mkdirs(H("Inbox"));
        mkdirs(H("Downloads"));
        approve({"~/Work"});
        // Written before each row, so a test that changes the inbox and stops half way through
        // does not pass its value on.
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Inbox"}));
        // Cleared last, so that warnings from the set-up above are not counted against the test.
        g_warnings.clear();
    }
    void cleanup()
    {
        // By now the test function has returned and its locals, such as a JournalledStore with its
        // file in this home, are gone. The folder can therefore be removed without a store still
        // open in it.
        m_home.reset();
    }

    // An invalid QVariant stands for "no duration". The rows fix these rules: under a second reads
    // "under 1s", longer times are whole seconds, the number of steps is the larger of the list
    // and the count, and with steps but no usable duration, or one of 10 s, the label is "Thought
    // process".
    void summaryLabel_data()
    {
        QTest::addColumn<QVariant>("duration");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("steps, no duration") << QVariant() << 2 << 0 << "Thought process";
        QTest::newRow("no steps, 0.4 s") << QVariant(0.4) << 0 << 0 << "Replied in under 1s";
        // Rounding alone would give 10, so this row pins the upper limit: the seconds shown stop
        // at 9 for a duration still below 10.
        QTest::newRow("9.6 s caps at 9") << QVariant(9.6) << 0 << 0 << "Replied in 9s";
        // Tells rounding half away from zero, which gives 3, from rounding half to even, which
        // would give 2.
        QTest::newRow("2.5 s rounds away from zero") << QVariant(2.5) << 0 << 0 << "Replied in 3s";
        QTest::newRow("10 s with steps") << QVariant(10.0) << 3 << 0 << "Thought process";
        QTest::newRow("negative") << QVariant(-1.0) << 3 << 0 << "Thought process";
        // NaN compares false with every number, so a range check such as "less than 0" lets it
        // through. This row keeps it from reaching the conversion to whole seconds.
        QTest::newRow("not finite") << QVariant(qQNaN()) << 1 << 0 << "Thought process";
        QTest::newRow("count without listed steps") << QVariant(4.2) << 0 << 2 << "2 steps \u00B7 4s";
        QTest::newRow("one step") << QVariant(0.2) << 1 << 0 << "1 step \u00B7 under 1s";
        // The list has 5 steps and the count says 2, so 5 is shown. The row with an empty list and
        // a count of 2 covers the opposite case.
        QTest::newRow("larger of list and count") << QVariant(3.0) << 5 << 2 << "5 steps \u00B7 3s";
    }
    void summaryLabel()
    {
        QFETCH(QVariant, duration);
        QFETCH(int, steps);
        QFETCH(int, count);
        QFETCH(QString, label);
        const std::optional<double> d = duration.isValid() ? std::optional(duration.toDouble()) : std::nullopt;
        QCOMPARE(transcript::summaryLabel(d, steps, count), label);
    }

    // Three parts below the home are cut to the last two: Documents/Work/Invoices becomes
    // Work/Invoices. A home path loses its "~/" even when one part is left, whereas /tmp/x has two
    // parts and stays whole, leading slash included.
    void shortenDestination_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("home, three parts") << "~/Documents/Work/Invoices" << "Work/Invoices";
        QTest::newRow("volume") << "/Volumes/Archive/2024/Tax" << "2024/Tax";
        QTest::newRow("one part") << "~/Documents" << "Documents";
        QTest::newRow("trailing slash kept") << "~/Desktop/" << "Desktop/";
        QTest::newRow("two parts whole") << "/tmp/x" << "/tmp/x";
        QTest::newRow("empty") << "" << "";
    }
    void shortenDestination()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(transcript::shortenDestination(path), shown);
    }

    // The rows cover one tool of each symbol. An unknown tool gets the same ellipsis as no tool at
    // all, and names are matched with their letter case, so Read_File counts as unknown.
    void toolSymbol_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("none") << QString() << "ellipsis";
        QTest::newRow("list_folder") << "list_folder" << "folder";
        QTest::newRow("search_content") << "search_content" << "magnifyingglass";
        QTest::newRow("read_file") << "read_file" << "doc.text";
        QTest::newRow("move_file") << "move_file" << "arrow.right.doc.on.clipboard";
        QTest::newRow("create_project") << "create_project" << "folder.badge.plus";
        QTest::newRow("update_rule") << "update_rule" << "slider.horizontal.3";
        QTest::newRow("run_command") << "run_command" << "gearshape";
        QTest::newRow("letter case differs") << "Read_File" << "ellipsis";
        QTest::newRow("unknown") << "teleport" << "ellipsis";
    }
    void toolSymbol()
    {
        QFETCH(QString, tool);
        QFETCH(QString, symbol);
        // Tests isNull() and not isEmpty(), since the null QString() of the first row is what
        // stands for "no tool". An empty but non-null string would be passed on as a name.
        QCOMPARE(transcript::toolSymbol(tool.isNull() ? std::nullopt : std::optional(tool)), symbol);
    }

    // Listed files the answer card already shows are left out: by path when
    // the listed file has one, else by name; only the first 4 groups and 8
    // items of each count.
    void dedupedListed_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("no presentation") << "{\"voice\":\"\",\"listed\":[{\"file\":\"a.pdf\"}]}" << QStringList{"a.pdf"};
        // Both listed files are called a.pdf and the card shows /w/a.pdf. The one at /x/a.pdf must
        // stay, so exactly one name is left. Matching by name would have removed both.
        QTest::newRow("same path left out, same name other path stays")
            << "{\"voice\":\"\",\"listed\":[{\"file\":\"a.pdf\",\"path\":\"/w/a.pdf\"},{\"file\":\"a.pdf\",\"path\":\"/x/a.pdf\"}],\n"
"                  \"presentation\":{\"mode\":\"files\",\"files\":[{\"path\":\"/w/a.pdf\"}]}}"
            << QStringList{"a.pdf"};
        QTest::newRow("no path, name shown") << "{\"voice\":\"\",\"listed\":[{\"file\":\"a.pdf\"},{\"file\":\"b.pdf\"}],\n"
"                  \"presentation\":{\"mode\":\"files\",\"files\":[{\"path\":\"/w/a.pdf\"}]}}"
                                          << QStringList{"b.pdf"};
        // a.pdf is in the first group and is hidden, e.pdf is in the fifth and stays. Having both
        // in one row shows that the limit of 4 groups is what decides.
        QTest::newRow("fifth group does not hide")
            << "{\"voice\":\"\",\"listed\":[{\"file\":\"e.pdf\"},{\"file\":\"a.pdf\"}],\"presentation\":{\"mode\":\"files\",\"groups\":[\n"
"                  {\"label\":\"1\",\"items\":[{\"path\":\"/g/a.pdf\"}]},{\"label\":\"2\",\"items\":[]},{\"label\":\"3\",\"items\":[]},\n"
"                  {\"label\":\"4\",\"items\":[]},{\"label\":\"5\",\"items\":[{\"path\":\"/g/e.pdf\"}]}]}}"
            << QStringList{"e.pdf"};
        // The group has nine items and the ninth lies past the limit of 8, so 9.pdf is not shown
        // by the card and has to stay in the list.
        QTest::newRow("ninth item does not hide")
            << "{\"voice\":\"\",\"listed\":[{\"file\":\"9.pdf\"}],\"presentation\":{\"mode\":\"files\",\"groups\":[{\"label\":\"g\",\"items\":[\n"
"                  {\"path\":\"/g/1.pdf\"},{\"path\":\"/g/2.pdf\"},{\"path\":\"/g/3.pdf\"},{\"path\":\"/g/4.pdf\"},{\"path\":\"/g/5.pdf\"},\n"
"                  {\"path\":\"/g/6.pdf\"},{\"path\":\"/g/7.pdf\"},{\"path\":\"/g/8.pdf\"},{\"path\":\"/g/9.pdf\"}]}]}}"
            << QStringList{"9.pdf"};
        QTest::newRow("presentation without files or groups") << "{\"voice\":\"\",\"listed\":[{\"file\":\"a.pdf\"}],\n"
"                  \"presentation\":{\"mode\":\"answer\",\"answer\":{\"hero\":\"42\"}}}"
                                                             << QStringList{"a.pdf"};
    }
    void dedupedListed()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, kept);
        const auto listed = transcript::dedupedListed(response(answer.toUtf8().constData()));
        // The function returns an optional, so this check must come before the loop dereferences
        // it.
        QVERIFY(listed);
        QStringList names;
        for (const ListedFile &f : *listed)
            names << f.file;
        QCOMPARE(names, kept);
    }

    // The timeline of an answer, group by group, with the Undo all row after
    // two or more moves and a show-more node past four listed files.
    void timelineNodes_data()
    {
        // Expected values are the node kinds in order. Empty arrays give no nodes, just like lists
        // that are absent.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one move, no undo all") << "{\"voice\":\"\",\"moved\":[{\"file\":\"a.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work\"}]}"
                                              << QStringList{"moved"};
        // The JSON names its lists in exactly the reverse of the expected order, which proves that
        // the order of the timeline is fixed and not taken from the answer. With two moves,
        // undoAll stands right after the moves and before the renames.
        QTest::newRow("every kind")
            << "{\"voice\":\"\",\"listed\":[{\"file\":\"l.txt\"}],\"uncertain\":[{\"file\":\"u.doc\",\"hint\":\"Which?\"}],\n"
"                  \"deleted\":[{\"file\":\"d.tmp\"}],\"created\":[{\"path\":\"~/Work/New\",\"type\":\"folder\"}],\n"
"                  \"renamed\":[{\"from\":\"old.pdf\",\"to\":\"new.pdf\",\"path\":\"~/Work\"}],\n"
"                  \"moved\":[{\"file\":\"a.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work\"},{\"file\":\"b.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work\"}]}"
            << QStringList{"moved", "moved", "undoAll", "renamed", "created", "deleted", "uncertain", "listed"};
        // The first four files are drawn and the fifth is folded into showMore. With exactly four,
        // as in the next row, there is nothing to fold and no such node.
        QTest::newRow("five listed")
            << "{\"voice\":\"\",\"listed\":[{\"file\":\"1\"},{\"file\":\"2\"},{\"file\":\"3\"},{\"file\":\"4\"},{\"file\":\"5\"}]}"
            << QStringList{"listed", "listed", "listed", "listed", "showMore"};
        QTest::newRow("four listed") << "{\"voice\":\"\",\"listed\":[{\"file\":\"1\"},{\"file\":\"2\"},{\"file\":\"3\"},{\"file\":\"4\"}]}"
                                     << QStringList{"listed", "listed", "listed", "listed"};
        QTest::newRow("empty lists") << "{\"voice\":\"\",\"moved\":[],\"listed\":[]}" << QStringList{};
        // Path escapes, markup and empty names still give one node each, because building the
        // timeline only shows text. Turning a name into a file is a separate step, tested in
        // resolverRefusesEscapes.
        QTest::newRow("hostile names are only text")
            << "{\"voice\":\"\",\"moved\":[{\"file\":\"../../etc/passwd\",\"from\":\"~/Inbox\",\"to\":\"~/Work\"}],\n"
"                  \"uncertain\":[{\"file\":\"<b>x</b>\",\"hint\":\"\"}],\"listed\":[{\"file\":\"\"},{\"file\":\"/\"}]}"
            << QStringList{"moved", "uncertain", "listed", "listed"};
    }
    void timelineNodes()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        TranscriptMessage m;
        // The leading :: is needed because QFETCH has declared a local string called `answer`,
        // which hides the helper function of that name.
        m.setMessage(::answer(response(answer.toUtf8().constData())));
        QCOMPARE(kinds(m), expected);
    }

    void nodeContents()
    {
        TranscriptMessage m;
        touch(H("Work/Invoices/a.pdf"));
        // Covers both forms of a destination, a folder for a.pdf and a full path for b.pdf, and a
        // created entry with and without a type. Of these files a.pdf alone exists on disk.
        m.setMessage(answer(response("{\"voice\":\"\",\"moved\":[\n"
"            {\"file\":\"a.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work/Invoices\"},\n"
"            {\"file\":\"b.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work/Invoices/b.pdf\"}],\n"
"            \"created\":[{\"path\":\"~/Work/New\"},{\"path\":\"~/Work/note.txt\",\"type\":\"file\"}],\n"
"            \"listed\":[{\"file\":\"1\"},{\"file\":\"2\"},{\"file\":\"3\"},{\"file\":\"4\"},{\"file\":\"5\"}]}")));
        const QVariantMap present = nodeOf(m, "moved", 0);
        QCOMPARE(present.value("destination").toString(), QString("\u2192 Work/Invoices"));
        QCOMPARE(present.value("location").toString(), H("Work/Invoices/a.pdf"));
        QCOMPARE(present.value("undone").toBool(), false);
        // Nothing at b's destination (a later step may have carried it on):
        // still not undone, its undo still offered.
        QCOMPARE(nodeOf(m, "moved", 1).value("undone").toBool(), false);
        QCOMPARE(nodeOf(m, "undoAll", -1).value("count").toInt(), 2);
        QCOMPARE(nodeOf(m, "created", 0).value("symbol").toString(), QString("folder.badge.plus"));
        // An entry without a type is drawn as a folder and has no location. The one typed "file"
        // gets its location although note.txt was never made here, so a location does not prove
        // that the file exists.
        QCOMPARE(nodeOf(m, "created", 0).value("location").toString(), QString());
        QCOMPARE(nodeOf(m, "created", 1).value("symbol").toString(), QString("doc.badge.plus"));
        QCOMPARE(nodeOf(m, "created", 1).value("location").toString(), H("Work/note.txt"));
        // Five listed less the four drawn leaves 1. The visible label tells the number still
        // hidden, while the accessible name tells the total of 5.
        QCOMPARE(nodeOf(m, "showMore", -1).value("label").toString(), QString("Show 1 more"));
        QCOMPARE(nodeOf(m, "showMore", -1).value("accessibleName").toString(), QString("Show all 5 referenced files"));
        m.showMoreListed();
        QCOMPARE(kinds(m).count("listed"), 5);
        QVERIFY(!kinds(m).contains("showMore"));
        // The same message again (a streamed answer that grew) keeps the expansion.
        m.setMessage(m.message());
        QCOMPARE(kinds(m).count("listed"), 5);
    }

    // Both forms of a move's destination reach the same file.
    // Only a leading "~" is the home folder: one inside a name stays.
    void movedTarget_data()
    {
        // If the destination already ends in the moved file's name it is the full path, otherwise
        // the name is added to it. A trailing slash must not lead to a double one.
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("target");
        QTest::newRow("folder") << "~/Work/Invoices" << "Work/Invoices/a.pdf";
        QTest::newRow("full path") << "~/Work/Invoices/a.pdf" << "Work/Invoices/a.pdf";
        QTest::newRow("folder with slash") << "~/Work/Invoices/" << "Work/Invoices/a.pdf";
        QTest::newRow("tilde inside a name") << "~/Work/Archive~2024" << "Work/Archive~2024/a.pdf";
        // Replacing "~/" anywhere in the text would put the home path into the middle of "Old
        // ~/a.pdf". Only the leading one may be expanded.
        QTest::newRow("tilde before a slash inside") << "~/Work/Old ~/a.pdf" << "Work/Old ~/a.pdf";
    }
    void movedTarget()
    {
        QFETCH(QString, to);
        QFETCH(QString, target);
        const MovedFile move{"a.pdf", "~/Inbox", to, std::nullopt, std::nullopt};
        QCOMPARE(transcript::movedTarget(move), H(target));
        // No file is made in this test, so both places follow from the answer alone: the target
        // while the move stands, and the source folder with the file's name once it is undone.
        QCOMPARE(transcript::movedLocation(move, false), H(target));
        QCOMPARE(transcript::movedLocation(move, true), H("Inbox/a.pdf"));
    }

    // Names the answer wrote are bare names: anything that is a path is
    // refused before the disk is asked, and what is found must lie in an
    // approved folder or inbox.
    void resolverRefusesEscapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::newRow("bare name in an approved folder") << "report.pdf" << "Work/Deep/report.pdf";
        QTest::newRow("bare name in an inbox") << "scan.png" << "Inbox/scan.png";
        QTest::newRow("parent escape") << "../secret.txt" << "";
        QTest::newRow("nested escape") << "../../etc/passwd" << "";
        // This row and the next have no slash in them, so refusing names that contain a slash
        // would not be enough to stop them.
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("relative path") << "Deep/report.pdf" << "";
        QTest::newRow("absolute path") << "/etc/passwd" << "";
        QTest::newRow("tilde path") << "~/secret.txt" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("in Downloads, which is not approved") << "private.txt" << "";
        QTest::newRow("outside every folder") << "secret.txt" << "";
    }
    void resolverRefusesEscapes()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        // The files outside the permitted folders exist in every row, so an empty result means
        // refused and not merely missing. For example, "../secret.txt" taken from Work would reach
        // this very file.
        touch(H("secret.txt"));
        touch(H("Downloads/private.txt"));
        touch(H("Work/Deep/report.pdf"));
        touch(H("Inbox/scan.png"));
        const auto resolved = transcript::resolveByName(name);
        QCOMPARE(resolved.value_or(QString()), found.isEmpty() ? QString() : H(found));
        // A listed file without a path must go through the same refusals as the bare lookup, hence
        // the same expectation.
        const auto listed = transcript::resolveListed(ListedFile{name, std::nullopt, std::nullopt});
        QCOMPARE(listed.value_or(QString()), found.isEmpty() ? QString() : H(found));
    }

    // A listed file's full path wins over its name, as long as it is
    // permitted; a path outside the approved folders falls back to the name.
    void listedPrefersFullPath()
    {
        touch(H("Work/A/report.pdf"));
        touch(H("Work/B/report.pdf"));
        touch(H("secret/report.pdf"));
        QCOMPARE(transcript::resolveListed({"report.pdf", std::nullopt, QString("~/Work/B/report.pdf")}),
                 std::optional(H("Work/B/report.pdf")));
        // A path may contain ".." as long as the place it ends at is permitted: Work/A/../B comes
        // out as Work/B, and the result is given in its resolved form.
        QCOMPARE(transcript::resolveListed({"report.pdf", std::nullopt, H("Work/A/../B/report.pdf")}),
                 std::optional(H("Work/B/report.pdf")));
        // The path in `secret` is not permitted, so the name is searched instead. Work/A and
        // Work/B both hold a report.pdf and either may be found, so the check asks only for a
        // place under Work.
        const auto fallback = transcript::resolveListed({"report.pdf", std::nullopt, H("secret/report.pdf")});
        QVERIFY(fallback);
        QVERIFY(fallback->startsWith(H("Work/")));
        // Here the fallback is closed as well: the path is not permitted and the name is itself a
        // path, so nothing is returned.
        QCOMPARE(transcript::resolveListed({"../secret/report.pdf", std::nullopt, H("secret/report.pdf")}), std::nullopt);
    }

    // The file a row hands to the preview and the drag: only one inside the
    // approved folders; a file the answer moved out of them, a created one
    // elsewhere, a hostile name and an attachment from outside give none.
    void fileForPassesAccessPolicy_data()
    {
        // The part after '#' is the index within the kind, so "moved#1" is the second move.
        // Without it the index is 0.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("want");
        QTest::newRow("moved into an approved folder") << "moved" << "Work/Invoices/a.pdf";
        QTest::newRow("moved out of them") << "moved#1" << "";
        QTest::newRow("renamed") << "renamed" << "Work/b-new.pdf";
        QTest::newRow("created elsewhere") << "created" << "";
        QTest::newRow("listed by a hostile name") << "listed" << "";
        QTest::newRow("uncertain bare name") << "uncertain" << "Work/Deep/c.txt";
        QTest::newRow("no such kind") << "deleted" << "";
        QTest::newRow("attachment inside") << "attachment" << "Work/Deep/c.txt";
        QTest::newRow("attachment outside") << "attachment#1" << "";
        // Spells the same file that the "attachment inside" row accepts, but as a relative path,
        // which gives no file. Attachments are matched by absolute path.
        QTest::newRow("attachment relative") << "attachment#2" << "";
    }
    void fileForPassesAccessPolicy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, want);
        // All the files named by the rows are really there, the ones outside the approved folders
        // included, so an empty answer comes from the policy and not from a missing file.
        touch(H("Work/Invoices/a.pdf"));
        touch(H("Downloads/x.pdf"));
        touch(H("Work/b-new.pdf"));
        touch(H("Work/Deep/c.txt"));
        touch(H("made.txt"));
        TranscriptMessage m;
        m.setMessage(answer(response(R"({"voice": "Done.",
            "moved": [{"file": "a.pdf", "from": "~/Inbox", "to": "~/Work/Invoices"},
                      {"file": "x.pdf", "from": "~/Work", "to": "~/Downloads"}],
            "renamed": [{"from": "b.pdf", "to": "b-new.pdf", "path": "~/Work"}],
            "created": [{"path": "~/made.txt", "type": "file"}],
            "listed": [{"file": "../Downloads/x.pdf"}],
            "uncertain": [{"file": "c.txt", "hint": "?"}]})")));
        const QStringList parts = kind.split('#');
        const int index = parts.size() > 1 ? parts[1].toInt() : 0;
        QString got;
        if (parts[0] == "attachment")
            got = m.attachmentFile(QStringList{H("Work/Deep/c.txt"), H("Downloads/x.pdf"), "Work/Deep/c.txt"}[index]);
        else
            got = m.fileFor(parts[0], index);
        QCOMPARE(got, want.isEmpty() ? QString() : H(want));
    }

    // A row dragged out of the transcript hands the desktop a staged copy,
    // never the file itself; a file outside the approved folders drags
    // nothing.
    void dragOutNamesTheStagedCopy()
    {
        const QString source = m_home->writeFile("Work/report.pdf", "%PDF-1.4 report");
        const QString outside = m_home->writeFile("Downloads/private.pdf", "%PDF-1.4 private");
        TranscriptFileDrag drag;
        drag.cache = DragCopyCache::create(m_home->path() + "/copies");
        // The drag asks this function for its roots, so the test sets Work directly and does not
        // depend on the stored defaults.
        drag.approvedRoots = [this] { return QStringList{H("Work")}; };
        std::unique_ptr<QMimeData> payload;
        int drags = 0;
        // Stands in for the desktop's drag, which would wait for a real pointer. It takes
        // ownership of the data, and resetting `payload` frees what an earlier drag left. A failed
        // QVERIFY here leaves just the lambda, but the test is still marked as failed.
        drag.runDrag = [&](QMimeData *data) {
            ++drags;
            payload.reset(data);
            QVERIFY(drag.active());
        };
        drag.start(source);
        // start() may return before the copy has been staged, so the test waits for the payload.
        // Once it has arrived the drag must be over, which the next check relies on.
        QTRY_VERIFY_WITH_TIMEOUT(payload != nullptr, 10000);
        QVERIFY(!drag.active());
        QCOMPARE(payload->urls().size(), 1);
        const QString dragged = payload->urls().first().toLocalFile();
        QVERIFY2(dragged != source, qPrintable(dragged));
        // The slash after the root matters: without it a sibling folder whose name merely begins
        // with the same letters would pass.
        QVERIFY2(dragged.startsWith(drag.cache->root() + '/'), qPrintable(dragged));
        QCOMPARE(QFileInfo(dragged).fileName(), QString("report.pdf"));
        QFile copy(dragged);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("%PDF-1.4 report"));
        QVERIFY(QFile::exists(source));

        // The spy has to exist before start(), or a signal sent during that call would be missed.
        QSignalSpy failed(&drag, &TranscriptFileDrag::stagingFailed);
        drag.start(outside);
        QTRY_COMPARE(failed.size(), 1);
        // Still 1, from the first file: the refused one never reached runDrag.
        QCOMPARE(drags, 1);
        QVERIFY(!drag.active());
    }

    // The node actions hand the right name back to the chat screen.
    void referenceNames()
    {
        TranscriptMessage m;
        QStringList names;
        connect(&m, &TranscriptMessage::referenceRequested, this, [&](const QString &n) { names << n; });
        m.setMessage(answer(response("{\"voice\":\"\",\"moved\":[{\"file\":\"a.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work\"}],\n"
"            \"renamed\":[{\"from\":\"old.pdf\",\"to\":\"new.pdf\"}],\"uncertain\":[{\"file\":\"u.doc\",\"hint\":\"\"}],\n"
"            \"listed\":[{\"file\":\"l.txt\"}],\"created\":[{\"path\":\"~/Work/New\"}]}")));
        // Six requests give four names. A rename hands back the new name, while a created entry
        // and an index past the end of the list send nothing.
        m.reference("moved", 0);
        m.reference("renamed", 0);
        m.reference("uncertain", 0);
        m.reference("listed", 0);
        m.reference("created", 0);
        m.reference("listed", 7);
        QCOMPARE(names, (QStringList{"a.pdf", "new.pdf", "u.doc", "l.txt"}));
    }

    void chipsFollowLatestAndLoading()
    {
        TranscriptMessage m;
        // Five chips are given and at most three are offered, and those need three things at once:
        // the message is the latest, suggestions are enabled and nothing is loading. The steps
        // below switch these one at a time.
        m.setMessage(answer(response("{\"voice\":\"\",\"chips\":[{\"label\":\"1\",\"prompt\":\"p1\"},{\"label\":\"2\",\"prompt\":\"p2\"},\n"
"            {\"label\":\"3\",\"prompt\":\"p3\"},{\"label\":\"4\",\"prompt\":\"p4\"},{\"label\":\"5\",\"prompt\":\"p5\"}]}")));
        QVERIFY(m.chips().isEmpty());
        m.setLatest(true);
        QVERIFY(m.chips().isEmpty()); // no one to send to
        m.setSuggestionsEnabled(true);
        QCOMPARE(m.chips().size(), 3);
        m.setLoading(true);
        QVERIFY(m.chips().isEmpty());
        m.setLoading(false);
        QStringList sent;
        connect(&m, &TranscriptMessage::suggestionChosen, this, [&](const QString &p) { sent << p; });
        // The index counts the offered chips from 0, so 2 is the third one, and its prompt is sent
        // rather than its label.
        m.suggest(2);
        QCOMPARE(sent, QStringList{"p3"});
    }

    void pendingStatus()
    {
        TranscriptMessage m;
        m.setPending(true);
        QCOMPARE(m.statusText(), QString("Working on it\u2026"));
        QCOMPARE(m.toolSymbol(), QString("ellipsis"));
        // The last entry is the one shown as status, and it replaces the general "Working on it…"
        // that stands while there are none. The symbol follows the tool name separately.
        m.setLiveThinking({"Looking", "Reading", "Moving invoice.pdf"});
        m.setLiveToolName("move_file");
        QCOMPARE(m.statusText(), QString("Moving invoice.pdf"));
        QCOMPARE(m.toolSymbol(), QString("arrow.right.doc.on.clipboard"));
    }

    // Undo from the transcript over a real journal: moves made the way the
    // chat makes them, then undone by their node and by Undo all.
    void undoOverTheJournal()
    {
        JournalledStore store(m_home->path() + "/test.store");
        const auto &container = store.container;
        QVERIFY(container);
        const QStringList roots{H("Work"), H("Inbox")};
        ChatMoveJournalCore &journal = *store.journal;
        QList<MovedFile> moved;
        // Each move follows the order the journal expects: prepared, begun in the journal,
        // performed on disk, then finished. The id of the prepared move goes into MovedFile, and
        // through it the undo finds the journal row again.
        for (const QString name : {"a.pdf", "b.pdf", "c.pdf"}) {
            touch(H("Inbox/" + name), name.toUtf8());
            auto move = ChatFileMove::prepare(H("Inbox/" + name), H("Work/" + name), roots);
            QVERIFY(move);
            QVERIFY(journal.beginChatMove(*move, std::nullopt));
            QVERIFY(move->perform(roots));
            QVERIFY(journal.finishChatMove(move->id));
            moved << MovedFile{name, "~/Inbox", "~/Work", std::nullopt, move->id};
        }
        QuimoResponse r;
        r.moved = moved;
        auto undo = std::make_shared<RecordingUndo>();
        undo->inner = std::make_shared<JournalChatMoveUndo>(container);
        int fileChanges = 0;
        // Counts the file-change notices, since adding a bool adds 1 or 0. The lambda refers to a
        // local, while its context `this` outlives the function, so the connection has to be cut
        // by hand before the test ends.
        const auto posted = connect(&NotificationCenter::instance(), &NotificationCenter::posted, this,
                                    [&](const QString &name) { fileChanges += name == "QuimoFileChange"; });

        TranscriptMessage m;
        m.setUndo(undo);
        m.setMessage(answer(r));
        QVERIFY(m.isUndoAllShown());

        // One node.
        QVERIFY(QCoro::waitFor(m.undo(1)));
        QVERIFY(exists(H("Inbox/b.pdf")));
        QVERIFY(!exists(H("Work/b.pdf")));
        QVERIFY(m.isMoveUndone(1));
        // After the undo the node points to where the file is now, so preview and drag work on the
        // file back in the inbox.
        QCOMPARE(nodeOf(m, "moved", 1).value("location").toString(), H("Inbox/b.pdf"));
        QCOMPARE(fileChanges, 1);
        // Its row is closed: a second undo of it is not offered by the journal.
        QVERIFY(!QCoro::waitFor(undo->inner->undoMove(moved[1])));

        // Undo all does the rest, last listed first, skipping the one done.
        undo->asked.clear();
        QCoro::waitFor(m.undoAll());
        // b.pdf was undone above and is not asked for again. The others go in reverse, so a later
        // step over the same file would be taken back before an earlier one.
        QCOMPARE(undo->asked, (QStringList{"c.pdf", "a.pdf"}));
        QVERIFY(exists(H("Inbox/a.pdf")) && exists(H("Inbox/c.pdf")));
        QVERIFY(!m.isUndoAllShown());
        QVERIFY(!kinds(m).contains("undoAll"));
        // One notice from the single undo and one for each of the two files undone here.
        QCOMPARE(fileChanges, 3);
        disconnect(posted);

        // A fresh entry over the same answer: the journal says every move
        // is undone, so every node is, and none offers its undo.
        // (The screen hands the entry its undo after its message.)
        TranscriptMessage again;
        // Message first, then undo. The next test hands them over the other way round, and the
        // undone moves must be read back in both cases.
        again.setMessage(answer(r));
        again.setUndo(undo);
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY(again.isMoveUndone(i));
        undo->asked.clear();
        // An undone move is refused by the message itself: the result is false and the undo behind
        // it is not asked at all.
        QVERIFY(!QCoro::waitFor(again.undo(0)));
        QVERIFY(undo->asked.isEmpty());
        m.setUndo(nullptr);
        again.setUndo(nullptr);
    }

    // One answer moved a file and then carried it on (renamed it, moved it
    // again): undoing the first move, from its own row or through Undo all,
    // undoes the later steps first and puts the file back where it was
    // before the answer, unchanged; the journal closes every row as undone.
    void undoOfAChainPutsTheFileBack_data()
    {
        QTest::addColumn<QStringList>("steps"); // each step's destination, from ~/
        QTest::addColumn<bool>("throughUndoAll");
        // The last step of each chain changes the name and keeps the folder, so a rename is
        // journalled as a move within one folder.
        const QStringList moveRename{"Work/Taxes/2024/Telekom M\u00E4rz.pdf", "Work/Taxes/2024/2024-03 Telekom.pdf"};
        const QStringList moveMoveRename{"Work/Taxes/Telekom M\u00E4rz.pdf", "Work/Taxes/2024/Telekom M\u00E4rz.pdf",
                                         "Work/Taxes/2024/2024-03 Telekom.pdf"};
        QTest::newRow("move, rename; the move's own undo") << moveRename << false;
        QTest::newRow("move, rename; undo all") << moveRename << true;
        QTest::newRow("move, move, rename; the first move's own undo") << moveMoveRename << false;
        QTest::newRow("move, move, rename; undo all") << moveMoveRename << true;
    }
    void undoOfAChainPutsTheFileBack()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, throughUndoAll);
        JournalledStore store(m_home->path() + "/test.store");
        const auto &container = store.container;
        QVERIFY(container);
        const QStringList roots{H("Work"), H("Inbox")};
        ChatMoveJournalCore &journal = *store.journal;
        mkdirs(H("Work/Taxes/2024"));
        const QString original = H("Inbox/Telekom M\u00E4rz.pdf");
        const QByteArray bytes("%PDF-1.4 the March bill");
        touch(original, bytes);
        QList<MovedFile> moved;
        QList<QUuid> ids;
        // Follows the file: each step starts where the one before it ended. After the loop it
        // holds the last destination, which must be empty once everything is undone.
        QString at = original;
        for (const QString &step : steps) {
            auto move = ChatFileMove::prepare(at, H(step), roots);
            QVERIFY(move);
            QVERIFY(journal.beginChatMove(*move, std::nullopt));
            QVERIFY(move->perform(roots));
            QVERIFY(journal.finishChatMove(move->id));
            const QFileInfo from(at);
            const QFileInfo to(H(step));
            // Field order is new name, source folder, target folder, old name and journal id. For
            // the rename in the short chain the two folders are the same, Work/Taxes/2024, the old
            // name is "Telekom März.pdf" and the new one "2024-03 Telekom.pdf".
            moved << MovedFile{to.fileName(), from.path(), to.path(), from.fileName(), move->id};
            ids << move->id;
            at = H(step);
        }
        QuimoResponse r;
        r.moved = moved;
        auto undo = std::make_shared<JournalChatMoveUndo>(container);
        TranscriptMessage m;
        m.setUndo(undo);
        m.setMessage(answer(r));
        // Right after the answer every step offers its undo.
        for (int i = 0; i < moved.size(); ++i)
            QVERIFY(!m.isMoveUndone(i));
        // Both ways must end in the same state. Asking for move 0 alone has to take back the later
        // steps too, since the file is no longer where move 0 put it.
        if (throughUndoAll)
            QCoro::waitFor(m.undoAll());
        else
            QVERIFY(QCoro::waitFor(m.undo(0)));
        QCOMPARE(readAll(original), bytes);
        QVERIFY(!exists(at));
        // Every step counts as undone, even when only the first was asked for, and the check
        // against the journal below must agree with the nodes.
        for (int i = 0; i < moved.size(); ++i)
            QVERIFY(m.isMoveUndone(i));
        // Nothing is left to undo, so Undo all leaves, however it was undone.
        QVERIFY(!m.isUndoAllShown());
        QCOMPARE(nodeOf(m, "moved", 0).value("location").toString(), original);
        QCOMPARE(QCoro::waitFor(undo->undoneMoves(ids)), QSet<QUuid>(ids.begin(), ids.end()));
        // The transcript made again from the store (a screen switch, a
        // restart) reads the undone moves back and offers no Undo all.
        TranscriptMessage again;
        again.setUndo(undo);
        again.setMessage(answer(r));
        for (int i = 0; i < moved.size(); ++i)
            QTRY_VERIFY(again.isMoveUndone(i));
        QVERIFY(!again.isUndoAllShown());
        QVERIFY(nodeOf(again, "undoAll", -1).isEmpty());
        again.setUndo(nullptr);
        m.setUndo(nullptr);
    }

    // A file the user moved elsewhere after the chat moved it: the journal
    // refuses, the row goes back to finished and the node shows Retry Undo.
    void undoOfAFileMovedMeanwhileFails()
    {
        JournalledStore store(m_home->path() + "/test.store");
        const auto &container = store.container;
        const QStringList roots{H("Work"), H("Inbox")};
        ChatMoveJournalCore &journal = *store.journal;
        touch(H("Inbox/a.pdf"), "a");
        auto move = ChatFileMove::prepare(H("Inbox/a.pdf"), H("Work/a.pdf"), roots);
        // The order of the operands is the order of the work: && stops at the first failure, so a
        // null move is never dereferenced and a move that was not performed is never marked
        // finished.
        QVERIFY(move && journal.beginChatMove(*move, std::nullopt) && move->perform(roots) && journal.finishChatMove(move->id));
        QuimoResponse r;
        r.moved = QList<MovedFile>{{"a.pdf", "~/Inbox", "~/Work", std::nullopt, move->id}};
        TranscriptMessage m;
        m.setUndo(std::make_shared<JournalChatMoveUndo>(container));
        m.setMessage(answer(r));
        // Replaced by another file of the same name after the transcript was shown.
        QVERIFY(QFile::remove(H("Work/a.pdf")));
        // Same path, different file. The undo must notice that this is not the file it moved, as
        // carrying it to the inbox would take away something the answer never touched.
        touch(H("Work/a.pdf"), "someone else's");
        QVERIFY(!QCoro::waitFor(m.undo(0)));
        QVERIFY(!m.isMoveUndone(0));
        QCOMPARE(nodeOf(m, "moved", 0).value("undoFailed").toBool(), true);
        QCOMPARE(readAll(H("Work/a.pdf")), QByteArray("someone else's"));
        QVERIFY(!exists(H("Inbox/a.pdf")));
        m.setUndo(nullptr);
    }

    // A file that is not where its move put it is not undone for that: only
    // the undone keys and the journal say so. Undo all asks for every move.
    void notAtItsDestinationIsNotUndone()
    {
        touch(H("Work/Other/a.pdf"));
        touch(H("Work/b.pdf"));
        QuimoResponse r;
        // The ids are freshly made and belong to no journal row, and a.pdf lies in another folder
        // than its move says. Neither may turn a node into an undone one.
        r.moved = QList<MovedFile>{{"a.pdf", "~/Inbox", "~/Work", std::nullopt, QUuid::createUuid()},
                                   {"b.pdf", "~/Inbox", "~/Work/b.pdf", std::nullopt, QUuid::createUuid()}};
        auto undo = std::make_shared<RecordingUndo>();
        TranscriptMessage m;
        m.setUndo(undo);
        m.setMessage(answer(r));
        QVERIFY(!m.isMoveUndone(0));
        QVERIFY(!m.isMoveUndone(1));
        QCoro::waitFor(m.undoAll());
        // Both are asked for, last first, although a.pdf is missing from its destination. A
        // RecordingUndo with no inner undo and no failing names agrees to each, so the Undo all
        // row goes away.
        QCOMPARE(undo->asked, (QStringList{"b.pdf", "a.pdf"}));
        QVERIFY(!m.isUndoAllShown());
    }

    // An undo refused on the way (the folder it came from is no longer
    // approved) is logged and leaves the row finished, so that it can be
    // undone once the folder is approved again.
    void refusedUndoLeavesTheRowUndoable()
    {
        JournalledStore store(m_home->path() + "/test.store");
        const auto &container = store.container;
        const QStringList roots{H("Work"), H("Inbox")};
        ChatMoveJournalCore &journal = *store.journal;
        touch(H("Inbox/a.pdf"), "a");
        auto move = ChatFileMove::prepare(H("Inbox/a.pdf"), H("Work/a.pdf"), roots);
        QVERIFY(move && journal.beginChatMove(*move, std::nullopt) && move->perform(roots) && journal.finishChatMove(move->id));
        const MovedFile moved{"a.pdf", "~/Inbox", "~/Work", std::nullopt, move->id};
        JournalChatMoveUndo undo(container);

        // Makes Work the inbox in place of Inbox. The file itself is still in a permitted folder,
        // but the place it has to return to no longer is.
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Work"}));
        {
            // The inner block ends the capture before the second undo, so the log line is looked
            // for in the refused attempt alone.
            LogCapture log;
            QVERIFY(!QCoro::waitFor(undo.undoMove(moved)));
            QVERIFY(log.contains("[Quimo] chat undo failed: "));
        }
        QVERIFY(exists(H("Work/a.pdf")));
        UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStrings({"~/Inbox"}));
        // The same move now succeeds, which shows that the refusal did not close its journal row.
        QVERIFY(QCoro::waitFor(undo.undoMove(moved)));
        QCOMPARE(readAll(H("Inbox/a.pdf")), QByteArray("a"));
    }

    // Undo all with a failure keeps its row, enabled again, with the same
    // count; a move without a history row is never undone.
    void undoAllWithFailures()
    {
        touch(H("Work/a.pdf"));
        touch(H("Work/b.pdf"));
        QuimoResponse r;
        r.moved = QList<MovedFile>{{"a.pdf", "~/Inbox", "~/Work", std::nullopt, QUuid::createUuid()},
                                   {"b.pdf", "~/Inbox", "~/Work", std::nullopt, QUuid::createUuid()}};
        auto undo = std::make_shared<RecordingUndo>();
        // With a.pdf refused, b.pdf succeeds. As b.pdf is asked first, this alone does not show
        // whether a failure stops the run.
        undo->failing = {"a.pdf"};
        TranscriptMessage m;
        m.setUndo(undo);
        m.setMessage(answer(r));
        QCoro::waitFor(m.undoAll());
        QCOMPARE(undo->asked, (QStringList{"b.pdf", "a.pdf"}));
        QVERIFY(m.isMoveUndone(1));
        QVERIFY(!m.isMoveUndone(0));
        QVERIFY(m.isUndoAllShown());
        QVERIFY(!m.undoingAll());
        // The count stays at 2, the number of moves in the answer, though one of them is done. The
        // note gives the failed share separately, as 1 of 2.
        QCOMPARE(nodeOf(m, "undoAll", -1).value("count").toInt(), 2);
        // The move that stayed shows as failed, and the row says so.
        QCOMPARE(nodeOf(m, "moved", 0).value("undoFailed").toBool(), true);
        QCOMPARE(nodeOf(m, "moved", 1).value("undoFailed").toBool(), false);
        QCOMPARE(nodeOf(m, "undoAll", -1).value("note").toString(),
                 QString("1 of 2 moves couldn't be undone. Try Undo again on each."));
        undo->failing.clear();
        undo->asked.clear();
        QCoro::waitFor(m.undoAll());
        // The second run skips b.pdf, which is already undone, and asks for the one that failed.
        // Its success clears the failed mark and removes the row.
        QCOMPARE(undo->asked, QStringList{"a.pdf"});
        QVERIFY(!m.isUndoAllShown());
        QCOMPARE(nodeOf(m, "moved", 0).value("undoFailed").toBool(), false);

        // With neither a container nor a move id there is no history row to look up. The undo just
        // answers false, and this is not logged as a failed undo.
        JournalChatMoveUndo journalless(nullptr);
        LogCapture log;
        QVERIFY(!QCoro::waitFor(journalless.undoMove({"a.pdf", "~/Inbox", "~/Work", std::nullopt, std::nullopt})));
        QVERIFY(!log.contains("chat undo failed"));
    }

    // Every kind of row drawn offscreen: no QML warning, and what the rows
    // show. With QUIMO_SCREENSHOT_DIR set, a picture of the long answer.
    // Space over a file an answer presents in the chat previews that file.
    void spaceOnAPresentedFile()
    {
        // canonicalFilePath() resolves symbolic links, which a temporary folder may lie behind, so
        // the paths written to the answer and compared at the end agree. It returns an empty
        // string for a missing path, so the folder must exist, as init() sees to.
        const QString work = QFileInfo(H("Work")).canonicalFilePath();
        touch(work + "/a.txt");
        touch(work + "/b.txt");
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quimo.Transcript\n"
                          "Window { id: root; required property var message; width: 480; height: 400; visible: true; color: \"#1c1c22\"\n"
                          "    TranscriptMessageView { x: 10; width: 460; message: root.message } }",
                          QUrl("qrc:/presented.qml"));
        // Declared before `root`, so the window is destroyed first and its bindings never look at
        // a message that is gone.
        TranscriptMessage message;
        // The two-argument arg() fills both places in one pass, so a "%2" that happened to be in
        // the first path would not be replaced.
        const QByteArray raw = QStringLiteral(R"({"voice":"","presentation":{"mode":"files","files":[{"path":"%1"},{"path":"%2"}]}})")
                                   .arg(work + "/a.txt", work + "/b.txt").toUtf8();
        message.setMessage(answer(response(raw.constData())));
        // `message` is a required property, so it has to be given at creation. Setting it
        // afterwards would be too late and the window would not be made.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"message", QVariant::fromValue(&message)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A QML singleton belongs to its engine, so it is fetched from this one to get the same
        // preview object that the rows use.
        auto *look = engine.singletonInstance<QuickLook *>(qmlTypeId("Quimo.Banner", 1, 0, "QuickLook"));
        QVERIFY(look);
        look->setPreviewerServiceForTesting(QString());

        QTRY_COMPARE(itemsNamed(window, "fileRow").size(), 2);
        QQuickItem *row = itemsNamed(window, "fileRow").at(0);
        QTest::mouseMove(window, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        // The key acts on the row under the pointer, so the hover must have arrived before Space
        // is pressed.
        QTRY_VERIFY(row->property("hovered").toBool());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(look->shown());
        QCOMPARE(look->shownPath(), work + "/a.txt");
        look->close();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
    // What a screen reader reads of each message: the words shown, as plain
    // text on an object reached from the window, for the person's message,
    // the answer's text and an answer card's lines; the selectable ones also
    // through their text, as a screen reader reads it word by word.
    void messageTextsReachAssistiveTools_data()
    {
        QTest::addColumn<bool>("fromThePerson");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QByteArray>("presentation");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("selectable");

        const QString hostile = QStringLiteral("Filed \u202Eevil.pdf\nunder Taxes.");
        QTest::newRow("the person's message") << true << hostile << QByteArray() << "userText" << NameDisplay::prose(hostile) << true;
        QTest::newRow("the answer's text") << false << hostile << QByteArray() << "answerText" << NameDisplay::prose(hostile) << true;
        const QByteArray card = R"({"mode":"answer","answer":{"context":"Spent in March","hero":"\u20AC1,240",
            "body":"On invoices","breakdown":[{"label":"Food","value":"\u20AC400"}],"total":{"label":"Total","value":"\u20AC1,240"}}})";
        QTest::newRow("a card's caption") << false << "Your March invoices add up to \u20AC1,240." << card << "answerCaption"
                                          << QStringLiteral("\u201CYour March invoices add up to \u20AC1,240.\u201D") << false;
        QTest::newRow("a card's context") << false << QString() << card << "context" << QStringLiteral("Spent in March") << false;
        QTest::newRow("a card's hero") << false << QString() << card << "hero" << QStringLiteral("\u20AC1,240") << true;
        QTest::newRow("a card's body") << false << QString() << card << "body" << QStringLiteral("On invoices") << false;
        QTest::newRow("a breakdown's label") << false << QString() << card << "label" << QStringLiteral("Food") << false;
        QTest::newRow("a breakdown's value") << false << QString() << card << "value" << QStringLiteral("\u20AC400") << true;
        // The value in a card block uses the same item name as the one in a breakdown, so this row
        // covers a second place where "value" is drawn.
        const QByteArray cards = R"({"mode":"cards","cards":[{"title":"Flight","blocks":[{"type":"keyvalue","label":"gate","value":"B12"}]}]})";
        QTest::newRow("a card block's value") << false << QString() << cards << "value" << QStringLiteral("B12") << true;
    }
    void messageTextsReachAssistiveTools()
    {
        QFETCH(bool, fromThePerson);
        QFETCH(QString, content);
        QFETCH(QByteArray, presentation);
        QFETCH(QString, item);
        QFETCH(QString, words);
        QFETCH(bool, selectable);
        // As under a screen reader: the items' own accessibility set-up runs.
        QAccessible::setActive(true);
        // A failed check returns from the function early, and the active state belongs to the
        // whole process. The guard switches it off on every way out.
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quimo.Transcript\n"
                          "Window { id: root; required property var message; width: 480; height: 600; visible: true; color: \"#1c1c22\"\n"
                          "    TranscriptMessageView { x: 10; width: 460; message: root.message } }",
                          QUrl("qrc:/spoken.qml"));
        agent::ChatMessage said;
        if (fromThePerson) {
            said.role = agent::ChatRole::user;
            said.content = content;
        } else {
            // Without a presentation the answer is plain text with an empty voice. Otherwise the
            // row's JSON object is set in as it stands, so it must be complete by itself.
            const QByteArray raw = presentation.isEmpty() ? QByteArray(R"({"voice":""})")
                                                          : QByteArray(R"({"voice":"","presentation":)") + presentation + '}';
            said = answer(response(raw.constData()), content);
        }
        TranscriptMessage message;
        message.setMessage(said);
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"message", QVariant::fromValue(&message)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(!itemsNamed(window, item).isEmpty());
        QQuickItem *shown = itemsNamed(window, item).first();
        QCOMPARE(shown->property("text").toString(), words);

        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(shown);
        // Two separate checks: the text has an accessible interface of its own, and walking down
        // from the window leads to it. An item could have the first and still not be found by a
        // screen reader.
        QVERIFY2(spoken, "the text is not on the accessibility tree");
        QVERIFY2(reaches(QAccessible::queryAccessibleInterface(window), spoken), "the text is not reached from the window");
        QCOMPARE(spoken->role(), QAccessible::StaticText);
        QVERIFY(!spoken->state().invisible);
        QCOMPARE(spoken->text(QAccessible::Name), words);
        // Selectable text must also offer the text interface, through which a reader steps by
        // character or word. The others are checked by name only.
        if (selectable) {
            QAccessibleTextInterface *text = spoken->textInterface();
            QVERIFY(text);
            // Lines are read as the paragraphs of the text.
            QCOMPARE(text->text(0, text->characterCount()).replace(QChar::ParagraphSeparator, u'\n'), words);
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
    void bubblesDrawWithoutWarnings()
    {
        touch(H("Work/Invoices/invoice-march.pdf"));
        touch(H("Work/Invoices/invoice-april.pdf"));
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        QQmlComponent component(&engine);
        component.setData("\n"
"import QtQuick\n"
"import Quimo.Transcript\n"
"Window {\n"
"    id: root\n"
"    required property var rows\n"
"    width: 640; height: 1500; color: \"#1c1c22\"; visible: true\n"
"    Column {\n"
"        x: 20; y: 12; width: root.width - 40; spacing: 16\n"
"        Repeater {\n"
"            model: root.rows\n"
"            delegate: TranscriptMessageView { required property var modelData; width: parent.width; message: modelData }\n"
"        }\n"
"    }\n"
"}", QUrl("qrc:/transcript.qml"));
        // Compiling is checked apart from creating, so an error in the QML text or in an import is
        // reported with its own message.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));

        // The rows are held by pointer because the vector grows while longRow and cardRow are in
        // use: moving the unique_ptrs leaves the messages where they are. They are declared before
        // `root`, so they outlive the window.
        std::vector<std::unique_ptr<TranscriptMessage>> rows;
        auto add = [&](const agent::ChatMessage &msg) {
            rows.push_back(std::make_unique<TranscriptMessage>());
            rows.back()->setMessage(msg);
            return rows.back().get();
        };
        agent::ChatMessage user;
        user.role = agent::ChatRole::user;
        user.content = "Sort my invoices from this month, and tell me which ones you are unsure about.";
        user.attachedFiles = {H("Inbox/invoice-march.pdf"), H("Inbox/a very long scanned receipt name 2024.png"), "/tmp/notes"};
        user.flowBadges = QList<agent::FlowBadge>{{QString("folder"), "Clean up"}, {std::nullopt, "Downloads"}};
        add(user);
        // A user message with neither text nor files, to see that its bubble is still drawn, at
        // the size of its padding.
        agent::ChatMessage empty;
        empty.role = agent::ChatRole::user;
        add(empty);
        agent::ChatMessage long_ = answer(response("{\"voice\":\"\",\"moved\":[\n"
"            {\"file\":\"invoice-march.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work/Invoices\"},\n"
"            {\"file\":\"invoice-april.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work/Invoices/invoice-april.pdf\"},\n"
"            {\"file\":\"gone.pdf\",\"from\":\"~/Inbox\",\"to\":\"~/Work/Invoices\"}],\n"
"            \"renamed\":[{\"from\":\"scan0001.pdf\",\"to\":\"2024-03 Electricity.pdf\",\"path\":\"~/Work/Bills\"}],\n"
"            \"created\":[{\"path\":\"~/Work/Invoices\",\"type\":\"folder\"},{\"path\":\"~/Work/Invoices/index.md\",\"type\":\"file\"}],\n"
"            \"deleted\":[{\"file\":\"invoice-march (copy).pdf\"}],\n"
"            \"uncertain\":[{\"file\":\"receipt.jpg\",\"hint\":\"This looks like a receipt from a trip, but it could also be a business expense. Where should it go? It is dated 12 March and mentions a hotel.\"}],\n"
"            \"listed\":[{\"file\":\"a.txt\"},{\"file\":\"b.txt\"},{\"file\":\"c.txt\"},{\"file\":\"d.txt\"},{\"file\":\"e.txt\"}],\n"
"            \"chips\":[{\"label\":\"Sort April too\",\"prompt\":\"Sort April's invoices the same way\"},{\"label\":\"Undo\",\"prompt\":\"Undo that\"}]}"),
            "I moved two invoices to Work/Invoices, renamed a scan, and made a folder. One file needs you.");
        // Three steps and a duration of 6.3 give the header "3 steps · 6s" checked below. The card
        // further down has 0.4 s and no steps, hence "Replied in under 1s".
        long_.toolCalls = {"Looking in Inbox", "Reading invoice-march.pdf", "Moving invoice-march.pdf to Invoices, which is a long step description that wraps"};
        long_.turnDuration = 6.3;
        TranscriptMessage *longRow = add(long_);
        longRow->setLatest(true);
        longRow->setSuggestionsEnabled(true);
        agent::ChatMessage card = answer(response("{\"voice\":\"\",\"presentation\":{\"mode\":\"answer\",\"answer\":{\"hero\":\"€1,240\",\"body\":\"Spent on invoices in March\"}}}"),
                                         "Your March invoices add up to €1,240.");
        card.turnDuration = 0.4;
        TranscriptMessage *cardRow = add(card);
        cardRow->setShowsAvatar(false);
        // Made without add(), because a pending row has no message yet: what it shows comes from
        // the live thinking and the tool name.
        auto pending = std::make_unique<TranscriptMessage>();
        pending->setPending(true);
        pending->setLiveThinking({"Looking in Downloads", "Reading the invoices of March to find the totals"});
        pending->setLiveToolName("read_file");
        rows.push_back(std::move(pending));

        QVariantList list;
        for (const auto &row : rows)
            list << QVariant::fromValue(row.get());
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"rows", list}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Leaves the event loop time for the layout to settle before sizes and positions are read.
        QTest::qWait(50);

        // Items are looked up again on each call, since a change in the model may destroy
        // delegates and create others. Keep names rather than item pointers across such a change.
        auto all = [&](const QString &name) { return itemsNamed(window, name); };
        auto texts = [&](const QString &name) {
            QStringList out;
            for (QQuickItem *i : all(name))
                out << i->property("text").toString();
            return out;
        };
        QCOMPARE(all("userBubble").size(), 2);
        QCOMPARE(texts("badgeLabel"), (QStringList{NameDisplay::text("Clean up"), NameDisplay::text("Downloads")}));
        QCOMPARE(all("attachedFileChip").size(), 3);
        QCOMPARE(all("userText").size(), 1);
        // The empty user bubble is only its padding.
        const QList<QQuickItem *> bubbles = all("bubble");
        QCOMPARE(bubbles.last()->width(), 32.0);
        QCOMPARE(bubbles.last()->height(), 24.0);
        QCOMPARE(bubbles.first()->x() >= 60, true);
        QCOMPARE(texts("activityTitle"), (QStringList{"3 steps \u00B7 6s", "Replied in under 1s"}));
        QCOMPARE(all("movedNode").size(), 3);
        // gone.pdf is not at its destination, which does not make it undone.
        QCOMPARE(texts("undoneLabel").size(), 0);
        // One button for each of the three moves and then the row for the group, whose label
        // carries their number.
        QCOMPARE(texts("undoLabel"), (QStringList{"Undo", "Undo", "Undo", "Undo all 3"}));
        // The second destination is a full path, Work/Invoices/invoice-april.pdf, and is cut to
        // its last two parts, so the file name shows in place of the first folder.
        QCOMPARE(texts("destination"), (QStringList{NameDisplay::text("\u2192 Work/Invoices"), NameDisplay::text("\u2192 Invoices/invoice-april.pdf"),
                                                    NameDisplay::text("\u2192 Work/Invoices")}));
        QCOMPARE(all("renamedNode").size(), 1);
        QCOMPARE(all("createdNode").size(), 2);
        QCOMPARE(all("deletedNode").size(), 1);
        QCOMPARE(all("uncertainNode").size(), 1);
        QCOMPARE(all("listedNode").size(), 4);
        QCOMPARE(texts("showMore"), QStringList{"Show 1 more"});
        QCOMPARE(all("separator").size(), 1);
        QCOMPARE(texts("answerCaption"), QStringList{"\u201CYour March invoices add up to \u20AC1,240.\u201D"});
        QCOMPARE(all("suggestionChip").size(), 2);
        QCOMPARE(texts("statusText"), QStringList{NameDisplay::text("Reading the invoices of March to find the totals")});
        // The row without identity keeps its room.
        QCOMPARE(all("assistantName").size(), 2);

        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOT_DIR"); !dir.isEmpty())
            window->grabWindow().save(dir + "/transcript-long.png");

        // The activity row opens into its steps; a row without steps cannot.
        auto click = [&](QQuickItem *item) {
            // Clicks the middle of the item, translated to window coordinates, so the item has to
            // lie inside the window and not be covered there.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        QVERIFY(all("stepText").isEmpty());
        const QList<QQuickItem *> headers = all("activityHeader");
        QCOMPARE(headers.size(), 2);
        click(headers[0]);
        QTRY_COMPARE(texts("stepText").size(), 3);
        click(headers[1]);
        // Still the three steps of the first row: the second header neither adds steps of its own
        // nor closes the row opened before.
        QCOMPARE(texts("stepText").size(), 3);
        // A suggestion chip sends its prompt.
        QStringList sent;
        connect(longRow, &TranscriptMessage::suggestionChosen, this, [&](const QString &p) { sent << p; });
        click(all("suggestionChip").first());
        QCOMPARE(sent, QStringList{"Sort April's invoices the same way"});

        // Undo fails without an undoer: the button reads Retry Undo.
        QVERIFY(!QCoro::waitFor(longRow->undo(0)));
        // The failed mark changes the node, and the view needs a turn of the event loop before the
        // new label can be read.
        QTest::qWait(20);
        QCOMPARE(texts("undoLabel").first(), QString("Retry Undo"));
        longRow->showMoreListed();
        QTest::qWait(20);
        QCOMPARE(all("listedNode").size(), 5);
        QVERIFY(texts("showMore").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the generated moc code has to be included
// after it. Without that include the meta-object, through which Qt Test finds the slots, would not
// be linked.
QTEST_MAIN(TestTranscript)
#include "tst_transcript.moc"
