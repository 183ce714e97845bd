#pragma once

// The real program driven the way an assistive tool drives it: through the
// desktop's accessibility bus (AT-SPI), finding objects by role and name and
// pressing, focusing and typing as a screen reader's user would. Needs a
// display (the X platform provides the bridge) and the session's
// accessibility launcher; tests skip without them.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace quimo::test {

// One object on the accessibility bus: its owner and path.
struct Node {
    QString service;
    QString path;
    bool operator==(const Node &) const = default;
};

// What a program started for the bus needs: the X platform, and its bridge on
// even though no screen reader asked for it.
inline QProcessEnvironment accessibleEnvironment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// The address of the session's accessibility bus, if it has one.
inline std::optional<QString> accessibilityBusAddress()
{
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (!address.isValid() || address.value().isEmpty())
        return std::nullopt;
    return address.value();
}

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
    AccessibleTree(const AccessibleTree &) = delete;
    AccessibleTree &operator=(const AccessibleTree &) = delete;

    bool connected() const { return m_bus.isConnected(); }

    // The tree over the session's accessibility bus; none when the session
    // has no such bus.
    static std::unique_ptr<AccessibleTree> ofSession();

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

    // The application's root once it shows on the bus.
    std::optional<Node> waitForApplication(const QString &name = QStringLiteral("Quimo"));

    // What `find` finds, once it shows.
    std::optional<Node> waitToFind(const Node &from, const QString &roleName, const QString &name);
    // Presses what `find` finds once it takes input (a step may still be
    // testing folders); false when it never does.
    bool pressWhenReady(const Node &from, const QString &roleName, const QString &name);

    // The first object below `from` (breadth first) with this role name (any
    // role when empty) and a name that starts with `name` (is `name`, when
    // `exactly`). Hidden objects are left out when `showingOnly`: what a
    // screen reader offers is what is on screen.
    std::optional<Node> find(const Node &from, const QString &roleName, const QString &name, bool showingOnly = true,
                             bool exactly = false)
    {
        QList<Node> queue{from};
        for (int visited = 0; !queue.isEmpty() && visited < 20000; ++visited) {
            const Node node = queue.takeFirst();
            if (qEnvironmentVariableIsSet("QUIMO_E2E_VERBOSE"))
                qDebug() << node.path << role(node) << this->name(node);
            const QString nodeName = this->name(node);
            if ((exactly ? nodeName == name : nodeName.startsWith(name)) && (roleName.isEmpty() || role(node) == roleName)
                && (!showingOnly || hasState(node, kShowing)))
                return node;
            const int children = property(node, QStringLiteral("ChildCount")).toInt();
            for (int i = 0; i < children; ++i) {
                if (auto child = childAt(node, i))
                    queue.append(*child);
            }
        }
        return std::nullopt;
    }

    // The innermost shown object below `from` that holds the keyboard focus
    // (the scopes around it hold it too), if any.
    std::optional<Node> focusedBelow(const Node &from)
    {
        std::optional<Node> innermost;
        QList<Node> queue{from};
        for (int visited = 0; !queue.isEmpty() && visited < 20000; ++visited) {
            const Node node = queue.takeFirst();
            if (node != from && !hasState(node, kShowing))
                continue;
            if (hasState(node, kFocused))
                innermost = node;
            const int children = property(node, QStringLiteral("ChildCount")).toInt();
            for (int i = 0; i < children; ++i)
                if (auto child = childAt(node, i))
                    queue.append(*child);
        }
        return innermost;
    }

    QString name(const Node &node) { return property(node, QStringLiteral("Name")).toString(); }

    // The object's role, by the name the bus gives it ("push button").
    QString role(const Node &node)
    {
        const QDBusMessage reply =
            m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, kAccessible(), QStringLiteral("GetRoleName")));
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    // Whether the object holds the keyboard focus.
    bool focused(const Node &node) { return hasState(node, kFocused); }
    bool showing(const Node &node) { return hasState(node, kShowing); }
    bool selected(const Node &node) { return hasState(node, kSelected); }
    // The object's children, as the bus lists them.
    QList<Node> children(const Node &node)
    {
        QList<Node> all;
        const int count = property(node, QStringLiteral("ChildCount")).toInt();
        for (int i = 0; i < count; ++i)
            if (auto child = childAt(node, i))
                all.append(*child);
        return all;
    }

    // Whether the object takes input now (a disabled button does not).
    bool enabled(const Node &node) { return hasState(node, kEnabled) && hasState(node, kSensitive); }

    // Runs the object's first action (a button's press).
    bool press(const Node &node)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
            node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction")) << pressIndex(node));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Where the object lists its press among its actions: a tab, say, may
    // list taking the focus first. The first action where none is named so.
    int pressIndex(const Node &node)
    {
        const QString action = QStringLiteral("org.a11y.atspi.Action");
        QDBusMessage count = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("Get"));
        count << action << QStringLiteral("NActions");
        const QDBusMessage counted = m_bus.call(count, QDBus::Block, 5000);
        const int actions = counted.type() == QDBusMessage::ReplyMessage && !counted.arguments().isEmpty()
            ? counted.arguments().front().value<QDBusVariant>().variant().toInt()
            : 0;
        for (int i = 0; i < actions; ++i) {
            const QDBusMessage named =
                m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, action, QStringLiteral("GetName")) << i);
            if (named.type() == QDBusMessage::ReplyMessage && named.arguments().value(0).toString() == QLatin1String("Press"))
                return i;
        }
        return 0;
    }

    // Where the object is drawn, in screen coordinates: what a person aims
    // the pointer at.
    std::optional<QRect> extents(const Node &node)
    {
        constexpr uint kScreen = 0;
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.Component"),
                                                           QStringLiteral("GetExtents"));
        call << kScreen;
        const QDBusMessage reply = m_bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const QDBusArgument box = reply.arguments().front().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        if (width <= 0 || height <= 0)
            return std::nullopt;
        return QRect(x, y, width, height);
    }

    // Moves the keyboard focus to the object.
    bool focus(const Node &node)
    {
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
            node.service, node.path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus")));
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // Types `text` as key presses into whatever holds the keyboard focus,
    // through the desktop's own device-event controller.
    bool type(const QString &text)
    {
        constexpr uint kKeyString = 4;
        return keyboardEvent(0, text, kKeyString);
    }

    // Presses and releases the key of an X keysym (BackSpace: 0xff08) where
    // the keyboard focus is.
    bool pressKey(uint keysym)
    {
        constexpr uint kKeySym = 3;
        return keyboardEvent(int(keysym), QString(), kKeySym);
    }

    // Replaces an entry field's text, as an assistive tool's dictation does.
    bool setText(const Node &node, const QString &text)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.EditableText"),
                                                           QStringLiteral("SetTextContents"));
        call << text;
        const QDBusMessage reply = m_bus.call(call);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // The object's text, as a screen reader reads an entry field.
    QString text(const Node &node)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.Text"),
                                                           QStringLiteral("GetText"));
        call << 0 << -1;
        const QDBusMessage reply = m_bus.call(call);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

private:
    // A key event made by the desktop's own device-event controller.
    bool keyboardEvent(int code, const QString &text, uint kind)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                           QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
                                                           QStringLiteral("org.a11y.atspi.DeviceEventController"),
                                                           QStringLiteral("GenerateKeyboardEvent"));
        call << code << text << kind;
        return m_bus.call(call).type() == QDBusMessage::ReplyMessage;
    }

    // Bits of the state set (AtspiStateType).
    static constexpr int kEnabled = 8;
    static constexpr int kFocused = 12;
    static constexpr int kShowing = 25;
    static constexpr int kSensitive = 24;
    static constexpr int kSelected = 23;

    QVariant property(const Node &node, const QString &name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << kAccessible() << name;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    bool hasState(const Node &node, int bit)
    {
        const QDBusMessage reply =
            m_bus.call(QDBusMessage::createMethodCall(node.service, node.path, kAccessible(), QStringLiteral("GetState")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        reply.arguments().front().value<QDBusArgument>() >> words;
        return words.size() > bit / 32 && (words.at(bit / 32) & (1u << (bit % 32)));
    }

    std::optional<Node> childAt(const Node &node, int index)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, kAccessible(), QStringLiteral("GetChildAtIndex"));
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

    static QString kAccessible() { return QStringLiteral("org.a11y.atspi.Accessible"); }

    QDBusConnection m_bus;
};

// Waits until `find` gives an object, reading the tree again each time (a
// screen builds its items as it shows).
inline std::optional<Node> waitFor(const std::function<std::optional<Node>()> &find, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (auto node = find())
            return node;
        QTest::qWait(250);
    }
    return std::nullopt;
}

inline std::unique_ptr<AccessibleTree> AccessibleTree::ofSession()
{
    const auto address = accessibilityBusAddress();
    if (!address)
        return nullptr;
    auto tree = std::make_unique<AccessibleTree>(*address);
    return tree->connected() ? std::move(tree) : nullptr;
}

inline std::optional<Node> AccessibleTree::waitForApplication(const QString &name)
{
    return waitFor([&] { return application(name); });
}

inline std::optional<Node> AccessibleTree::waitToFind(const Node &from, const QString &roleName, const QString &name)
{
    return waitFor([&] { return find(from, roleName, name); });
}

inline bool AccessibleTree::pressWhenReady(const Node &from, const QString &roleName, const QString &name)
{
    const auto target = waitFor([&]() -> std::optional<Node> {
        auto found = find(from, roleName, name);
        return found && enabled(*found) ? found : std::nullopt;
    });
    return target && press(*target);
}

// In a test function: `tree`, the session's accessibility tree, and `app`,
// the program's root on it. Skips where the session has no such bus; fails
// where the program never shows on it.
#define QUIMO_ACCESSIBLE_APP(tree, app)                                                  \
    const auto tree##OfSession = ::quimo::test::AccessibleTree::ofSession();              \
    if (!tree##OfSession)                                                                 \
        QSKIP("no accessibility bus in this session");                                    \
    ::quimo::test::AccessibleTree &tree = *tree##OfSession;                               \
    const auto app = tree.waitForApplication();                                           \
    QVERIFY2(app, "the application did not appear on the accessibility bus")

// The real program started for the bus (see accessibleEnvironment). Stopped
// as a person quits it when the object goes; what it said is printed when
// the test failed.
class AccessibleProgram
{
public:
    AccessibleProgram(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessEnvironment(accessibleEnvironment());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_log += m_process.readAll(); });
        m_process.start(program, arguments);
    }
    ~AccessibleProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(15000))
                m_process.kill();
        }
        if (QTest::currentTestFailed())
            qWarning().noquote() << "the program said:\n" << m_log + m_process.readAll();
    }
    AccessibleProgram(const AccessibleProgram &) = delete;
    AccessibleProgram &operator=(const AccessibleProgram &) = delete;

    bool running() const { return m_process.state() == QProcess::Running; }
    const QByteArray &log() const { return m_log; }
    bool said(const QByteArray &text) const { return m_log.contains(text); }
    // Waits until the program says `text`; false when it ends or stays silent.
    bool waitToSay(const QByteArray &text, int ms = 30000)
    {
        if (!m_process.waitForStarted())
            return false;
        const QDeadlineTimer deadline(ms);
        while (!said(text) && m_process.state() == QProcess::Running && !deadline.hasExpired())
            QTest::qWait(100);
        return said(text);
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

} // namespace quimo::test
