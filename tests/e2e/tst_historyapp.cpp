// The History screen of the real program over a temporary home holding one
// sorted file, driven the way an assistive tool drives it: through the
// desktop's accessibility bus, pressing what a person would click (the
// sidebar's History, the file's line, its Undo). The file must be back where
// it came from.

#include "OnboardedHome.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "support/TempHome.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <optional>

using namespace quimo;
using namespace quimo::test;

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// One object on the accessibility bus: its owner and path.
struct Node {
    QString service;
    QString path;
};

// The application's tree of accessible objects, read over the bus that the
// session's accessibility launcher runs.
class AccessibleTree
{
public:
    explicit AccessibleTree(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("a11y")))
    {
    }
    ~AccessibleTree() { QDBusConnection::disconnectFromBus(QStringLiteral("a11y")); }

    bool connected() const { return m_bus.isConnected(); }

    // The root of the first client on the bus whose application is named `name`.
    std::optional<Node> application(const QString &name)
    {
        const QStringList names = m_bus.interface() ? m_bus.interface()->registeredServiceNames().value() : QStringList();
        for (const QString &service : names) {
            if (!service.startsWith(u':'))
                continue;
            const Node root{service, QStringLiteral("/org/a11y/atspi/accessible/root")};
            if (property(root, QStringLiteral("Name")).toString() == name)
                return root;
        }
        return std::nullopt;
    }

    // The first object below `from` (breadth first) with this role name and
    // a name that starts with `name`.
    std::optional<Node> find(const Node &from, const QString &roleName, const QString &name)
    {
        QList<Node> queue{from};
        for (int visited = 0; !queue.isEmpty() && visited < 20000; ++visited) {
            const Node node = queue.takeFirst();
            if (qEnvironmentVariableIsSet("QUIMO_E2E_VERBOSE"))
                qDebug() << node.path << role(node) << property(node, QStringLiteral("Name")).toString();
            if (property(node, QStringLiteral("Name")).toString().startsWith(name) && role(node) == roleName)
                return node;
            const int children = property(node, QStringLiteral("ChildCount")).toInt();
            for (int i = 0; i < children; ++i) {
                if (auto child = childAt(node, i))
                    queue.append(*child);
            }
        }
        return std::nullopt;
    }

    // Runs the object's first action (a button's press).
    bool press(const Node &node)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
            node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction")) << 0);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

private:
    QVariant property(const Node &node, const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << kAccessible << name;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    QString role(const Node &node)
    {
        const QDBusMessage reply =
            m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, kAccessible, QStringLiteral("GetRoleName")));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    std::optional<Node> childAt(const Node &node, int index)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, kAccessible, QStringLiteral("GetChildAtIndex"));
        call << index;
        const QDBusMessage reply = m_bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QDBusArgument argument = reply.arguments().front().value<QDBusArgument>();
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (service.isEmpty() || path.path() == QLatin1String("/org/a11y/atspi/null"))
            return std::nullopt;
        return Node{service, path.path()};
    }

    QDBusConnection m_bus;
};

// Waits until `find` gives an object, reading the tree again each time (the
// screen builds its items as it shows).
std::optional<Node> waitFor(const std::function<std::optional<Node>()> &find, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (auto node = find())
            return node;
        QTest::qWait(250);
    }
    return std::nullopt;
}

} // namespace

class TestHistoryApp : public QObject
{
    Q_OBJECT

private slots:
    void undoFromHistoryPutsTheFileBack()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        // A download Quimo sorted into ~/Documents/Invoices, with its record.
        const QString sorted = h + QStringLiteral("/Documents/Invoices/report.pdf");
        {
            QFile file(sorted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 the quarterly report");
        }
        {
            auto container = ContainerFactory::makeContainer();
            QVERIFY(container);
            HistoryEntry::Init init;
            init.id = QUuid::createUuid();
            init.filename = QStringLiteral("report.pdf");
            init.fileExtension = QStringLiteral("pdf");
            init.fileSize = QFileInfo(sorted).size();
            init.sourcePath = QStringLiteral("~/Downloads");
            init.destinationPath = QStringLiteral("~/Documents/Invoices");
            init.trigger = RoutingTrigger::rule;
            init.action = HistoryAction::move;
            init.ruleType = QStringLiteral("extension");
            init.currentFilePath = sorted;
            init.timestamp = Instant::now();
            container->mainContext().insert(HistoryEntry(init));
            QVERIFY(container->mainContext().save());
        }

        QProcess quimo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        quimo.setProcessEnvironment(env);
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        connect(&quimo, &QProcess::readyRead, this, [&] { log += quimo.readAll(); });
        const auto stop = qScopeGuard([&] {
            if (quimo.state() != QProcess::NotRunning) {
                ::kill(pid_t(quimo.processId()), SIGTERM);
                if (!quimo.waitForFinished(15000))
                    quimo.kill();
            }
            if (QTest::currentTestFailed())
                qWarning().noquote() << "quimo said:\n" << log + quimo.readAll();
        });
        quimo.start(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("MainWindow: shows main") || quimo.state() == QProcess::NotRunning, 30000);
        QVERIFY(quimo.state() == QProcess::Running);

        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        if (!address.isValid())
            QSKIP("no accessibility bus in this session");
        AccessibleTree tree(address.value());
        QVERIFY(tree.connected());
        const auto app = waitFor([&] { return tree.application(QStringLiteral("Quimo")); });
        QVERIFY2(app, "the application did not appear on the accessibility bus");

        const auto historyTab = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("History")); });
        QVERIFY2(historyTab, "no History in the sidebar");
        QVERIFY(tree.press(*historyTab));

        const auto row = waitFor([&] { return tree.find(*app, QStringLiteral("list item"), QStringLiteral("report.pdf")); });
        QVERIFY2(row, "the sorted file's line is not on the History screen");
        QVERIFY(tree.press(*row));
        // Its Undo, shown now that the line is chosen (its help text follows "Undo").
        const auto undo = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("Undo")); });
        QVERIFY2(undo, "the line offers no Undo");
        QVERIFY(tree.press(*undo));

        const QString back = h + QStringLiteral("/Downloads/report.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(back), 20000);
        QVERIFY(!QFileInfo::exists(sorted));
        QFile file(back);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 the quarterly report"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryApp)
#include "tst_historyapp.moc"
