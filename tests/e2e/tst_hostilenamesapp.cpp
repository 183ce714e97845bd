// Hostile file names in the real program over an onboarded temporary home:
// markup, a direction control, a line break and bytes that are not UTF-8,
// waiting in the inbox and sorted earlier (History). What an assistive tool
// reads from the dashboard's inbox card and the History screen must be each
// name's escaped form, never the name obeyed, and the program must still run.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "support/BuildTree.h"

#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "support/TempHome.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

struct HostileName {
    QByteArray bytes;   // as the file system holds it
    QString record;     // as the program's records hold it (History)
    QString shown;      // what the user and a screen reader get
};

// Written out by hand rather than through the program's own formatter, so
// that a fault in the formatter cannot agree with itself.
QList<HostileName> hostileNames()
{
    return {
        {"<b>bold report.pdf", QStringLiteral("<b>bold report.pdf"), QStringLiteral("\u2068<b>bold report.pdf\u2069")},
        {"invoice\xE2\x80\xAE" "fdp.exe", QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("\u2068invoice\\u202Efdp.exe\u2069")},
        {"two\nlines.txt", QStringLiteral("two\nlines.txt"), QStringLiteral("\u2068two\u23CElines.txt\u2069")},
        // The byte 0xE9 alone (Latin-1 "é") is not UTF-8; the records hold it
        // as the private-use character U+10FF00 + byte.
        {"caf\xE9.txt", QString::fromUcs4(U"caf\U0010FFE9.txt"), QStringLiteral("\u2068caf\\xE9.txt\u2069")},
    };
}

bool writeRaw(const QByteArray &path, const QByteArray &contents)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    return ::close(fd) == 0 && written;
}

// The first object with this role whose name is exactly `name`, once it shows.
std::optional<Node> waitForExactly(AccessibleTree &tree, const Node &app, const QString &role, const QString &name)
{
    return waitFor([&]() -> std::optional<Node> {
        auto found = tree.find(app, role, name);
        return found && tree.name(*found) == name ? found : std::nullopt;
    });
}

} // namespace

class TestHostileNamesApp : public QObject
{
    Q_OBJECT

private slots:
    void namesAreReadEscaped()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        // Sorting is turned off, so that the downloads stay in the inbox.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        const QList<HostileName> names = hostileNames();
        for (const HostileName &name : names)
            QVERIFY(writeRaw(QFile::encodeName(h + QStringLiteral("/Downloads/")) + name.bytes, "a download\n"));
        {
            auto container = ContainerFactory::makeContainer();
            QVERIFY(container);
            for (const HostileName &name : names) {
                HistoryEntry::Init init;
                init.id = QUuid::createUuid();
                init.filename = name.record;
                init.fileExtension = QStringLiteral("pdf");
                init.fileSize = 11;
                init.sourcePath = QStringLiteral("~/Downloads");
                init.destinationPath = QStringLiteral("~/Documents/Invoices");
                init.trigger = RoutingTrigger::rule;
                init.action = HistoryAction::move;
                init.ruleType = QStringLiteral("extension");
                init.currentFilePath = h + QStringLiteral("/Documents/Invoices/") + name.record;
                init.timestamp = Instant::now();
                container->mainContext().insert(HistoryEntry(init));
            }
            QVERIFY(container->mainContext().save());
        }

        AccessibleProgram quimo(test::builtFile("quimo"), {QStringLiteral("--dashboard")});
        QVERIFY(quimo.waitToSay("InboxCard: listed 4 of the inbox"));
        QUIMO_ACCESSIBLE_APP(tree, app);

        // The inbox card: each row's name (its list's item), and its actions
        // named after it.
        for (const HostileName &name : names) {
            QVERIFY2(waitForExactly(tree, *app, QStringLiteral("list item"), name.shown), qPrintable(name.shown));
            QVERIFY2(waitForExactly(tree, *app, QStringLiteral("push button"), QStringLiteral("Move ") + name.shown + QStringLiteral(" to Trash")),
                     qPrintable(name.shown));
        }
        QVERIFY(quimo.running());

        // History: each sorted file's line.
        const auto historyTab = waitFor([&] { return tree.find(*app, QStringLiteral("push button"), QStringLiteral("History")); });
        QVERIFY2(historyTab, "no History in the sidebar");
        QVERIFY(tree.press(*historyTab));
        for (const HostileName &name : names)
            QVERIFY2(waitForExactly(tree, *app, QStringLiteral("list item"), name.shown), qPrintable(name.shown));

        QVERIFY(quimo.running());
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestHostileNamesApp)
#include "tst_hostilenamesapp.moc"
