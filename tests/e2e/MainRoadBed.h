#pragma once

// The real quimo program and the standalone stand-in for the hosted service,
// each a process of its own, in a temporary home whose onboarding is done:
// ~/Documents approved, ~/Downloads the inbox. The test's own process only
// prepares the home and reads what the programs leave behind.

#include "OnboardedHome.h"
#include "support/BuildTree.h"

#include "core/Json.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>

namespace quimo::test {

inline QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program started with its output gathered as it comes.
class Program
{
public:
    explicit Program(const QString &name) : m_name(name)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
    }
    ~Program() { stop(); }

    void start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_ended = false;
        m_process.start(program, arguments);
    }
    bool waitForStarted() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    bool said(const QByteArray &text) { return output().contains(text); }
    qint64 pid() const { return m_process.processId(); }

    // SIGTERM, the way a session ends a program, and its exit awaited.
    bool stop()
    {
        if (!running()) {
            // Ended before it was asked to: how, for the failure's report
            // (a program that crashed leaves no line of its own).
            if (!std::exchange(m_ended, true) && m_process.exitStatus() == QProcess::CrashExit)
                qWarning("%s had ended by itself, by signal %d", qPrintable(m_name), m_process.exitCode());
            return true;
        }
        m_ended = true;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (m_process.waitForFinished(15000)) {
            // A program the signal ended before its handler took it (a
            // thread of a library that unblocked it) or that crashed on the
            // way out ends without its goodbye: say which, for the test that
            // looks for it.
            if (m_process.exitStatus() == QProcess::CrashExit)
                qWarning("%s ended by signal %d after SIGTERM", qPrintable(m_name), m_process.exitCode());
            return true;
        }
        m_process.kill();
        m_process.waitForFinished(5000);
        return false;
    }
    void killHard()
    {
        m_ended = true;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    QString name() const { return m_name; }

private:
    QString m_name;
    QProcess m_process;
    QByteArray m_output;
    bool m_ended = false; // asked to end, or its own end reported
};

// What a program that a test waited on in vain is doing: the stack of each of
// its threads (through gdb, where it is installed), and every program it
// started that still runs (the document readers among them) with its state.
inline QByteArray whereItWaits(qint64 pid)
{
    QByteArray out;
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 process = entry.toLongLong(&number);
        if (!number)
            continue;
        // After the command's name in brackets: the state, then the parent.
        const QByteArray stat = contentsOf(QStringLiteral("/proc/%1/stat").arg(process));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children[fields.at(1).toLongLong()] << process;
    }
    QList<qint64> started = children.value(pid);
    for (qsizetype i = 0; i < started.size(); ++i)
        started << children.value(started.at(i));
    out += "programs it started, still running:\n";
    for (const qint64 process : started) {
        const QByteArray stat = contentsOf(QStringLiteral("/proc/%1/stat").arg(process));
        const QByteArray state = stat.mid(stat.lastIndexOf(')') + 2, 1);
        QByteArray command = contentsOf(QStringLiteral("/proc/%1/cmdline").arg(process));
        command.replace('\0', ' ');
        out += "  " + QByteArray::number(process) + " [" + state + "] " + command.trimmed() + '\n';
    }
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return out + "(no gdb here to show where its threads are)\n";
    QProcess debugger;
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                         QStringLiteral("-ex"), QStringLiteral("set print frame-arguments none"), QStringLiteral("-ex"),
                         QStringLiteral("thread apply all bt 30")});
    if (!debugger.waitForFinished(60000))
        debugger.kill();
    // Only the threads and their frames: gdb's notes on the libraries it loads say nothing of this.
    for (const QByteArray &line : debugger.readAll().split('\n'))
        if (line.startsWith("Thread ") || line.startsWith('#'))
            out += line + '\n';
    return out;
}

// One request the stand-in recorded.
struct ServiceRequest {
    QString path;
    bool signatureValid = false;
    QByteArray body;
};

class MainRoadBed
{
public:
    // The credential of the scenarios under tests/e2e/scenarios.
    static constexpr auto kCredential = "try-it";

    ~MainRoadBed()
    {
        // A wait that failed while the program ran: where it is held, taken
        // before it is stopped.
        const bool failed = QTest::currentTestFailed();
        const QByteArray waits = failed && quimo && quimo->running() ? whereItWaits(quimo->pid()) : QByteArray();
        // The stand-in ends on SIGTERM without removing its folder of
        // certificates (the one holding the CA file it printed).
        if (quimo)
            quimo->stop();
        service.stop();
        const QDir certificates = QFileInfo(serviceEnv.value(QStringLiteral("QUIMO_SERVICE_CA_FILE"))).dir();
        if (certificates.dirName().startsWith(QLatin1String("quimo-fake-service-")))
            QDir(certificates).removeRecursively();
        // What the programs said, for a failure's report.
        if (failed || qEnvironmentVariableIsSet("QUIMO_E2E_VERBOSE")) {
            if (quimo)
                qWarning().noquote() << "quimo said:\n" << earlierRuns + quimo->output();
            qWarning().noquote() << "the service said:\n" << service.output();
            qWarning().noquote() << "the service was asked:\n" << requestLog();
        }
        if (!waits.isEmpty())
            qWarning().noquote() << "where quimo waited when the test failed:\n" << waits;
    }

    // Where the home is: its own folder, or reached through a symbolic link
    // (as where /home links to another disk), which $HOME and the XDG
    // folders then name.
    enum class Home { folder, throughLink };

    explicit MainRoadBed(const QString &arrivalMode, Home where = Home::folder,
                         const std::function<void(const QString &home)> &beforeOnboarding = {})
    {
        h = home.home();
        if (where == Home::throughLink) {
            const QString linked = QFileInfo(h).path() + QStringLiteral("/linked-home");
            QFile::link(h, linked);
            h = linked;
            qputenv("HOME", QFile::encodeName(h));
            qputenv("XDG_DATA_HOME", QFile::encodeName(h + QStringLiteral("/.local/share")));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(h + QStringLiteral("/.config")));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(h + QStringLiteral("/.cache")));
            qputenv("XDG_STATE_HOME", QFile::encodeName(h + QStringLiteral("/.local/state")));
            UserDefaults::resetStandard();
        }
        // What the home lies on (a small disk mounted there) is set up
        // before onboarding writes into it.
        if (beforeOnboarding)
            beforeOnboarding(h);
        prepareOnboardedHome(h, arrivalMode);
    }

    QString H(const QString &relative) const { return h + QLatin1Char('/') + relative; }

    // The environment of every quimo run: the temporary home (set by TempHome
    // in this process), the display of the test and the stand-in's address.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        for (const QString &key : serviceEnv.keys())
            env.insert(key, serviceEnv.value(key));
        return env;
    }

    // A one-off quimo command; its standard output, or nothing when it failed.
    std::optional<QByteArray> command(const QStringList &arguments, const QByteArray &input = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(builtFile("quimo"), arguments);
        if (!process.waitForStarted(10000))
            return std::nullopt;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning() << arguments << process.readAllStandardError();
            return std::nullopt;
        }
        return process.readAllStandardOutput().trimmed();
    }

    // The credential into the keychain (the file fallback: no Secret Service
    // answers on the test's private bus) and the stand-in started with the
    // scenario, this device's key and a record of every request.
    bool startService(const QString &scenarioFile)
    {
        if (!command({QStringLiteral("--set-credential")}, kCredential))
            return false;
        const auto key = command({QStringLiteral("--print-device-key")});
        if (!key || key->isEmpty())
            return false;
        recordFile = work.filePath(QStringLiteral("requests.jsonl"));
        service.start(builtFile("quimo-fake-service"),
                      {scenarioFile, QStringLiteral("--device-key"), QString::fromLatin1(*key), QStringLiteral("--record"),
                       recordFile},
                      QProcessEnvironment::systemEnvironment());
        if (!service.waitForStarted())
            return false;
        (void)QTest::qWaitFor([this] { return service.said("Start Quimo with:") || !service.running(); }, 20000);
        for (const QByteArray &line : service.output().split('\n')) {
            auto value = [&line](const QByteArray &label) { return QString::fromUtf8(line.mid(label.size()).trimmed()); };
            if (line.startsWith("address: "))
                serviceEnv.insert(QStringLiteral("QUIMO_SERVICE_URL"), value("address: "));
            else if (line.startsWith("ca-file: "))
                serviceEnv.insert(QStringLiteral("QUIMO_SERVICE_CA_FILE"), value("ca-file: "));
            else if (line.startsWith("pin: "))
                serviceEnv.insert(QStringLiteral("QUIMO_SERVICE_PINS"), value("pin: "));
        }
        return serviceEnv.keys().size() == 3;
    }

    // Writes a scenario of the test's own into the work folder.
    QString writeScenario(const json &scenario) const
    {
        const QString path = work.filePath(QStringLiteral("scenario.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(scenario.dump(2)));
        return path;
    }

    // The application started for a pointer on its banner: seen on the
    // accessibility bus, the banner held long, its drag copies on or off.
    bool startQuimoForPointer(bool dragCopies)
    {
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.dragCopyEnabled"), dragCopies);
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.dismissDuration"), QStringLiteral("long"));
        return startQuimoAccessible();
    }

    // The application started with its windows on the accessibility bus,
    // though no screen reader asked for them.
    bool startQuimoAccessible(const QStringList &arguments = {})
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return startQuimo(extra, arguments);
    }

    // The application started and its inbox watched.
    bool startQuimo(QProcessEnvironment extra = {}, const QStringList &arguments = {})
    {
        if (quimo)
            earlierRuns += quimo->output() + "---- started again ----\n";
        quimo = std::make_unique<Program>(QStringLiteral("quimo"));
        QProcessEnvironment env = environment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        quimo->start(builtFile("quimo"), arguments, env);
        if (!quimo->waitForStarted())
            return false;
        (void)QTest::qWaitFor([this] { return quimo->said("InboxWatcher: started") || !quimo->running(); }, 30000);
        if (!quimo->said("InboxWatcher: started")) {
            qWarning().noquote() << quimo->output();
            return false;
        }
        return true;
    }

    // A download the way a browser saves one: a partial file written in
    // pieces, then renamed to its final name in the same folder. Nothing in
    // the program waits on the pieces (writes into a file raise no event of
    // the folder's); the browsers' own pace is tst_inboxplacesapp's.
    void download(const QString &name, const QByteArray &bytes, int pieces = 4)
    {
        const QString partial = H(QStringLiteral("Downloads/") + name + QStringLiteral(".crdownload"));
        QFile file(partial);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qsizetype step = (bytes.size() + pieces - 1) / pieces;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            file.write(bytes.mid(at, step));
            file.flush();
        }
        file.close();
        QVERIFY(QFile::rename(partial, H(QStringLiteral("Downloads/") + name)));
    }

    QList<ServiceRequest> requests() const
    {
        QList<ServiceRequest> out;
        QFile file(recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const json entry = json::parse(line.toStdString(), nullptr, false);
            if (!entry.is_object())
                continue;
            out.append({QString::fromStdString(entry.value("path", "")), entry.value("signatureValid", false),
                        QByteArray::fromStdString(entry.value("body", ""))});
        }
        return out;
    }
    // The recorded requests in their order, one a line: the path and the
    // size of the body.
    QByteArray requestLog() const
    {
        QByteArray log;
        for (const ServiceRequest &request : requests())
            log += request.path.toUtf8() + "  " + QByteArray::number(request.body.size()) + " bytes\n";
        return log.isEmpty() ? QByteArrayLiteral("(nothing)\n") : log;
    }
    int requestCount(const QString &path) const
    {
        int count = 0;
        for (const ServiceRequest &request : requests())
            count += request.path == path;
        return count;
    }

    // The history rows as the store holds them, read straight from its file.
    struct HistoryRow {
        QString filename;
        QString destination;
        bool pending = false;
        QString vaultFilename; // the linked backup's file in the vault, or empty
    };
    QList<HistoryRow> historyRows() const
    {
        QList<HistoryRow> rows;
        const QByteArray store = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/quimo.store"));
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return rows;
        }
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT h.filename, h.destinationPath, h.isPending, v.vaultFilename FROM HistoryEntry h "
                               "LEFT JOIN VaultRecord v ON v.pk = h.vaultRecord", -1, &statement, nullptr)
            == SQLITE_OK) {
            auto text = [statement](int column) {
                return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
            };
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.append({text(0), text(1), sqlite3_column_int(statement, 2) != 0, text(3)});
        } else {
            qWarning() << "history query:" << sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }

    QString vaultFile(const QString &vaultFilename) const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/Vault/") + vaultFilename;
    }

    TempHome home;
    QTemporaryDir work;
    QString h;
    QString recordFile;
    QProcessEnvironment serviceEnv;
    Program service{QStringLiteral("quimo-fake-service")};
    std::unique_ptr<Program> quimo;
    QByteArray earlierRuns;
};

// The service's streamed answer of one round: the calls, then the end.
inline json streamedRound(const json &calls)
{
    json events = json::array({json{{"type", "response.created"}, {"response", {{"id", "r"}}}}});
    for (const json &call : calls)
        events.push_back(json{{"type", "response.output_item.done"},
                              {"item",
                               {{"type", "function_call"},
                                {"call_id", call["id"]},
                                {"name", call["name"]},
                                {"arguments", call["arguments"].dump()}}}});
    events.push_back(json{{"type", "response.completed"}, {"response", {{"id", "r"}, {"usage", json::object()}}}});
    return json{{"events", events}};
}

// The service's plain answer of one round: the calls as one message.
inline json plainRound(const json &calls)
{
    json toolCalls = json::array();
    for (const json &c : calls)
        toolCalls.push_back({{"id", c["id"]}, {"type", "function"},
                             {"function", {{"name", c["name"]}, {"arguments", c["arguments"].dump()}}}});
    return json{{"json", {{"choices", json::array({{{"message", {{"role", "assistant"}, {"tool_calls", toolCalls}}}}})}}}};
}

// A scenario of the sort's rounds, the same in both transport forms.
inline json sortScenario(const std::vector<json> &rounds, const std::string &credential)
{
    json plain = json::array(), streamed = json::array();
    for (const json &calls : rounds) {
        plain.push_back(plainRound(calls));
        streamed.push_back(streamedRound(calls));
    }
    return {{"credential", credential}, {"endpoints", {{"/v2/sort", plain}, {"/v2/sort/stream", streamed}}}};
}

inline json call(const std::string &id, const std::string &name, const json &arguments)
{
    return json{{"id", id}, {"name", name}, {"arguments", arguments}};
}

} // namespace quimo::test
