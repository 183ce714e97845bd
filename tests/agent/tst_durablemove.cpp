#include "../files/FilesFixture.h"
#include "agent/DurableSortMove.h"
#include "agent/RuleHooks.h"

#include "agent/ChatEngine.h"
#include "agent/DurableMove.h"
#include "agent/DurableSortMove.h"
#include "agent/RunFiles.h"
#include "agent/SortRunState.h"
#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/SelfWrites.h"
#include "files/ContentAccessEpoch.h"
#include "files/StoreFileServices.h"
#include "files/VaultManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContext.h"
#include "model/VaultRecord.h"
#include "store/ChatMoveJournal.h"

#include <QDirIterator>

using namespace quimo;
using namespace quimo::agent;
using namespace quimo::test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool exists(const QString &path)
{
    return FileOps::captureIdentity(path).has_value();
}

int filesIn(const QString &folder)
{
    int n = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden); it.hasNext(); it.next())
        ++n;
    return n;
}

class FixedAccount : public AccountSource
{
public:
    explicit FixedAccount(std::optional<QString> id) : m_id(std::move(id)) {}
    std::optional<QString> accountID() const override { return m_id; }

private:
    std::optional<QString> m_id;
};

} // namespace

class TestDurableMove : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<ModelContainer> m_container;
    std::shared_ptr<ProjectToolContainer> m_slot;
    std::vector<std::unique_ptr<ModelContext>> m_readers;
    QString h;

    QString H(const QString &rel) const { return h + '/' + rel; }

    DurableMove mover(std::optional<QString> account = std::nullopt) const
    {
        return DurableMove(m_slot, std::make_shared<FixedAccount>(std::move(account)));
    }
    static DurableMoveRequest request(const QString &source, const QString &destination)
    {
        DurableMoveRequest r;
        r.input = json{{"source", toStd(source)}, {"destination", toStd(destination)}};
        return r;
    }
    std::vector<HistoryEntry> rows()
    {
        m_readers.push_back(*ModelContext::create(*m_container));
        return m_readers.back()->fetch<HistoryEntry>(FetchDescriptor()).value_or(std::vector<HistoryEntry>());
    }
    std::optional<HistoryEntry> row(const QUuid &id)
    {
        for (const HistoryEntry &e : rows())
            if (e.id() == id)
                return e;
        return std::nullopt;
    }
    // Nothing happened: the file is where it was, no row, no backup.
    void verifyUntouched(const DurableMoveResult &result)
    {
        QVERIFY(!result.receipt);
        QVERIFY(result.output.startsWith(QStringLiteral("{\"error\":")));
        QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("invoice"));
        QVERIFY(rows().empty());
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        touch(H("Inbox/invoice.pdf"), "invoice");
        touch(H("Inbox/other.pdf"), "other");
        mkdirs(H("Work/Finance/Statements"));
        approve({"~/Work", "~/Inbox"});
        StoreFileServices::install();
        m_container = ContainerFactory::makeContainer(m_home->path() + "/test.store");
        QVERIFY(m_container);
        m_slot = std::make_shared<ProjectToolContainer>(m_container);
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(true);
    }
    void cleanup()
    {
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(false);
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
        m_readers.clear();
        m_slot.reset();
        m_container.reset();
        m_home.reset();
    }

    void successJournalsBacksUpAndMoves()
    {
        ProjectSnapshot outer, inner, elsewhere;
        outer.name = "Work";
        outer.rootPath = "~/Work";
        inner.id = QUuid::createUuid();
        inner.name = "Finance";
        inner.rootPath = "~/Work/Finance";
        elsewhere.name = "Inbox";
        elsewhere.rootPath = "~/Inbox";
        DurableMoveRequest r = request("~/Inbox/invoice.pdf", H("Work/Finance/Statements"));
        r.projects = {outer, inner, elsewhere};
        r.expectedEpoch = ContentAccessEpoch::current();
        r.members = DurableMove::membersOf({H("Inbox/invoice.pdf")});
        std::optional<ChatFileMove> reported;
        const auto result = mover().execute(r, {}, [&](const ChatFileMove &m) { reported = m; });

        QVERIFY2(result.receipt, qPrintable(result.output));
        QVERIFY(DurableMove::isSuccess(result.output));
        QCOMPARE(result.output, DurableMove::successLine(H("Work/Finance/Statements/invoice.pdf")));
        QCOMPARE(reported, result.receipt);
        QCOMPARE(readAll(H("Work/Finance/Statements/invoice.pdf")), QByteArray("invoice"));
        QVERIFY(!exists(H("Inbox/invoice.pdf")));
        QCOMPARE(readAll(VaultManager::vaultDirectory() + '/' + result.receipt->vaultFilename), QByteArray("invoice"));
        const auto r2 = row(result.receipt->id);
        QVERIFY(r2);
        QVERIFY(!r2->isPending());
        QCOMPARE(r2->projectName(), std::optional<QString>("Finance")); // the innermost root
        QVERIFY(SelfWrites::consume(H("Work/Finance/Statements/invoice.pdf")));
        // One sentinel per process.
        const auto second = mover().execute(request(H("Inbox/other.pdf"), H("Work")));
        QVERIFY(second.output.startsWith(DurableMove::successSentinel()));
    }

    // The engine gets its store slot at construction; the start-up fills it
    // and every part sees it from then on, with no screen involved.
    void engineSeesTheContainerOnceStartUpSetsIt()
    {
        ChatEngine engine(std::make_shared<ProjectToolContainer>(), nullptr);
        const auto before = engine.durableMove().execute(request(H("Inbox/invoice.pdf"), H("Work")));
        QCOMPARE(before.output, DurableMove::errorObject("Move unavailable: storage, source, and destination are required."));
        engine.setProjectToolContainer(m_container);
        QVERIFY(engine.durableMove().execute(request(H("Inbox/invoice.pdf"), H("Work"))).receipt);
        QVERIFY(QCoro::waitFor(engine.projectTools().execute("add_rule", json::object())).startsWith("{\"error\": \"add_rule:"));
    }

    void existingDestinationIsNeverOverwritten()
    {
        touch(H("Work/invoice.pdf"), "kept");
        const auto result = mover().execute(request(H("Inbox/invoice.pdf"), H("Work")));
        QVERIFY2(result.receipt, qPrintable(result.output));
        QCOMPARE(readAll(H("Work/invoice.pdf")), QByteArray("kept"));
        QCOMPARE(result.receipt->destination, H("Work/invoice (1).pdf"));
        QCOMPARE(readAll(H("Work/invoice (1).pdf")), QByteArray("invoice"));
    }

    // Refusals before any work: nothing on disk, in the vault or in the journal.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("identity required") << "requireIdentity" << "The selected file changed. Take a fresh look before sorting.";
        QTest::newRow("account expected, none") << "noAccount" << "Account changed before the move.";
        QTest::newRow("account changed") << "otherAccount" << "Account changed before the move.";
        QTest::newRow("source a number") << "numberSource" << "Move unavailable: storage, source, and destination are required.";
        QTest::newRow("empty input") << "emptyInput" << "Move unavailable: storage, source, and destination are required.";
        QTest::newRow("no storage") << "noStorage" << "Move unavailable: storage, source, and destination are required.";
        QTest::newRow("outside the run") << "outsideRun" << "Move refused: that file is not one of the files of this request.";
        QTest::newRow("epoch moved before the start") << "staleEpoch" << DurableMove::cancellationMessage();
        QTest::newRow("cancelled") << "cancelled" << DurableMove::cancellationMessage();
        QTest::newRow("new name with a direction control")
            << "directionName" << "Move refused: the new name can't be a file name. The name holds a direction control character.";
        QTest::newRow("new name with a line break")
            << "lineBreakName" << "Move refused: the new name can't be a file name. The name holds a line break.";
        QTest::newRow("new name of 300 characters")
            << "longName" << "Move refused: the new name can't be a file name. The name is longer than 255 bytes.";
        // The plan's rule holds on every road: a new name keeps the file
        // visible and its extension.
        QTest::newRow("new name hides the file") << "hiddenName" << "Move refused: a new name keeps the file visible, with a name before its extension.";
        QTest::newRow("new name changes the extension") << "otherExtension" << "Move refused: a new name keeps the file's extension.";
        QTest::newRow("renaming off, no rule asks") << "renamingOff" << DurableMove::renamingOffMessage();
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H("Work"));
        std::optional<QString> account = "acct-1";
        CancellationToken cancel;
        if (kind == "requireIdentity")
            r.requireExpectedIdentity = true;
        if (kind == "noAccount") {
            r.expectedAccount = "acct-1";
            account.reset();
        }
        if (kind == "otherAccount")
            r.expectedAccount = "acct-2";
        if (kind == "numberSource")
            r.input["source"] = 7;
        if (kind == "emptyInput")
            r.input = json::object();
        if (kind == "noStorage")
            m_slot->set(nullptr);
        if (kind == "outsideRun")
            r.members = DurableMove::membersOf({H("Inbox/other.pdf")});
        if (kind == "staleEpoch") {
            r.expectedEpoch = ContentAccessEpoch::current();
            ContentAccessEpoch::advance();
        }
        if (kind == "cancelled")
            cancel.cancel();
        // Names the service gives the file as it moves.
        if (kind == "directionName")
            r.input["destination"] = toStd(H(QStringLiteral("Work/invoice\u202Efdp.exe")));
        if (kind == "lineBreakName")
            r.input["destination"] = toStd(H("Work/invoice\nfinal.pdf"));
        if (kind == "longName")
            r.input["destination"] = toStd(H("Work/" + QString(300, u'i') + ".pdf"));
        if (kind == "hiddenName")
            r.input["destination"] = toStd(H("Work/.invoice.pdf"));
        if (kind == "otherExtension")
            r.input["destination"] = toStd(H("Work/invoice.exe"));
        if (kind == "renamingOff") {
            r.input["destination"] = toStd(H("Work/clearer.pdf"));
            r.renamesNeedNamingRule = true;
        }
        const auto result = mover(account).execute(r, cancel);
        QCOMPARE(result.output, DurableMove::errorObject(message));
        verifyUntouched(result);
        QCOMPARE(filesIn(VaultManager::vaultDirectory()), 0);
    }

    // With renaming off, a file keeps its name unless a project's naming
    // scheme rules the folder it lands in; a move under its own name, and
    // every rename while renaming is on, go through.
    void renamingOffKeepsNames_data()
    {
        QTest::addColumn<bool>("renamesNeedNamingRule");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("moved");
        QTest::newRow("off, own name") << true << "Work/Finance/invoice.pdf" << true;
        QTest::newRow("off, into a folder") << true << "Work/Finance" << true;
        QTest::newRow("off, renamed where no rule names") << true << "Work/clearer.pdf" << false;
        QTest::newRow("off, renamed under a naming scheme") << true << "Work/Finance/Statements/2026-01 invoice.pdf" << true;
        QTest::newRow("on, renamed") << false << "Work/clearer.pdf" << true;
    }
    void renamingOffKeepsNames()
    {
        QFETCH(bool, renamesNeedNamingRule);
        QFETCH(QString, destination);
        QFETCH(bool, moved);
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H(destination));
        r.renamesNeedNamingRule = renamesNeedNamingRule;
        ProjectSnapshot project;
        project.id = QUuid::createUuid();
        project.name = "Work";
        project.rootPath = "~/Work";
        RuleSnapshot naming;
        naming.type = RuleType::namingScheme;
        naming.targetFolder = "Finance/Statements";
        project.rules.push_back(naming);
        r.projects = {project};
        const auto result = mover().execute(r);
        QCOMPARE(bool(result.receipt), moved);
        if (!moved) {
            QCOMPARE(result.output, DurableMove::errorObject(DurableMove::renamingOffMessage()));
            QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("invoice"));
        }
    }

    // The service knows a file of the request only as the request wrote it,
    // escaped onto one line: a name holding a line break is moved by that
    // escaped form (keeping its real name), and a file literally named as the
    // escape is another file, never taken for it.
    void escapedNamesMeanTheFilesOfTheRequest_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("landed");
        QTest::newRow("escaped, into a folder") << "~/Inbox/inv\\noice.pdf" << "~/Work" << "Work/inv\noice.pdf";
        QTest::newRow("escaped, its escaped name kept") << "~/Inbox/inv\\noice.pdf" << "~/Work/inv\\noice.pdf" << "Work/inv\noice.pdf";
        QTest::newRow("absolute and escaped") << "HOME/Inbox/inv\\noice.pdf" << "~/Work" << "Work/inv\noice.pdf";
        QTest::newRow("the literal twin is no member") << "~/Inbox/inv\\\\noice.pdf" << "~/Work" << "";
    }
    void escapedNamesMeanTheFilesOfTheRequest()
    {
        QFETCH(QString, named);
        QFETCH(QString, destination);
        QFETCH(QString, landed);
        named.replace("HOME", h);
        touch(H("Inbox/inv\noice.pdf"), "line break");
        touch(H("Inbox/inv\\noice.pdf"), "literal");
        RunFiles run({H("Inbox/inv\noice.pdf")});
        DurableMoveRequest r = request(named, destination);
        r.members = run.members();
        const auto result = mover().execute(r);
        QCOMPARE(bool(result.receipt), !landed.isEmpty());
        if (!landed.isEmpty())
            QCOMPARE(readAll(H(landed)), QByteArray("line break"));
        QCOMPARE(readAll(H("Inbox/inv\\noice.pdf")), QByteArray("literal"));
    }

    // Two names that differ only in their Unicode form are two files: the
    // run's member moves, its twin never does, whichever form the service
    // names; a missing form only helps to find the member on disk.
    void unicodeTwins_data()
    {
        QTest::addColumn<QString>("member");   // "nfd" or "nfc"
        QTest::addColumn<bool>("twinPresent");
        QTest::addColumn<QString>("named");    // the form the service names
        QTest::addColumn<bool>("moved");
        QTest::newRow("member alone, named as it is") << "nfd" << false << "nfd" << true;
        QTest::newRow("member alone, named in the other form") << "nfd" << false << "nfc" << true;
        QTest::newRow("both present, the member named") << "nfd" << true << "nfd" << true;
        QTest::newRow("both present, the twin named") << "nfd" << true << "nfc" << false;
        QTest::newRow("NFC member, the NFD twin named") << "nfc" << true << "nfd" << false;
    }
    void unicodeTwins()
    {
        QFETCH(QString, member);
        QFETCH(bool, twinPresent);
        QFETCH(QString, named);
        QFETCH(bool, moved);
        const QString nfd = QString::fromUtf8("Cafe\xcc\x81.pdf"); // e + combining acute
        const QString nfc = nfd.normalized(QString::NormalizationForm_C);
        const QString memberName = member == "nfd" ? nfd : nfc;
        const QString twinName = member == "nfd" ? nfc : nfd;
        touch(H("Inbox/") + memberName, "member");
        if (twinPresent)
            touch(H("Inbox/") + twinName, "twin");
        RunFiles run({H("Inbox/") + memberName});
        DurableMoveRequest r = request(H("Inbox/") + (named == "nfd" ? nfd : nfc), H("Work"));
        r.members = run.members();
        const auto result = mover().execute(r);
        QCOMPARE(bool(result.receipt), moved);
        QCOMPARE(readAll(H("Work/") + memberName), moved ? QByteArray("member") : QByteArray());
        QVERIFY(!exists(H("Work/") + twinName));
        if (twinPresent)
            QCOMPARE(readAll(H("Inbox/") + twinName), QByteArray("twin"));
        if (!moved)
            QCOMPARE(result.output, DurableMove::errorObject("Move refused: that file is not one of the files of this request."));
        if (result.receipt)
            run.follow(*result.receipt);
        // Afterwards the twin is never read or moved as a member.
        QVERIFY(!run.contentReadPaths().contains(H("Inbox/") + twinName));
        if (twinPresent) {
            DurableMoveRequest twin = request(H("Inbox/") + twinName, H("Work"));
            twin.members = run.members();
            QVERIFY(!mover().execute(twin).receipt);
        }
    }

    // A file put under a member's name after the run began is not the member.
    void anotherFileUnderAMembersName()
    {
        RunFiles run({H("Inbox/invoice.pdf")});
        touch(H("Inbox/replacement"), "a different file"); // made while the member exists: another inode
        QVERIFY(QFile::remove(H("Inbox/invoice.pdf")));
        QVERIFY(QFile::rename(H("Inbox/replacement"), H("Inbox/invoice.pdf")));
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H("Work"));
        r.members = run.members();
        const auto result = mover().execute(r);
        QCOMPARE(result.output, DurableMove::errorObject("Move refused: that file is not one of the files of this request."));
        QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("a different file"));
    }

    // A run follows its files across its own moves: the moved file may be
    // moved on (renamed) and read at its new path, its old path grants nothing.
    void runFollowsItsMoves()
    {
        RunFiles run({H("Inbox/invoice.pdf")});
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H("Work"));
        r.members = run.members();
        const auto first = mover().execute(r);
        QVERIFY2(first.receipt, qPrintable(first.output));
        run.follow(*first.receipt);
        QCOMPARE(run.contentReadPaths(), QStringList{H("Work/invoice.pdf")});

        DurableMoveRequest rename = request(H("Work/invoice.pdf"), H("Work/2024-invoice.pdf"));
        rename.members = run.members();
        QVERIFY(mover().execute(rename).receipt);
        touch(H("Inbox/invoice.pdf"), "a new file under the old name");
        DurableMoveRequest stale = request(H("Inbox/invoice.pdf"), H("Work"));
        stale.members = run.members();
        QVERIFY(!mover().execute(stale).receipt);
    }

    // The service's mv commands: refused forms touch nothing; each source is
    // one durable move with the run's epoch and members.
    void sortMoveCommands_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("lines"); // "ok" for a success line
        QTest::addColumn<int>("moved");
        const QString notMember = DurableMove::errorObject("Move refused: that file is not one of the files of this request.");
        QTest::newRow("three into a folder") << "command" << "mv ~/Inbox/a.pdf ~/Inbox/b.pdf ~/Inbox/c.pdf ~/Work/"
                                             << QStringList{"ok", "ok", "ok"} << 3;
        QTest::newRow("second not in the run") << "command" << "mv ~/Inbox/a.pdf ~/Inbox/other.pdf ~/Inbox/c.pdf ~/Work"
                                               << QStringList{"ok", notMember, "ok"} << 2;
        QTest::newRow("several into no folder") << "command" << "mv ~/Inbox/a.pdf ~/Inbox/b.pdf ~/Work/new.pdf"
                                                << QStringList{DurableSortMove::severalSourcesNeedAFolder()} << 0;
        QTest::newRow("an option") << "command" << "mv -f ~/Inbox/a.pdf ~/Work" << QStringList{DurableSortMove::optionsOrTooFewPaths()} << 0;
        QTest::newRow("one operand") << "command" << "mv ~/Inbox/a.pdf" << QStringList{DurableSortMove::optionsOrTooFewPaths()} << 0;
        QTest::newRow("-- dropped once") << "command" << "mv -- ~/Inbox/a.pdf ~/Work/renamed.pdf" << QStringList{"ok"} << 1;
        QTest::newRow("-name after --") << "command" << "mv -- -a.pdf ~/Work" << QStringList{DurableSortMove::optionsOrTooFewPaths()} << 0;
        QTest::newRow("a copy") << "command" << "cp ~/Inbox/a.pdf ~/Work" << QStringList{DurableSortMove::invalidCommand()} << 0;
        QTest::newRow("empty") << "command" << "" << QStringList{DurableSortMove::invalidCommand()} << 0;
        QTest::newRow("quoted semicolon") << "command" << "mv '~/Inbox/a;b.pdf' ~/Work" << QStringList{DurableSortMove::invalidCommand()} << 0;
        QTest::newRow("under cmd") << "cmd" << "mv ~/Inbox/a.pdf ~/Work" << QStringList{"ok"} << 1;
    }
    void sortMoveCommands()
    {
        QFETCH(QString, key);
        QFETCH(QString, command);
        QFETCH(QStringList, lines);
        QFETCH(int, moved);
        for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
            touch(H("Inbox/") + name, name);
        const RunScope run{ContentAccessEpoch::current(), DurableMove::membersOf({H("Inbox/a.pdf"), H("Inbox/b.pdf"), H("Inbox/c.pdf")})};
        json input = {{toStd(key), toStd(command)}};
        if (key == "cmd")
            input["command"] = 7; // not a text: "cmd" is read instead
        const auto result = DurableSortMove::execute(input, {}, run, mover(), ToolCommandReader());
        const QStringList got = result.output.split('\n');
        QCOMPARE(got.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i] == "ok" ? DurableMove::isSuccess(got[i]) : got[i] == lines[i], qPrintable(got[i]));
        QCOMPARE(int(result.receipts.size()), moved);
        if (moved == 0)
            QVERIFY(exists(H("Inbox/a.pdf")) && rows().empty());
    }

    // A run that moves one file again and again keeps its first backup (it
    // shows the file as it was) and stops at its allowance of moves with a
    // clear answer.
    void sortMovesKeepTheFirstBackupAndStopAtTheAllowance()
    {
        touch(H("Inbox/a.pdf"), "a");
        RunScope run{ContentAccessEpoch::current(), DurableMove::membersOf({H("Inbox/a.pdf")}), {}, 3};
        QStringList names{"Work/a.pdf", "Work/b.pdf", "Work/c.pdf", "Work/d.pdf"};
        QString from = H("Inbox/a.pdf");
        QStringList answers;
        std::vector<ChatFileMove> receipts;
        for (const QString &name : names) {
            const json input = {{"command", toStd("mv '" + from + "' '" + H(name) + "'")}};
            const auto result = DurableSortMove::execute(input, {}, run, mover(), ToolCommandReader());
            answers << result.output;
            for (const ChatFileMove &receipt : result.receipts) {
                run.members = DurableMove::membersOf({receipt.destination});
                run.earlierMoves.push_back(receipt);
                --run.movesAllowed;
                receipts.push_back(receipt);
                from = receipt.destination;
            }
        }
        QCOMPARE(int(receipts.size()), 3);
        QCOMPARE(answers.last(), DurableSortMove::moveLimitReached());
        QVERIFY(exists(H("Work/c.pdf")) && !exists(H("Work/d.pdf")));
        QCOMPARE(filesIn(VaultManager::vaultDirectory()), 1);
        for (const ChatFileMove &receipt : receipts)
            QCOMPARE(receipt.vaultFilename, receipts.front().vaultFilename);

        // Edited after its last move, the file is copied afresh.
        touch(H("Work/c.pdf"), "a, edited");
        run.movesAllowed = 1;
        const json again = {{"command", toStd("mv '" + H("Work/c.pdf") + "' '" + H("Work/e.pdf") + "'")}};
        const auto edited = DurableSortMove::execute(again, {}, run, mover(), ToolCommandReader());
        QCOMPARE(int(edited.receipts.size()), 1);
        QVERIFY(edited.receipts.front().vaultFilename != receipts.front().vaultFilename);
        QCOMPARE(filesIn(VaultManager::vaultDirectory()), 2);
    }

    // One mv of several sources stops where the allowance ends.
    void severalSourcesStopAtTheAllowance()
    {
        for (const char *name : {"a.pdf", "b.pdf", "c.pdf"})
            touch(H("Inbox/") + name, name);
        const RunScope run{ContentAccessEpoch::current(),
                           DurableMove::membersOf({H("Inbox/a.pdf"), H("Inbox/b.pdf"), H("Inbox/c.pdf")}), {}, 1};
        const auto result = DurableSortMove::execute(json{{"command", "mv ~/Inbox/a.pdf ~/Inbox/b.pdf ~/Inbox/c.pdf ~/Work/"}},
                                                     {}, run, mover(), ToolCommandReader());
        const QStringList lines = result.output.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(DurableMove::isSuccess(lines[0]));
        QCOMPARE(lines[1], DurableSortMove::moveLimitReached());
        QCOMPARE(lines[2], DurableSortMove::moveLimitReached());
        QVERIFY(exists(H("Inbox/b.pdf")) && exists(H("Inbox/c.pdf")));
    }

    // The run's allowance: a round's and the whole run's.
    void runMoveAllowance()
    {
        SortRunState run;
        ChatFileMove receipt;
        receipt.source = H("Inbox/a.pdf");
        receipt.destination = H("Work/a.pdf");
        for (int i = 0; i < SortRunState::kMovesPerRound; ++i)
            run.recordMove(receipt);
        QCOMPARE(run.movesAllowed(), 0);
        run.roundIndex = 1;
        QCOMPARE(run.movesAllowed(), SortRunState::kMovesPerRun - SortRunState::kMovesPerRound);
        for (int i = 0; i < SortRunState::kMovesPerRun - SortRunState::kMovesPerRound; ++i)
            run.recordMove(receipt);
        run.roundIndex = 2;
        QCOMPARE(run.movesAllowed(), 0);
    }

    void changedSourceIsRefused()
    {
        const auto before = FileOps::captureIdentity(H("Inbox/invoice.pdf"));
        QVERIFY(before);
        SourceIdentity expected{before->device, before->inode + 1, 7, std::nullopt};
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H("Work"));
        r.expectedIdentity = expected;
        const auto result = mover().execute(r);
        QCOMPARE(result.output, DurableMove::errorObject("Move refused: the source changed while preparing its backup."));
        verifyUntouched(result);
    }

    void epochChangeBetweenCheckAndRenameDeletesTheRow()
    {
        DurableMoveRequest r = request(H("Inbox/invoice.pdf"), H("Work"));
        r.expectedEpoch = ContentAccessEpoch::current();
        DurableMove m = mover();
        bool journalled = false;
        m.setStageHookForTesting([&](DurableMove::Stage stage, const ChatFileMove &move) {
            if (stage == DurableMove::Stage::journalled) {
                journalled = row(move.id).has_value();
                ContentAccessEpoch::advance();
            }
            return true;
        });
        const auto result = m.execute(r);
        QVERIFY(journalled);
        QCOMPARE(result.output, DurableMove::errorObject(DurableMove::cancellationMessage()));
        verifyUntouched(result);
        QVERIFY(!exists(H("Work/invoice.pdf")));
    }

    // The file changes after its backup or after its journal row: the move is
    // refused and its row closed at once, with the backup of the file as it
    // was kept; the next start finds nothing open either.
    void refusedMoveClosesItsRow_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("changed after the backup") << int(DurableMove::Stage::prepared);
        QTest::newRow("changed after the journal row") << int(DurableMove::Stage::journalled);
    }
    void refusedMoveClosesItsRow()
    {
        QFETCH(int, stage);
        DurableMove m = mover();
        QString vaultFile;
        m.setStageHookForTesting([&](DurableMove::Stage at, const ChatFileMove &move) {
            vaultFile = VaultManager::vaultDirectory() + '/' + move.vaultFilename;
            if (int(at) == stage)
                touch(H("Inbox/invoice.pdf"), "invoice, edited meanwhile");
            return true;
        });
        const auto result = m.execute(request(H("Inbox/invoice.pdf"), H("Work")));
        QCOMPARE(result.output, DurableMove::errorObject("Move refused: the source changed while preparing its backup."));
        QCOMPARE(readAll(H("Inbox/invoice.pdf")), QByteArray("invoice, edited meanwhile"));
        QVERIFY(!exists(H("Work/invoice.pdf")));
        QVERIFY(rows().empty());
        auto context = *ModelContext::create(*m_container);
        QVERIFY(ChatMoveJournalCore(*context).recoverPendingChatMoves().has_value());
        QVERIFY(rows().empty());
        QCOMPARE(context->fetchCount<VaultRecord>().value_or(0), 1);
        QCOMPARE(readAll(vaultFile), QByteArray("invoice"));
    }

    void renameFailureWithdrawsTheSelfWrite()
    {
        DurableMove m = mover();
        m.setStageHookForTesting([&](DurableMove::Stage stage, const ChatFileMove &move) {
            if (stage == DurableMove::Stage::journalled)
                touch(move.destination, "arrived meanwhile");
            return true;
        });
        const auto result = m.execute(request(H("Inbox/invoice.pdf"), H("Work")));
        QVERIFY(!result.receipt);
        QCOMPARE(readAll(H("Work/invoice.pdf")), QByteArray("arrived meanwhile"));
        QVERIFY(rows().empty());
        QVERIFY(!SelfWrites::consume(H("Work/invoice.pdf")));
    }

    void protectedFolderIsNeverADestination()
    {
        approve({"~", "~/Inbox"});
        mkdirs(AppPaths::dataDir() + "/Inside");
        const auto result = mover().execute(request(H("Inbox/invoice.pdf"), AppPaths::dataDir() + "/Inside"));
        QCOMPARE(result.output, DurableMove::errorObject(
                                    ChatFileMoveError::of(ChatFileMove::Failure::invalidPath).localizedDescription()));
        verifyUntouched(result);
    }

    // The process stops at each point of the move; the next start's recovery
    // leaves the file in exactly one place and the journal in step with it.
    void crashPoints_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<bool>("moved");
        QTest::newRow("after the backup") << int(DurableMove::Stage::prepared) << false;
        QTest::newRow("after the journal row") << int(DurableMove::Stage::journalled) << false;
        QTest::newRow("after the rename") << int(DurableMove::Stage::renamed) << true;
    }
    void crashPoints()
    {
        QFETCH(int, stage);
        QFETCH(bool, moved);
        DurableMove m = mover();
        QUuid id;
        m.setStageHookForTesting([&](DurableMove::Stage at, const ChatFileMove &move) {
            id = move.id;
            return int(at) != stage;
        });
        const auto result = m.execute(request(H("Inbox/invoice.pdf"), H("Work")));
        QVERIFY(!result.receipt);

        auto context = *ModelContext::create(*m_container);
        QVERIFY(ChatMoveJournalCore(*context).recoverPendingChatMoves().has_value());
        QCOMPARE(exists(H("Work/invoice.pdf")), moved);
        QCOMPARE(exists(H("Inbox/invoice.pdf")), !moved);
        const auto r = row(id);
        QCOMPARE(r.has_value(), moved);
        if (r)
            QVERIFY(!r->isPending());
    }
};

QTEST_GUILESS_MAIN(TestDurableMove)
#include "tst_durablemove.moc"
