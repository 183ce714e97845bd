#include "ToolsFixture.h"

#include "core/SelfWrites.h"
#include "support/FifoTrap.h"
#include "tools/ToolExecutor.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/xattr.h>

using namespace quimo;
using namespace quimo::test;

namespace {
const QString kForbidden = QStringLiteral(
    "{\"error\": \"Character not allowed in run_command. Unicode filenames, including emoji, are supported; control "
    "characters and shell metacharacters are not.\"}");
const QString kDotDot = QStringLiteral(
    "{\"error\": \"Paths containing .. are not allowed in run_command. Use absolute paths from approved folders. "
    "(Audit Stage 13d — symlink/.. interaction is unsafe in tool argv.)\"}");
const QString kAllowlist = QStringLiteral(
    "{\"error\": \"Only mv, mkdir, and mdls are allowed in run_command. Use move_file for file moves, make_folder for "
    "new folders, list_folder for directory inspection, find_files_or_folders for search, get_metadata for structured "
    "file metadata.\"}");

QString denied(const QString &shown)
{
    return QStringLiteral("{\"error\": \"Access denied. '") + shown
           + QStringLiteral("' is outside approved folders. Only use paths from the folder tree above.\"}");
}

QString run(const QString &command, bool receipt = false)
{
    return ToolExecutor::executeRunCommand(json{{"command", command.toStdString()}}, receipt);
}
} // namespace

class TestCommand : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsHome> m_home;

private slots:
    void init() { m_home = std::make_unique<ToolsHome>(); }
    void cleanup()
    {
        ToolExecutor::setCommandProgramForTesting(QStringLiteral("mkdir"), {});
        ToolExecutor::setCommandTimeoutForTesting(std::nullopt);
        m_home.reset();
    }

    // Strings a hostile or confused model may send: each is refused before
    // anything runs, with the exact answer, and nothing is created.
    void hostileCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("semicolon") << "mkdir ~/Work/a; rm -rf ~" << kForbidden;
        QTest::newRow("command substitution") << "mkdir ~/Work/$(id)" << kForbidden;
        QTest::newRow("backticks") << "mkdir ~/Work/`id`" << kForbidden;
        QTest::newRow("newline") << "mkdir ~/Work/a\nmkdir ~/Outside/b" << kForbidden;
        QTest::newRow("tab") << "mkdir\t~/Work/a" << kForbidden;
        QTest::newRow("escaped apostrophe") << "mkdir '~/Work/it'\\''s'" << kForbidden;
        QTest::newRow("other user's home") << "mkdir ~root/x" << denied("/root/x");
        QTest::newRow("unknown user's home") << "mkdir ~nosuchuserhere/x" << denied("~nosuchuserhere/x");
        QTest::newRow("dot dot") << "mkdir ../../etc" << kDotDot;
        QTest::newRow("dot dot inside the roots") << "mkdir ~/Work/Clients/../new" << kDotDot;
        QTest::newRow("link out of the roots") << "mkdir ~/Work/escape/new" << denied("~/Outside/new");
        QTest::newRow("outside") << "mkdir -p ~/Outside/x" << denied("~/Outside/x");
        QTest::newRow("mv") << "mv ~/Work/plan.txt ~/Outside/"
                            << "{\"error\":\"Moves require the durable operation runner. Use move_file.\"}";
        QTest::newRow("ls") << "ls ~/Work" << kAllowlist;
        QTest::newRow("full path of mkdir") << "/usr/bin/mkdir ~/Work/x" << kAllowlist;
        QTest::newRow("mkdir mode option")
            << "mkdir -m 777 ~/Work/x"
            << "{\"error\": \"mkdir only supports -p in run_command. Got unexpected option: -m. Use make_folder for new "
               "folders.\"}";
        QTest::newRow("mdls text content")
            << "mdls -name kMDItemTextContent ~/Work/plan.txt"
            << "{\"error\": \"mdls cannot return Spotlight content-preview attributes (kMDItemTextContent). Use mdls "
               "-name with metadata attributes only (e.g., kMDItemWhereFroms, kMDItemContentType, kMDItemFSSize), or "
               "use get_metadata.\"}";
        QTest::newRow("mdls lyrics in capitals")
            << "mdls -name KMDITEMLYRICS ~/Work/plan.txt"
            << "{\"error\": \"mdls cannot return Spotlight content-preview attributes (kMDItemTextContent). Use mdls "
               "-name with metadata attributes only (e.g., kMDItemWhereFroms, kMDItemContentType, kMDItemFSSize), or "
               "use get_metadata.\"}";
        QTest::newRow("mdls attribute with low line")
            << "mdls -name kMDItem_X ~/Work/plan.txt"
            << "{\"error\": \"mdls -name attribute must be alphanumeric (e.g., kMDItemWhereFroms). Got: kmditem_x\"}";
        QTest::newRow("mdls path first")
            << "mdls ~/Work/plan.txt -name kMDItemFSSize"
            << "{\"error\": \"mdls -name must precede paths. Standard form: mdls -name <attribute> <path>.\"}";
        QTest::newRow("mdls bare")
            << "mdls ~/Work/plan.txt"
            << "{\"error\": \"mdls requires explicit -name <attribute> scoping in Quimo. Use e.g. mdls -name "
               "kMDItemWhereFroms <path>, or get_metadata for structured output.\"}";
        QTest::newRow("mdls other option")
            << "mdls -raw ~/Work/plan.txt"
            << "{\"error\": \"mdls only supports -name <attribute> in run_command. Got unexpected option: -raw. Use "
               "get_metadata for structured output.\"}";
        QTest::newRow("unterminated quote")
            << "mkdir '~/Work/a"
            << "{\"error\": \"Could not parse run_command input as argv. Use simple `cmd arg1 arg2` form with optional "
               "quoted paths.\"}";
        QTest::newRow("spaces only") << "   " << "{\"error\": \"empty command\"}";
        QTest::newRow("empty") << "" << "{\"error\": \"no command provided\"}";
    }
    void hostileCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        const QStringList before = QDir(m_home->h).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(run(command, true), expected);
        QCOMPARE(QDir(m_home->h).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(m_home->h + "/Work/x"));
        QVERIFY(!QFileInfo::exists(m_home->h + "/Outside/new"));
    }

    void forbiddenCharacterIsLogged()
    {
        LogCapture log;
        QCOMPARE(run("mkdir ~/Work/a;b"), kForbidden);
        QVERIFY(log.contains("[Quimo] ToolExecutor: BLOCKED run_command — forbidden character U+003B"));
    }

    void mkdirAnswers()
    {
        const QString h = m_home->h;
        // The exclusive receipt: exactly the sentinel, and only without -p.
        QCOMPARE(run("mkdir ~/Work/New", true), ToolExecutor::mkdirSuccessSentinel());
        QVERIFY(QFileInfo(h + "/Work/New").isDir());
        QCOMPARE(run("mkdir -p ~/Work/Deep/Er", true), QStringLiteral("(no output)"));
        QVERIFY(QFileInfo(h + "/Work/Deep/Er").isDir());
        QCOMPARE(run("mkdir 'Quoted Name'"), QStringLiteral("(no output)"));
        // A relative path is made absolute against the working folder (the
        // first approved root) before it is checked, and that is what runs.
        QVERIFY(QFileInfo(h + "/Work/Quoted Name").isDir());
        QCOMPARE(run("mkdir ~/Work/With\\ Space"), QStringLiteral("(no output)"));
        QVERIFY(QFileInfo(h + "/Work/With Space").isDir());

        // mkdir's own error, home shown as "~"; nothing stays registered.
        const QString again = run("mkdir ~/Work/New", true);
        QVERIFY2(again.contains("~/Work/New") && again.contains("File exists"), qPrintable(again));
        QVERIFY(!again.contains(h));
        const QString missing = run("mkdir ~/Work/No/Parent", true);
        QVERIFY2(missing.contains("No such file"), qPrintable(missing));
        QVERIFY(!SelfWrites::consume(h + "/Work/No/Parent"));
        QVERIFY(!SelfWrites::consume(h + "/Work/No"));
        QVERIFY(SelfWrites::consume(h + "/Work/Deep/Er"));
        QVERIFY(SelfWrites::consume(h + "/Work/Deep"));

        const QString longName = run("mkdir ~/Work/" + QString(5000, 'a'));
        QVERIFY2(longName.contains("mkdir") && !longName.startsWith("{"), qPrintable(longName.left(200)));
    }

    // A folder on the way is swapped for a link to an unapproved folder
    // again and again while folders are made through each way the tools
    // make them: the check and the making see one folder, so none of them
    // ever lands outside.
    void folderSwappedForALinkMeanwhile_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("run_command mkdir") << 0;
        QTest::newRow("run_command mkdir -p") << 1;
        QTest::newRow("make_folder") << 2;
        QTest::newRow("open chat make_folder") << 3;
    }
    void folderSwappedForALinkMeanwhile()
    {
        QFETCH(int, way);
        const QString h = m_home->h;
        QVERIFY(QDir().mkpath(h + "/Work/Swing"));
        QVERIFY(QDir().mkpath(h + "/Outside/Target"));
        QVERIFY(QFile::link(h + "/Outside/Target", h + "/Work/Swung"));
        {
            NameSwapper swapper(h + "/Work/Swing", h + "/Work/Swung");
            for (int i = 0; i < 300; ++i) {
                const QString name = QStringLiteral("n%1").arg(i);
                switch (way) {
                case 0: run("mkdir ~/Work/Swing/" + name); break;
                case 1: run("mkdir -p ~/Work/Swing/" + name + "/deeper"); break;
                case 2:
                    ToolExecutor::executeMakeFolder(args({{"parent", "~/Work/Swing"}, {"name", toStd(name)}}));
                    break;
                default:
                    ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Work/Swing"}, {"name", toStd(name)}}));
                }
            }
        }
        QCOMPARE(QDir(h + "/Outside/Target").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void mdlsAnsweredInProcess()
    {
        ToolsHome::touch(m_home->h + "/Work/five.txt", "12345");
        QCOMPARE(run("mdls -name kMDItemFSSize -name kMDItemDurationSeconds ~/Work/five.txt"),
                 QStringLiteral("kMDItemFSSize          = 5\nkMDItemDurationSeconds = (null)\n"));
        QCOMPARE(run("mdls -name kMDItemFSSize ~/Work/gone.txt"),
                 QStringLiteral("~/Work/gone.txt: could not find ~/Work/gone.txt.\n"));
        // Download addresses leave the machine as scheme, host and path only.
        const QString file = ToolsHome::touch(m_home->h + "/Work/dl.pdf");
        const QByteArray origin = "https://user:secret@cdn.example.com/a.pdf?token=abc";
        if (::setxattr(QFile::encodeName(file).constData(), "user.xdg.origin.url", origin.constData(),
                       size_t(origin.size()), 0)
            != 0)
            QSKIP("no user extended attributes on this file system");
        QCOMPARE(run("mdls -name kMDItemWhereFroms ~/Work/dl.pdf"),
                 QStringLiteral("kMDItemWhereFroms      = (\n    \"https://cdn.example.com/a.pdf\"\n)\n"));
    }

    // Stand-ins for the program that misbehave: the tool reads both pipes as
    // they fill, keeps the first 50,000 characters, stops a child that never
    // ends (one that ignores SIGTERM too) and reports a silent failure.
    void misbehavingChild_data()
    {
        // A child that ends on its own gets all the time it needs, so that a
        // busy machine cannot turn a flood into a time-out; one that never
        // ends is stopped after 400 ms.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("timeoutMs");
        constexpr int ends = 60000, hangs = 400;
        QTest::newRow("floods both pipes")
            << "head -c 3000000 /dev/zero | tr '\\0' b >&2 & head -c 5000000 /dev/zero | tr '\\0' a; wait"
            << QString(50000, 'a') << ends;
        QTest::newRow("floods standard error")
            << "head -c 3000000 /dev/zero | tr '\\0' b >&2" << QString(5000, 'b') << ends;
        QTest::newRow("never exits") << "sleep 30" << "{\"error\": \"command timed out after 30s\"}" << hangs;
        QTest::newRow("ignores SIGTERM") << "trap '' TERM; sleep 30; sleep 30"
                                         << "{\"error\": \"command timed out after 30s\"}" << hangs;
        QTest::newRow("fails silently") << "exit 3" << "{\"error\": \"mkdir failed with exit status 3\"}" << ends;
        QTest::newRow("succeeds silently") << "exit 0" << "(no output)" << ends;
        QTest::newRow("leaves a process holding the pipes") << "echo made; sleep 3 &" << "made\n" << ends;
    }
    void misbehavingChild()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QFETCH(int, timeoutMs);
        ToolExecutor::setCommandProgramForTesting(QStringLiteral("mkdir"), QStringLiteral("/bin/sh"),
                                                  {QStringLiteral("-c"), script, QStringLiteral("sh")});
        ToolExecutor::setCommandTimeoutForTesting(std::chrono::milliseconds(timeoutMs));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run("mkdir ~/Work/Stand"), expected);
        // A child left running would hold the tool for its whole 30 or 60 s.
        QVERIFY(timer.elapsed() < 20000);
    }

    void makeFolderHandlers()
    {
        const QString h = m_home->h;
        const QString next = QStringLiteral("Proceed with the planned move or terminal plan. Do not list this folder "
                                            "or its parent solely to verify creation. Read or list only for genuinely "
                                            "missing decision evidence. No deletion is authorized.");
        auto success = [&](const QString &path, std::optional<bool> created) {
            json o = {{"status", "success"}, {"path", path.toStdString()}, {"next_step", next.toStdString()}};
            if (created)
                o["created_now"] = *created;
            if (created == true)
                o["empty_at_creation"] = true;
            else
                o["contents_verified"] = false;
            return QString::fromStdString(o.dump()).replace("/", "\\/");
        };
        QCOMPARE(ToolExecutor::executeMakeFolder(args({{"parent", "~/Work"}, {"name", "A/B"}})),
                 success(h + "/Work/A/B", std::nullopt));
        QVERIFY(QFileInfo(h + "/Work/A/B").isDir());
        QCOMPARE(ToolExecutor::executeMakeFolder(args({{"parent", "~/Work"}, {"name", "."}})),
                 success(h + "/Work", std::nullopt));
        QCOMPARE(ToolExecutor::executeMakeFolder(args({{"parent", 3}, {"name", "x"}})),
                 QStringLiteral("{\"error\": \"make_folder: missing 'parent' (the directory inside which to create the "
                                "new folder). Provide an absolute path with or without ~.\"}"));
        QCOMPARE(ToolExecutor::executeMakeFolder(args({{"parent", "~/Work"}, {"name", "../x"}})), kDotDot);
        // A name from the service that may not be a folder's is refused with
        // its reason, and nothing of that path is made.
        for (const auto &[name, reason] : {std::pair{QStringLiteral("Re\u202Efdp.exe"), "direction control character"},
                                           std::pair{QStringLiteral("Two\nlines"), "line break"},
                                           std::pair{QString(300, u'x'), "longer than 255 bytes"}}) {
            const QString refused =
                ToolExecutor::executeMakeFolder(args({{"parent", "~/Work"}, {"name", ("Plans/" + name).toStdString()}}));
            QVERIFY2(refused.contains(QLatin1String(reason)), qPrintable(refused.left(300)));
            QVERIFY(!QFileInfo::exists(h + "/Work/Plans"));
        }

        const QString made = ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Work"}, {"name", "Taxes"}}));
        QCOMPARE(made, success(h + "/Work/Taxes", true));
        QCOMPARE(OpenChatPolicy::confirmedFolder(made), std::make_optional(std::make_pair(h + "/Work/Taxes", true)));
        QCOMPARE(ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Work"}, {"name", "Taxes"}})),
                 success(h + "/Work/Taxes", false));
        QCOMPARE(ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Work"}, {"name", "plan.txt"}})),
                 QStringLiteral("{\"error\":\"A file already uses that name; choose another folder name.\"}"));
        QCOMPARE(ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Outside"}, {"name", "x"}})),
                 QStringLiteral("{\"error\":\"Use an existing approved parent and one child folder name.\"}"));
        QCOMPARE(ToolExecutor::executeOpenChatMakeFolder(args({{"parent", "~/Work/nope"}, {"name", "x"}})),
                 QStringLiteral("{\"error\":\"The parent folder is unavailable.\"}"));
        QCOMPARE(OpenChatPolicy::confirmedFolder(QStringLiteral("(no output)")), std::nullopt);
        QCOMPARE(OpenChatPolicy::partialVoice(0, 2),
                 QStringLiteral("Completed 0 file move(s) and created 2 folder(s) before stopping. The remaining work "
                                "is unfinished."));
    }

    void preparation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("parses");
        QTest::newRow("quotes join") << "mkdir \"a b\"'c'd" << QStringList{"mkdir", "a bcd"} << true;
        QTest::newRow("empty quotes") << "mkdir ''" << QStringList{"mkdir", ""} << true;
        QTest::newRow("runs of spaces") << "  mkdir   x  " << QStringList{"mkdir", "x"} << true;
        QTest::newRow("keycap emoji") << "mkdir 1\uFE0F\u20E3" << QStringList{"mkdir", "1\uFE0F\u20E3"} << true;
        QTest::newRow("lone number sign") << "mkdir #x" << QStringList{} << false;
        QTest::newRow("quote at the end") << "mkdir x'" << QStringList{} << false;
    }
    void preparation()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(bool, parses);
        const auto got = ToolExecutor::tokenizeForArgv(text);
        QCOMPARE(got.has_value(), parses);
        if (parses)
            QCOMPARE(*got, words);
    }

    void expansion()
    {
        QCOMPARE(ToolExecutor::expandCommandPaths("mkdir ~/a $HOME/b ${HOME}/c ~", "/h", "/w"),
                 QStringLiteral("mkdir /h/a /w/b /w/c /h"));
        QCOMPARE(ToolExecutor::expandCommandPaths("mkdir ~x/a", "/h", "/w"), QStringLiteral("mkdir ~x/a"));
        QCOMPARE(ToolExecutor::shellSingleQuote("ab'c"), QStringLiteral("'ab'\\''c'"));
        QCOMPARE(ToolExecutor::mkdirSuccessSentinel(), ToolExecutor::mkdirSuccessSentinel());
        QCOMPARE(ToolExecutor::mkdirSuccessSentinel().size(), 52);
        QVERIFY(ToolExecutor::mkdirSuccessSentinel().startsWith("QUIMO_MKDIR_OK::"));
    }
};

QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
