// The folder rule editor: the form and the stored rules as tables for every
// kind and limit, saving, copying, pasting and applying to subfolders over a
// real store (with writes the store refuses), the unsaved guard of the
// Projects screen, and the editor drawn offscreen with any QML warning failing.

#include "ProjectsFixture.h"
#include "support/QuickItems.h"

#include "model/FileRule.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/rules/RuleClipboard.h"
#include "ui/rules/RuleEditorModel.h"
#include "ui/rules/RuleForm.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <sqlite3.h>

// Makes the QML modules of statically linked plugins known to the engine, without which the
// imports of Quimo.Projects and Quimo.Rules in the test window could not be resolved. The macro
// has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::projectsui;
using namespace quimo::rulesui;

using Rules = std::vector<RuleSnapshot>;
// Lets the type travel in a QVariant, which is how addColumn() and QFETCH carry it from a data
// function to its test. The macro must stay at global scope, ahead of the first use of the type as
// a column.
Q_DECLARE_METATYPE(quimo::rulesui::RuleFormValues)
Q_DECLARE_METATYPE(Rules)

namespace {

// Both instants are midnight UTC, 31 days apart. Fixed values keep the expected dates independent
// of the day on which the tests run.
const Instant kStart = Instant::fromSeconds(1'767'225'600); // 2026-01-01
const Instant kEnd = Instant::fromSeconds(1'769'904'000);   // 2026-02-01
constexpr qint64 kMB = 1'048'576;

// Base for the forms typed in and for the forms expected back. The dates are set although the date
// range is off, so a row that switches the range on has known instants to compare.
RuleFormValues emptyForm()
{
    RuleFormValues form;
    form.startDate = kStart;
    form.endDate = kEnd;
    return form;
}

// Builds a rule with its type and whatever `fill` sets. The target folder stays unset, so a test
// that compares with stored rules has to fill it in first, as formRoundTrip() does.
RuleSnapshot rule(RuleType type, const std::function<void(RuleSnapshot &)> &fill = {})
{
    RuleSnapshot out;
    out.type = type;
    if (fill)
        fill(out);
    return out;
}

// Gives `count` empty strings with some slots filled by zero-based index: slotList(3, {{1, "p"}})
// is ["", "p", ""]. Positions matter because the form keeps blank slots in place. An index must be
// below `count`.
QStringList slotList(int count, std::initializer_list<std::pair<int, QString>> filled)
{
    QStringList out(count);
    for (const auto &[slot, text] : filled)
        out[slot] = text;
    return out;
}

// Runs raw SQL on the store file (a trigger that refuses a write, say).
void execSql(const ProjectsFixture &f, const QByteArray &sql)
{
    // Uses a connection of its own, apart from the one the services hold. A trigger becomes part
    // of the database file, so it also acts on writes made through other connections. The handle
    // is closed before the result is looked at, and a failed statement ends the whole run, since
    // the test after it would prove nothing.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(f.container->path()).constData(), &db);
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        qFatal("sql failed: %s", sql.constData());
}

void refuseRulesFor(const ProjectsFixture &f, const QString &folder)
{
    // Stops inserts for exactly this folder; updates, deletes and other folders still go through,
    // so a test must make the editor insert a rule to see the refusal. ABORT fails the inserting
    // statement. The trigger has one fixed name, so a second call before allowRules() fails and
    // ends the run.
    execSql(f, "CREATE TRIGGER refuse_rule BEFORE INSERT ON \"FileRule\" WHEN NEW.\"targetFolder\" = '" + folder.toUtf8()
                   + "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
}

void allowRules(const ProjectsFixture &f)
{
    // Must follow refuseRulesFor(): dropping a trigger that does not exist is an SQL error, which
    // execSql() turns into the end of the run.
    execSql(f, "DROP TRIGGER refuse_rule;");
}

// The stored rules of one folder of the project, in the project's order, as
// a fresh context reads them.
Rules storedRules(const ProjectsFixture &f, const QUuid &projectId, const QString &folder)
{
    // Asks the fixture for what is stored on every call, so the result shows the store and not the
    // memory of an editor. An unknown project or a folder without rules gives an empty list.
    Rules out;
    for (const ProjectSnapshot &project : f.stored())
        if (project.id == projectId)
            for (const RuleSnapshot &rule : project.rules)
                if (rule.targetFolder == folder)
                    out.push_back(rule);
    return out;
}

// Types the form into the editor through its setters, as the view does.
void typeInto(RuleEditorModel &editor, const RuleFormValues &form)
{
    // Sends the whole form, blank fields included, so an editor that already holds values ends up
    // with exactly this form. Going through the setters also runs the editor's own tracking of
    // unsaved edits, which assigning a form would bypass.
    editor.setExtensions(form.extensions);
    editor.setKeywords(form.keywords);
    for (int i = 0; i < form.patternExamples.size(); ++i)
        editor.setPatternExample(i, form.patternExamples[i]);
    // The examples set the number of rounds and the descriptions are read by the same index, so
    // both lists must have the same length. A row that fills descriptions alone still needs its
    // blank example slots to be typed at all.
    for (int i = 0; i < form.namingExamples.size(); ++i) {
        editor.setNamingExample(i, form.namingExamples[i]);
        editor.setNamingDescription(i, form.namingDescriptions[i]);
    }
    editor.setSourceDomains(form.sourceDomains);
    editor.setHasDateRange(form.hasDateRange);
    editor.setStartDate(form.startDate.toDateTime());
    editor.setEndDate(form.endDate.toDateTime());
    editor.setHasSizeThreshold(form.hasSizeThreshold);
    editor.setMinSizeMB(form.minSizeMB);
    editor.setMaxSizeMB(form.maxSizeMB);
    editor.setFolderNotes(form.folderNotes);
    editor.setIsChronoEnabled(form.isChronoEnabled);
    editor.setChronoDateFormat(form.chronoDateFormat);
}

// Forms compare with their dates only when they hold a date range.
RuleFormValues datesOf(RuleFormValues form, const RuleFormValues &from)
{
    // With the range off no date reaches the store, so a freshly loaded editor has dates the test
    // cannot predict. Taking them from the expected form makes them equal; with the range on they
    // are left alone and really compared.
    if (!form.hasDateRange) {
        form.startDate = from.startDate;
        form.endDate = from.endDate;
    }
    return form;
}

QVariantMap projectMap(const QUuid &id, const QString &name)
{
    // The id is written without braces, the same spelling the tests pass to selectProject().
    return {{"id", id.toString(QUuid::WithoutBraces)}, {"name", name}};
}

QVariantMap folderMap(const QString &relativePath)
{
    // The name is the last path segment: "A/c068/inner" gives "inner", and "Inbox", having no
    // slash, gives "Inbox".
    return {{"name", relativePath.section('/', -1)}, {"relativePath", relativePath}};
}

// One editor over the fixture's store, settled after its first load.
struct Editor {
    // Wires a rule editor without any QML. The screen and its action host are optional; when
    // given, the editor reports unsaved edits to that screen and its paste and apply requests
    // appear on the host.
    RuleEditorModel model;
    Editor(ProjectsFixture &f, const QUuid &project, const QString &projectName, const QString &folder,
           ProjectsScreenModel *screen = nullptr, RuleClipboard *clipboard = nullptr)
    {
        // Written on every construction into the services the fixture shares, so an Editor made
        // without a clipboard also takes away the one an earlier Editor set. A test that copies
        // and pastes must pass the same clipboard to both editors.
        f.services.ruleClipboard = clipboard;
        model.setScreen(screen);
        if (screen)
            model.setRuleActionHost(screen->ruleActionHost());
        // Services and project come before the folder, because choosing the folder is what leaves
        // the editor loading.
        model.setServices(&f.services);
        model.setProject(projectMap(project, projectName));
        model.setFolder(folderMap(folder));
        // Without this wait a test would compare or edit a form whose load is still under way. On
        // a timeout the macro records the failure and returns from this constructor alone, so the
        // calling test carries on.
        QTRY_VERIFY(!model.isLoading());
    }
    // Runs the event loop until the save coroutine has finished, so the store can be read right
    // after the call.
    bool save() { return QCoro::waitFor(model.save()); }
};

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    // Gives null when no item has that name yet. isVisible() accepts null, so the two can be
    // polled together in QTRY_VERIFY while QML is still creating items.
    const QList<QQuickItem *> found = itemsNamed(window, name, false);
    return found.isEmpty() ? nullptr : found.front();
}

// The screen over the fixture, shown, scanned, with `project` (when given)
// selected and `folder` chosen.
void openFolder(ProjectsScreenModel &screen, ProjectsFixture &f, const QString &folder, const QUuid &project = {})
{
    // The first wait lets the opening scan finish, and the second covers a scan that selecting a
    // project may start; a folder is chosen only after both. With no project given the selection
    // is left to the screen, which works for callers whose fixture holds a single project. Callers
    // make the folder on disk beforehand.
    screen.setServices(&f.services);
    screen.appear();
    QTRY_VERIFY(!screen.scanning());
    if (!project.isNull()) {
        QVERIFY(screen.selectProject(project.toString(QUuid::WithoutBraces)));
        QTRY_VERIFY(!screen.scanning());
    }
    QVERIFY(screen.chooseFolder(folder));
}

bool isVisible(QQuickItem *item)
{
    // Walks up to the root because opacity is a property of the item itself: a button with opacity
    // 1 inside a panel with opacity 0 is not seen, though its own values say it is. For null the
    // loop does not run and the last line answers false.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    return item != nullptr;
}

} // namespace

// The Projects screen in a window of that height, drawn with the rule editor
// as the program draws it.
std::unique_ptr<QObject> projectsWindow(QQmlEngine &engine, ProjectsFixture &f, int height)
{
    // Has to run before the component is loaded, since the loaded QML draws with what it installs
    // in this engine. The engine must outlive the object returned here.
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    // The window declares its services as a required property, so they are handed over at creation
    // below. The alias exposes the inner screen model to C++, where ShownEditor reads it. The URL
    // names the inline source in messages and serves as the base for relative paths.
    component.setData(QByteArray(R"(
        import QtQuick
        import QtQuick.Window
        import Quimo.Projects
        import Quimo.Rules
        Window {
            id: w
            required property ProjectsServices services
            property alias screen: projects.screen
            width: 1100; height: %1; visible: true; color: "#161618"
            ProjectsScreen {
                id: projects
                anchors.fill: parent
                services: w.services
                ruleEditorPanel: "qrc:/Quimo/Rules/RuleEditorPanel.qml"
            }
        })").replace("%1", QByteArray::number(height)),
                      QUrl(QStringLiteral("qrc:/ruleeditor.qml")));
    // The QML errors are printed here because the caller sees no more than a null object, which
    // ShownEditor::open() turns into false.
    if (!component.isReady())
        qWarning().noquote() << component.errorString();
    return std::unique_ptr<QObject>(component.createWithInitialProperties({{"services", QVariant::fromValue(&f.services)}}));
}

// The Projects screen in a window of that height with its folder "Invoices"
// chosen and its rule editor loaded.
struct ShownEditor {
    // Owns the whole window. The three pointers below reach into it and die with it. Declare a
    // ShownEditor after its engine, so that the window is destroyed first.
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    ProjectsScreenModel *screen = nullptr;
    RuleEditorModel *editor = nullptr;

    bool open(QQmlEngine &engine, ProjectsFixture &f, int height)
    {
        // Expects the fixture to hold a project with a folder "Invoices" on disk. Any step that
        // fails or times out gives false, and the caller checks that before it uses the pointers.
        root = projectsWindow(engine, f, height);
        window = qobject_cast<QQuickWindow *>(root.get());
        if (!window || !QTest::qWaitForWindowExposed(window))
            return false;
        screen = root->property("screen").value<ProjectsScreenModel *>();
        // The three steps depend on each other: a folder can be chosen once the scan is over and a
        // project is selected, and the save button is drawn only after a folder is chosen.
        if (!QTest::qWaitFor([&] { return !screen->scanning() && screen->hasSelectedProject(); }) ||
            !screen->chooseFolder("Invoices") || !QTest::qWaitFor([&] { return isVisible(item(window, "saveRules")); }))
            return false;
        // The editor model has no object name to search for, so the search starts at its save
        // button and climbs to the first ancestor that has an `editor` property.
        QQuickItem *panel = item(window, "saveRules");
        while (panel && !panel->property("editor").isValid())
            panel = panel->parentItem();
        editor = panel ? panel->property("editor").value<RuleEditorModel *>() : nullptr;
        return editor && QTest::qWaitFor([&] { return !editor->isLoading(); });
    }
};

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", so the two must be renamed together. Tests that touch the store build their own
// ProjectsFixture and thus share no rules.
class RuleEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // The handler collects messages for the two drawn tests, which fail when any were recorded.
    // The previous handler is kept so that cleanupTestCase() can put it back.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Runs before every test and every data row, so a warning is charged to the row that caused
    // it.
    void init() { g_warnings.clear(); }

    // --- The form and the stored rules -----------------------------------------

    // What a saved form leaves in the store, and how a new editor reads it back.
    void formRoundTrip_data()
    {
        QTest::addColumn<RuleFormValues>("form");
        QTest::addColumn<Rules>("stored");
        QTest::addColumn<RuleFormValues>("reloaded");

        RuleFormValues f = emptyForm();
        QTest::newRow("empty form: no rules") << f << Rules{} << f;

        f = emptyForm();
        // The note is trimmed at both ends on saving, so the reloaded form differs from the typed
        // one and needs an expectation of its own.
        f.folderNotes = " Invoices\t";
        RuleFormValues r = emptyForm();
        r.folderNotes = "Invoices";
        QTest::newRow("note") << f << Rules{rule(RuleType::folderNote, [](auto &x) { x.notes = "Invoices"; })} << r;

        f = emptyForm();
        f.folderNotes = " \t ";
        QTest::newRow("blank note: no rule") << f << Rules{} << emptyForm();

        f = emptyForm();
        // Shows that trimming a note takes off spaces and tabs but no line breaks: "\n" counts as
        // content and gets a rule, while " \t " above gets none.
        f.folderNotes = "\n";
        QTest::newRow("line break note is kept") << f << Rules{rule(RuleType::folderNote, [](auto &x) { x.notes = "\n"; })} << f;

        f = emptyForm();
        f.extensions = {".pdf", ".tar.gz"};
        QTest::newRow("extensions") << f << Rules{rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".pdf", ".tar.gz"}; })}
                                    << f;

        f = emptyForm();
        // The keywords share one string in the store, joined by a comma and a space.
        // loadStored_data() covers how that string is split again.
        f.keywords = {"tax", "receipt"};
        QTest::newRow("keywords joined") << f << Rules{rule(RuleType::keyword, [](auto &x) { x.keyword = "tax, receipt"; })} << f;

        f = emptyForm();
        // The text is trimmed but stays in the second of three slots; the blank slots around it
        // are stored too, so that a reload shows it where it was typed.
        f.patternExamples = slotList(3, {{1, " scan_01.pdf "}});
        r = emptyForm();
        r.patternExamples = slotList(3, {{1, "scan_01.pdf"}});
        QTest::newRow("pattern slot kept in place")
            << f << Rules{rule(RuleType::pattern, [](auto &x) { x.namingExamples = slotList(3, {{1, "scan_01.pdf"}}); })} << r;

        f = emptyForm();
        // A description in the first slot and nowhere else is stored as plain text. The next row
        // covers the other format.
        f.namingExamples = slotList(10, {{0, "STMT_2026_04.pdf"}});
        f.namingDescriptions = slotList(10, {{0, "monthly statement"}});
        QTest::newRow("naming, first description plain") << f << Rules{rule(RuleType::namingScheme, [](auto &x) {
            x.namingExamples = slotList(10, {{0, "STMT_2026_04.pdf"}});
            x.namingDescription = "monthly statement";
        })} << f;

        f = emptyForm();
        // A description in any slot after the first switches the stored text to a JSON array of
        // all ten slots, blanks included. Index 3 therefore comes fourth in the array.
        // Descriptions alone, without an example, are enough for a naming rule.
        f.namingDescriptions = slotList(10, {{0, "a"}, {3, "d"}});
        QTest::newRow("naming, later description as JSON") << f << Rules{rule(RuleType::namingScheme, [](auto &x) {
            x.namingExamples = QStringList(10);
            x.namingDescription = R"(["a","","","d","","","","","",""])";
        })} << f;

        f = emptyForm();
        f.namingExamples = slotList(10, {{9, "LAST.pdf"}});
        QTest::newRow("naming example without description") << f << Rules{rule(RuleType::namingScheme, [](auto &x) {
            x.namingExamples = slotList(10, {{9, "LAST.pdf"}});
            x.namingDescription = "";
        })} << f;

        f = emptyForm();
        f.sourceDomains = {"bank.example.com"};
        QTest::newRow("source domains") << f << Rules{rule(RuleType::source, [](auto &x) { x.sourceDomains = QStringList{"bank.example.com"}; })}
                                        << f;

        f = emptyForm();
        f.hasDateRange = true;
        f.startDate = kEnd; // either order is taken
        f.endDate = kStart;
        QTest::newRow("date range") << f << Rules{rule(RuleType::dateRange, [](auto &x) {
            x.startDate = kEnd;
            x.endDate = kStart;
        })} << f;

        f = emptyForm();
        f.hasSizeThreshold = true;
        // Signs are accepted: "+3" becomes 3 * 1,048,576 = 3,145,728 bytes and reads back as "3",
        // while "-5" becomes -5,242,880 bytes and reads back unchanged.
        f.minSizeMB = "+3";
        f.maxSizeMB = "-5";
        r = f;
        r.minSizeMB = "3";
        QTest::newRow("size bounds with signs") << f << Rules{rule(RuleType::sizeThreshold, [](auto &x) {
            x.minSizeBytes = 3 * kMB;
            x.maxSizeBytes = -5 * kMB;
        })} << r;

        f = emptyForm();
        f.hasSizeThreshold = true;
        // 8,796,093,022,207 is 2^43 - 1. Times 2^20 bytes it gives 2^63 - 2^20, which fits a
        // signed 64-bit number; one more gives 2^63, which does not. The bound that overflows is
        // dropped by itself and the other one is kept.
        f.minSizeMB = "8796093022207"; // the largest that fits
        f.maxSizeMB = "8796093022208"; // one more: no bound
        r = f;
        r.maxSizeMB = "";
        QTest::newRow("size at the 64-bit limit") << f << Rules{rule(RuleType::sizeThreshold, [](auto &x) {
            x.minSizeBytes = 8796093022207LL * kMB;
        })} << r;

        // A bound is an optional sign followed by digits and nothing else, so fractions, spaces,
        // separators and a lone sign are refused. With the maximum blank as well no bound remains,
        // no rule is written, and the reloaded form has the size switch off again.
        for (const QString text : {"2.5", " 3", "3 ", "1,000", "", "+", "abc"}) {
            f = emptyForm();
            f.hasSizeThreshold = true;
            f.minSizeMB = text;
            QTest::addRow("size '%s' is no bound: no rule", qPrintable(text)) << f << Rules{} << emptyForm();
        }

        f = emptyForm();
        f.isChronoEnabled = true;
        // Unlike a note, the format is stored exactly as typed, so the leading space survives the
        // round trip.
        f.chronoDateFormat = " YYYY/MM";
        QTest::newRow("chronological format untrimmed")
            << f << Rules{rule(RuleType::chronological, [](auto &x) { x.namingDescription = " YYYY/MM"; })} << f;

        f = emptyForm();
        // The lists are compared element by element, so the sequence below fixes the order in
        // which a save creates the kinds. The note appears on its own rule and on no other;
        // subfolderRules_data() shows the opposite for rules handed down to subfolders.
        f.folderNotes = "n";
        f.extensions = {".a"};
        f.keywords = {"k"};
        f.patternExamples = slotList(3, {{0, "p"}});
        f.namingExamples = slotList(10, {{0, "e"}});
        f.sourceDomains = {"d.example"};
        f.hasDateRange = true;
        f.hasSizeThreshold = true;
        f.maxSizeMB = "1";
        f.isChronoEnabled = true;
        f.chronoDateFormat = "month";
        QTest::newRow("every kind, in order, note only on its own rule") << f << Rules{
            rule(RuleType::folderNote, [](auto &x) { x.notes = "n"; }),
            rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".a"}; }),
            rule(RuleType::keyword, [](auto &x) { x.keyword = "k"; }),
            rule(RuleType::pattern, [](auto &x) { x.namingExamples = slotList(3, {{0, "p"}}); }),
            rule(RuleType::namingScheme, [](auto &x) {
                x.namingExamples = slotList(10, {{0, "e"}});
                x.namingDescription = "";
            }),
            rule(RuleType::source, [](auto &x) { x.sourceDomains = QStringList{"d.example"}; }),
            rule(RuleType::dateRange, [](auto &x) {
                x.startDate = kStart;
                x.endDate = kEnd;
            }),
            rule(RuleType::sizeThreshold, [](auto &x) { x.maxSizeBytes = kMB; }),
            rule(RuleType::chronological, [](auto &x) { x.namingDescription = "month"; }),
        } << f;
    }
    void formRoundTrip()
    {
        QFETCH(RuleFormValues, form);
        QFETCH(Rules, stored);
        QFETCH(RuleFormValues, reloaded);
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        Editor first(f, id, "Alpha", "Inbox");
        typeInto(first.model, form);
        QVERIFY(first.save());
        QVERIFY(first.model.isSaved());
        // The data rows leave the folder out, while the store returns it with each rule.
        for (RuleSnapshot &expected : stored)
            expected.targetFolder = "Inbox";
        QCOMPARE(storedRules(f, id, "Inbox"), stored);

        // A second editor has to get everything from the store, so a value that lived on in the
        // first editor alone would show up here. It must also count as saved straight after
        // loading, even where the store holds a normalized form of what was typed.
        Editor second(f, id, "Alpha", "Inbox");
        QCOMPARE(datesOf(second.model.form(), reloaded), reloaded);
        QVERIFY(second.model.isSaved());
    }

    // Stored rules the form reads in its own way.
    void loadStored_data()
    {
        QTest::addColumn<Rules>("stored");
        QTest::addColumn<RuleFormValues>("form");
        QTest::addColumn<int>("namingSlots");

        // Even with nothing stored, one naming slot is shown.
        RuleFormValues f = emptyForm();
        QTest::newRow("nothing stored") << Rules{} << f << 1;

        f = emptyForm();
        // Split at the commas, "tax,receipt,, vat " gives "tax", "receipt", "" and " vat ". The
        // empty piece goes and the last one is trimmed to "vat".
        f.keywords = {"tax", "receipt", "vat"};
        QTest::newRow("keywords: empty pieces dropped")
            << Rules{rule(RuleType::keyword, [](auto &x) { x.keyword = "tax,receipt,, vat "; })} << f << 1;

        f = emptyForm();
        // Empty pieces are dropped before trimming: the middle piece is a single space, so it is
        // kept and then trimmed to an empty keyword. Swapping the two steps would change this
        // result.
        f.keywords = {"a", "", "b"};
        QTest::newRow("keywords: a blank piece stays") << Rules{rule(RuleType::keyword, [](auto &x) { x.keyword = "a, ,b"; })} << f << 1;

        f = emptyForm();
        f.patternExamples = {"1", "2", "3"};
        QTest::newRow("patterns beyond three are dropped")
            << Rules{rule(RuleType::pattern, [](auto &x) { x.namingExamples = QStringList{"1", "2", "3", "4", "5"}; })} << f << 1;

        f = emptyForm();
        // A leading bracket does not make a description JSON. [old] does not parse as an array, so
        // the text goes unchanged into the first slot.
        f.namingDescriptions = slotList(10, {{0, "[old]"}});
        QTest::newRow("description '[old]' is plain text")
            << Rules{rule(RuleType::namingScheme, [](auto &x) { x.namingDescription = "[old]"; })} << f << 1;

        f = emptyForm();
        // A shorter array is filled up to the form's ten slots, yet the number of visible slots
        // follows the last filled one: index 2, so three.
        f.namingDescriptions = slotList(10, {{0, "a"}, {1, "b"}, {2, "c"}});
        QTest::newRow("JSON of three padded to ten")
            << Rules{rule(RuleType::namingScheme, [](auto &x) { x.namingDescription = R"(["a","b","c"])"; })} << f << 3;

        f = emptyForm();
        // Blank slots before a filled one count as visible: the last text is at index 3, so four
        // slots are shown.
        f.namingDescriptions = slotList(10, {{3, "fourth"}});
        QTest::newRow("slots shown up to the last description")
            << Rules{rule(RuleType::namingScheme, [](auto &x) {
                   x.namingDescription = R"(["","","","fourth"])";
               })}
            << f << 4;

        f = emptyForm();
        // 1,572,864 bytes are 1.5 MB and read as "1"; -1 byte reads as "0". Rounding down would
        // turn the second into "-1". Both bounds are present, so the size switch is on even with a
        // zero.
        f.hasSizeThreshold = true;
        f.minSizeMB = "1";
        f.maxSizeMB = "0";
        QTest::newRow("bytes truncated toward zero") << Rules{rule(RuleType::sizeThreshold, [](auto &x) {
            x.minSizeBytes = 1'572'864;
            x.maxSizeBytes = -1;
        })} << f << 1;

        f = emptyForm();
        // The rule itself turns the switch on. With no format stored, the form keeps the one a new
        // form starts with.
        f.isChronoEnabled = true;
        QTest::newRow("chronological without format") << Rules{rule(RuleType::chronological)} << f << 1;

        f = emptyForm();
        // Without a rule for the note itself, the form takes the note from a rule of another kind.
        f.folderNotes = "from extension";
        f.extensions = {".a"};
        QTest::newRow("note found on another kind")
            << Rules{rule(RuleType::extension, [](auto &x) {
                   x.extensions = QStringList{".a"};
                   x.notes = "from extension";
               })}
            << f << 1;

        f = emptyForm();
        // The note rule decides as soon as it exists, even though it is empty and stands after the
        // extension rule. Its empty text wins over "other".
        QTest::newRow("an empty note rule ends the search") << Rules{
            rule(RuleType::extension, [](auto &x) {
                x.extensions = QStringList{};
                x.notes = "other";
            }),
            rule(RuleType::folderNote, [](auto &x) { x.notes = ""; }),
        } << f << 1;

        f = emptyForm();
        f.keywords = {"first"};
        QTest::newRow("of two of a kind the first counts") << Rules{
            rule(RuleType::keyword, [](auto &x) { x.keyword = "first"; }),
            rule(RuleType::keyword, [](auto &x) { x.keyword = "second"; }),
        } << f << 1;
    }
    void loadStored()
    {
        QFETCH(Rules, stored);
        QFETCH(RuleFormValues, form);
        QFETCH(int, namingSlots);
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        // Puts the rules straight into the store, bypassing the editor, so that they may have
        // shapes a save of the form would not produce.
        f.addRules(id, "Inbox", stored);
        Editor editor(f, id, "Alpha", "Inbox");
        QCOMPARE(datesOf(editor.model.form(), form), form);
        QCOMPARE(editor.model.namingSlotsVisible(), namingSlots);
    }

    // A save updates the first rule of a kind, deletes it when its part is
    // emptied, moves a note to its own rule, and leaves other folders alone.
    void saveKeepsWhatTheFormDoesNotOwn()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        // Three things are set up here: a second rule of a kind the form shows once, a note that
        // sits on an extension rule, and below them a folder the save must not touch.
        f.addRules(id, "Inbox", {rule(RuleType::keyword, [](auto &x) { x.keyword = "first"; }),
                                  rule(RuleType::keyword, [](auto &x) { x.keyword = "second"; }),
                                  rule(RuleType::extension, [](auto &x) {
                                      x.extensions = QStringList{".a"};
                                      x.notes = "kept note";
                                  })});
        f.addRules(id, "Other", {rule(RuleType::keyword, [](auto &x) { x.keyword = "other"; })});
        Editor editor(f, id, "Alpha", "Inbox");
        QCOMPARE(editor.model.folderNotes(), QString("kept note"));
        editor.model.setKeywords({});
        QVERIFY(editor.save());
        // The first keyword rule is gone and the second untouched, the extension rule has lost its
        // note but kept its place, and the new note rule stands at the end. The comparison
        // includes this order.
        Rules expected{rule(RuleType::keyword, [](auto &x) { x.keyword = "second"; }),
                       rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".a"}; }),
                       rule(RuleType::folderNote, [](auto &x) { x.notes = "kept note"; })};
        for (RuleSnapshot &r : expected)
            r.targetFolder = "Inbox";
        QCOMPARE(storedRules(f, id, "Inbox"), expected);
        QCOMPARE(storedRules(f, id, "Other").size(), size_t(1));
        // The second keyword rule is the one read next.
        Editor again(f, id, "Alpha", "Inbox");
        QCOMPARE(again.model.keywords(), QStringList{"second"});
    }

    // A save the store refuses leaves the edits unsaved and says so.
    void failedSaveStaysUnsaved()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        mkdirs(f.H("Work/Alpha/Inbox"));
        ProjectsScreenModel screen;
        openFolder(screen, f, "Inbox");
        Editor editor(f, id, "Alpha", "Inbox", &screen);
        // Set after the editor has loaded. The folder has no rules yet, so saving the note has to
        // insert one and meets the trigger.
        refuseRulesFor(f, "Inbox");
        editor.model.setFolderNotes("Invoices");
        QVERIFY(screen.hasUnsavedRules());
        QVERIFY(!editor.save());
        QVERIFY(!editor.model.isSaved());
        QVERIFY(screen.hasUnsavedRules());
        QCOMPARE(editor.model.errorMessage(), RuleEditorModel::kSaveFailed);
        QVERIFY(storedRules(f, id, "Inbox").empty());

        // The second save uses the edits still in the form, with nothing retyped. Its success must
        // also clear the earlier error message.
        allowRules(f);
        QVERIFY(editor.save());
        QVERIFY(editor.model.isSaved());
        QVERIFY(!screen.hasUnsavedRules());
        QVERIFY(editor.model.errorMessage().isEmpty());
        QCOMPARE(storedRules(f, id, "Inbox").size(), size_t(1));
    }

    // --- The unsaved guard -------------------------------------------------------

    void guard_data()
    {
        QTest::addColumn<std::function<void(RuleEditorModel &)>>("edit");
        QTest::addColumn<bool>("unsaved");
        using Edit = std::function<void(RuleEditorModel &)>;
        // These rows show that "unsaved" means the form differs from the stored state: edits that
        // end where they began leave it saved, however many setters ran.
        QTest::newRow("retyped note") << Edit([](RuleEditorModel &e) {
            e.setFolderNotes("x");
            e.setFolderNotes("Invoices");
        }) << false;
        QTest::newRow("switch twice") << Edit([](RuleEditorModel &e) {
            e.setIsChronoEnabled(true);
            e.setIsChronoEnabled(false);
        }) << false;
        QTest::newRow("added and removed type") << Edit([](RuleEditorModel &e) {
            e.setExtensions({".pdf", ".doc", ".xls"});
            e.setExtensions({".pdf", ".doc"});
        }) << false;
        // Order and exact text count as differences: the same two types swapped, another letter
        // case or one trailing space all leave the form unsaved. That holds for the space even
        // though saving would trim it.
        QTest::newRow("swapped types") << Edit([](RuleEditorModel &e) { e.setExtensions({".doc", ".pdf"}); }) << true;
        QTest::newRow("note case") << Edit([](RuleEditorModel &e) { e.setFolderNotes("invoices"); }) << true;
        QTest::newRow("trailing space") << Edit([](RuleEditorModel &e) { e.setFolderNotes("Invoices "); }) << true;
        // The first argument chooses the end day when true and the start day when false.
        QTest::newRow("end day") << Edit([](RuleEditorModel &e) { e.setDayText(true, "2030-05-01"); }) << true;
        // Writing back the day the editor itself reports must not count as an edit.
        QTest::newRow("same end day") << Edit([](RuleEditorModel &e) { e.setDayText(true, e.endDay()); }) << false;
        // Month 13 is no date, so the text is ignored and the start day stays as loaded.
        QTest::newRow("not a day") << Edit([](RuleEditorModel &e) { e.setDayText(false, "2030-13-45"); }) << false;
    }
    void guard()
    {
        QFETCH(std::function<void(RuleEditorModel &)>, edit);
        QFETCH(bool, unsaved);
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha", "Beta"}).front();
        mkdirs(f.H("Work/Alpha/Inbox"));
        // Every row starts from these values, so the edits are judged against a stored note, a
        // list of types and a date range rather than against an empty form.
        f.addRules(id, "Inbox", {rule(RuleType::folderNote, [](auto &x) { x.notes = "Invoices"; }),
                                  rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".pdf", ".doc"}; }),
                                  rule(RuleType::dateRange, [](auto &x) {
                                      x.startDate = kStart;
                                      x.endDate = kEnd;
                                  })});
        ProjectsScreenModel screen;
        openFolder(screen, f, "Inbox", id);
        Editor editor(f, id, "Alpha", "Inbox", &screen);
        edit(editor.model);
        QCOMPARE(editor.model.isSaved(), !unsaved);
        QCOMPARE(screen.hasUnsavedRules(), unsaved);
        if (!unsaved)
            return;
        // The project switch, the root settings and another folder are refused
        // while the edits stand; each refusal shakes once.
        const int shakes = screen.blockSignal();
        // Even choosing the project that is already selected is refused while edits stand.
        // Comparing the counter with its value from just before ties the three shakes to these
        // three calls.
        QVERIFY(!screen.selectProject(screen.selectedProjectId()));
        QVERIFY(!screen.openProjectSettings(screen.selectedProjectId()));
        QVERIFY(!screen.chooseFolder(""));
        QCOMPARE(screen.blockSignal(), shakes + 3);
        // Discarding brings back the stored rules and lets the switch through.
        editor.model.discard();
        QVERIFY(editor.model.isSaved());
        QVERIFY(!screen.hasUnsavedRules());
        QCOMPARE(editor.model.extensions(), (QStringList{".pdf", ".doc"}));
        QVERIFY(screen.chooseFolder(""));
    }

    // Edits made while a load settles are weighed when it settles: a note
    // typed at once is not shown as saved, nor lost to a folder switch.
    void editsWhileLoadingAreWeighedLater()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        // Built by hand instead of with Editor, whose constructor waits for the load to finish and
        // would leave no time to type early.
        RuleEditorModel editor;
        editor.setServices(&f.services);
        editor.setProject(projectMap(id, "Alpha"));
        editor.setFolder(folderMap("Inbox"));
        QVERIFY(editor.isLoading());
        editor.setFolderNotes("typed early");
        QVERIFY(editor.isSaved());
        QVERIFY(!QCoro::waitFor(editor.save())); // nothing is written while it settles
        QTRY_VERIFY(!editor.isLoading());
        // The load found no stored rules and did not overwrite the typed note, so the form now
        // differs from the store.
        QVERIFY(!editor.isSaved());
        // Adding a keyword and taking it away again runs the comparison twice. An editor that took
        // the early note for its saved state would end up saved here.
        editor.setKeywords({"later"});
        QVERIFY(!editor.isSaved());
        editor.setKeywords({});
        QVERIFY(!editor.isSaved()); // the early note still differs
    }

    // The window closing asks the screen, which asks the guarded editor.
    void screenAsksEditorToSaveOrDiscard_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("discard") << false;
    }
    void screenAsksEditorToSaveOrDiscard()
    {
        QFETCH(bool, save);
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        mkdirs(f.H("Work/Alpha/Inbox"));
        ProjectsScreenModel screen;
        openFolder(screen, f, "Inbox");
        Editor editor(f, id, "Alpha", "Inbox", &screen);
        editor.model.setFolderNotes("Invoices");
        QVERIFY(screen.hasUnsavedRules());
        // Neither call returns a result to wait on, so the test polls the screen until the guard
        // is released and then reads the store.
        if (save)
            screen.saveUnsavedRules();
        else
            screen.discardUnsavedRules();
        QTRY_VERIFY(!screen.hasUnsavedRules());
        QCOMPARE(storedRules(f, id, "Inbox").size(), size_t(save ? 1 : 0));
        QCOMPARE(editor.model.folderNotes(), save ? QString("Invoices") : QString());
    }

    // --- Copy, paste, apply -------------------------------------------------------

    void pasteReplacesTheTargetsRules_data()
    {
        QTest::addColumn<bool>("otherProject");
        QTest::newRow("same project") << false;
        QTest::newRow("another project") << true;
    }
    void pasteReplacesTheTargetsRules()
    {
        QFETCH(bool, otherProject);
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        // The target always has rules of its own; the row decides whether they belong to the
        // project that was copied from or to another one.
        const QUuid target = otherProject ? ids[1] : ids[0];
        const QString targetName = otherProject ? "Beta" : "Alpha";
        mkdirs(f.H("Work/Alpha/Source"));
        mkdirs(f.H("Work/" + targetName + "/Target"));
        // The copied set has no keyword and no chronological rule, so those two must disappear,
        // and the old note must be replaced rather than kept beside the new one.
        f.addRules(target, "Target", {rule(RuleType::keyword, [](auto &x) { x.keyword = "old"; }),
                                       rule(RuleType::folderNote, [](auto &x) { x.notes = "old note"; }),
                                       rule(RuleType::chronological, [](auto &x) { x.namingDescription = "year"; })});
        RuleClipboard clipboard;
        {
            // The block destroys the source editor before the paste, so the clipboard must hold
            // the rules by itself. Nothing is saved here either: the copy is taken from the form,
            // not from the store.
            Editor source(f, ids[0], "Alpha", "Source", nullptr, &clipboard);
            source.model.setExtensions({".pdf"});
            source.model.setFolderNotes("copied");
            source.model.setNamingDescription(3, "d");
            source.model.setNamingExample(6, "e");
            source.model.copy();
            QVERIFY(source.model.showCopiedFlash());
        }
        ProjectsScreenModel screen;
        openFolder(screen, f, "Target", target);
        Editor editor(f, target, targetName, "Target", &screen, &clipboard);
        QCOMPARE(editor.model.keywords(), QStringList{"old"});
        editor.model.requestPaste();
        RuleActionHost *host = screen.ruleActionHost();
        QCOMPARE(host->pending(), QString("paste"));
        QCOMPARE(host->targetName(), QString("Target"));
        // The source project is named only when it is not the target's, so the same-project row
        // expects an empty string.
        QCOMPARE(host->crossProjectSource(), otherProject ? QString("Alpha") : QString());
        QVERIFY(storedRules(f, target, "Target").size() == 3); // nothing before the confirm
        // The paste runs on after confirm() returns, hence the wait for both a saved form and an
        // idle editor before the store is read.
        host->confirm();
        QTRY_VERIFY(editor.model.isSaved() && !editor.model.busy());
        QVERIFY(!screen.hasUnsavedRules());
        // The last filled slot is the example at index 6, so seven slots are visible although the
        // last description is at index 3. Examples count as well as descriptions.
        QCOMPARE(editor.model.namingSlotsVisible(), 7);
        Rules expected{rule(RuleType::folderNote, [](auto &x) { x.notes = "copied"; }),
                       rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".pdf"}; }),
                       rule(RuleType::namingScheme, [](auto &x) {
                           x.namingExamples = slotList(10, {{6, "e"}});
                           x.namingDescription = R"(["","","","d","","","","","",""])";
                       })};
        for (RuleSnapshot &r : expected)
            r.targetFolder = "Target";
        Rules stored = storedRules(f, target, "Target");
        // Both lists are sorted the same way because this test leaves open in which order a paste
        // stores the rules. Every type occurs once, so the sorted order is unambiguous.
        std::sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) { return a.type > b.type; });
        std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.type > b.type; });
        QCOMPARE(stored, expected);
    }

    void pasteWithNothingCopied()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        RuleClipboard clipboard;
        ProjectsScreenModel screen;
        // The screen is never shown or scanned here; its action host is enough for a paste
        // request.
        screen.setServices(&f.services);
        Editor editor(f, id, "Alpha", "Inbox", &screen, &clipboard);
        editor.model.requestPaste();
        QCOMPARE(screen.ruleActionHost()->pending(), QString("empty"));
        QVERIFY(!screen.ruleActionHost()->hasConfirmAction());
        // Called directly, without going through the dialog, the paste also refuses an empty
        // clipboard.
        QVERIFY(!QCoro::waitFor(editor.model.pasteFromClipboard()));
    }

    // A failing write anywhere among 200 subfolders applies nothing at all,
    // and the form keeps its edits; once the store takes it, every subfolder
    // holds exactly the new set.
    void applyToSubfoldersIsAllOrNothing()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Alpha"}).front();
        QStringList subfolders;
        // Each round adds a folder and its inner folder, so 100 rounds give 200 subfolders. The
        // number is padded to three digits: 68 becomes "A/c068". Creating the inner path creates
        // its parent too.
        for (int i = 0; i < 100; ++i) {
            const QString child = QString("A/c%1").arg(i, 3, 10, QChar('0'));
            subfolders << child << child + "/inner";
            mkdirs(f.H("Work/Alpha/" + child + "/inner"));
        }
        for (const QString &folder : subfolders)
            f.addRules(id, folder, {rule(RuleType::folderNote, [](auto &x) { x.notes = "old"; })});
        ProjectsScreenModel screen;
        openFolder(screen, f, "A");
        Editor editor(f, id, "Alpha", "A", &screen);
        editor.model.setFolderNotes(" new ");
        editor.model.setKeywords({"tax", "vat"});
        // This folder stands at index 137 of the 200 built above, far from either end, so a
        // version that wrote folder by folder would most likely leave some new rules behind.
        refuseRulesFor(f, "A/c068/inner");

        editor.model.requestApply();
        QCOMPARE(screen.ruleActionHost()->pending(), QString("apply"));
        QCOMPARE(screen.ruleActionHost()->targetName(), QString("A"));
        // The request above merely opens the dialog; the test then starts the work itself, because
        // it needs the result that the coroutine returns.
        QVERIFY(!QCoro::waitFor(editor.model.applyToSubfolders()));
        QVERIFY(!editor.model.isSaved());
        QVERIFY(screen.hasUnsavedRules());
        QCOMPARE(editor.model.errorMessage(), RuleEditorModel::kApplyFailed);
        // Saving folder A belongs to the same unit of work, so it too stays without rules although
        // no trigger refuses it.
        QVERIFY(storedRules(f, id, "A").empty());
        for (const QString &folder : subfolders) {
            const Rules stored = storedRules(f, id, folder);
            QCOMPARE(stored.size(), size_t(1));
            QCOMPARE(stored.front().notes, std::optional<QString>("old"));
        }

        allowRules(f);
        QVERIFY(QCoro::waitFor(editor.model.applyToSubfolders()));
        QVERIFY(editor.model.isSaved());
        QVERIFY(!screen.hasUnsavedRules());
        // Folder A is saved like any form, with a note rule and a keyword rule. The subfolders
        // below get one rule each, carrying both.
        QCOMPARE(storedRules(f, id, "A").size(), size_t(2));
        for (const QString &folder : subfolders) {
            // The trimmed note sits on the keyword rule, and the old note rule is gone, because
            // the new set replaces the subfolder's rules instead of merging with them.
            Rules expected{rule(RuleType::keyword, [](auto &x) {
                x.keyword = "tax, vat";
                x.notes = "new";
            })};
            expected.front().targetFolder = folder;
            QCOMPARE(storedRules(f, id, folder), expected);
        }
    }

    // The rules every subfolder gets from a form.
    void subfolderRules_data()
    {
        QTest::addColumn<RuleFormValues>("form");
        QTest::addColumn<Rules>("rules");
        RuleFormValues f = emptyForm();
        f.folderNotes = "\tonly a note ";
        // Subfolders get no note rule. When the form has a note and no other content, an extension
        // rule with an empty list is created to carry it.
        QTest::newRow("note alone rides on an empty extension rule") << f << Rules{rule(RuleType::extension, [](auto &x) {
            x.extensions = QStringList{};
            x.notes = "only a note";
        })};
        f = emptyForm();
        f.folderNotes = "  ";
        QTest::newRow("empty form, blank note: no rules") << f << Rules{};
        f = emptyForm();
        f.patternExamples = {" p ", "", ""};
        QTest::newRow("pattern trimmed in place") << f << Rules{rule(RuleType::pattern, [](auto &x) {
            x.namingExamples = QStringList{"p", "", ""};
        })};
        f = emptyForm();
        f.hasSizeThreshold = true;
        f.minSizeMB = "5";
        QTest::newRow("size minimum only") << f << Rules{rule(RuleType::sizeThreshold, [](auto &x) { x.minSizeBytes = 5 * kMB; })};
        // The minimum of "5" stays in the form, but with the switch off it yields no rule.
        f.hasSizeThreshold = false;
        QTest::newRow("size switched off") << f << Rules{};
        f = emptyForm();
        f.hasSizeThreshold = true;
        // The leading space makes the bound unreadable, so the switch alone counts as no content
        // and the note falls back to the empty extension rule.
        f.minSizeMB = " 5";
        f.folderNotes = "n";
        QTest::newRow("unparsable size is no content") << f << Rules{rule(RuleType::extension, [](auto &x) {
            x.extensions = QStringList{};
            x.notes = "n";
        })};
        f = emptyForm();
        f.extensions = {".pdf"};
        f.isChronoEnabled = true;
        f.chronoDateFormat = "year";
        f.folderNotes = "n";
        // The note is repeated on both rules, the reverse of a normal save, where it has a rule of
        // its own.
        QTest::newRow("note on every rule, no note rule") << f << Rules{
            rule(RuleType::extension, [](auto &x) {
                x.extensions = QStringList{".pdf"};
                x.notes = "n";
            }),
            rule(RuleType::chronological, [](auto &x) {
                x.namingDescription = "year";
                x.notes = "n";
            }),
        };
    }
    void subfolderRules()
    {
        QFETCH(RuleFormValues, form);
        QFETCH(Rules, rules);
        // A plain function of the form, so neither store nor editor is needed. The rules come back
        // without a target folder.
        QCOMPARE(RuleForm::subfolderRules(form), rules);
    }

    void descendantOrder()
    {
        // Built from the deepest folder up, because each folder holds copies of its children and
        // these must be complete when it is made.
        const ScannedFolder z{"Z", "A/X/Z", "/r/A/X/Z", {}, 2};
        const ScannedFolder x{"X", "A/X", "/r/A/X", {z}, 1};
        const ScannedFolder y{"Y", "A/Y", "/r/A/Y", {}, 1};
        const ScannedFolder a{"A", "A", "/r/A", {x, y}, 0};
        // The order is depth first with a parent before its children, so A/X/Z comes ahead of A/Y.
        // The folder asked for is left out; a folder without children and an unknown path both
        // give an empty list.
        QCOMPARE(RuleEditorModel::descendantsOf("A", {a}), (QStringList{"A/X", "A/X/Z", "A/Y"}));
        QCOMPARE(RuleEditorModel::descendantsOf("A/Y", {a}), QStringList{});
        QCOMPARE(RuleEditorModel::descendantsOf("gone", {a}), QStringList{});
    }

    void normalizedExtensions_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("tag");
        // The three rows together show surrounding blanks removed, letters lowered and a leading
        // dot added unless one is there. Inner dots stay, so "tar.gz" keeps both parts.
        QTest::newRow("upper case") << "PDF" << ".pdf";
        QTest::newRow("dotted") << ".Doc" << ".doc";
        QTest::newRow("spaces") << " \ttar.gz " << ".tar.gz";
    }
    void normalizedExtensions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, tag);
        QCOMPARE(RuleEditorModel::normalizedExtension(typed), tag);
    }

    // --- Drawn offscreen ----------------------------------------------------------

    void drawnInTheProjectsScreen()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Freelance"}).front();
        mkdirs(f.H("Work/Freelance/Invoices/2026"));
        f.addRules(id, "Invoices", {rule(RuleType::extension, [](auto &x) { x.extensions = QStringList{".pdf", ".xlsx"}; }),
                                     rule(RuleType::folderNote, [](auto &x) { x.notes = "Client invoices"; })});
        RuleClipboard clipboard;
        f.services.ruleClipboard = &clipboard;
        QQmlEngine engine;
        ShownEditor shown;
        QVERIFY(shown.open(engine, f, 760));
        QQuickWindow *window = shown.window;
        ProjectsScreenModel *screen = shown.screen;
        RuleEditorModel *editor = shown.editor;
        QCOMPARE(item(window, "saveLabel")->property("text").toString(), QString("Saved"));
        QVERIFY(!isVisible(item(window, "discardRules")));
        saveScreenshot(window, "rule editor saved");

        editor->setFolderNotes("Client invoices, paid and open");
        // The size and date settings count as advanced, so this has to be on before the "minSize"
        // field can become visible below.
        editor->setShowAdvanced(true);
        editor->setHasSizeThreshold(true);
        editor->setIsChronoEnabled(true);
        editor->addNamingSlot();
        QTRY_VERIFY(isVisible(item(window, "discardRules")));
        QCOMPARE(item(window, "saveLabel")->property("text").toString(), QString("Save Rules"));
        QVERIFY(screen->hasUnsavedRules());
        QTRY_VERIFY(isVisible(item(window, "minSize")));
        saveScreenshot(window, "rule editor unsaved");

        editor->copy();
        // The copied flash goes away by itself; waiting for it keeps it out of the next
        // screenshot.
        QTRY_VERIFY(!editor->showCopiedFlash());
        editor->requestApply();
        QTRY_VERIFY(isVisible(item(window, "ruleActionConfirm")));
        saveScreenshot(window, "rule editor apply");
        // Drops the pending request without confirming it, so no subfolder is written and the
        // edits are still unsaved for the refusal checked next.
        screen->ruleActionHost()->clear();

        QVERIFY(!screen->chooseFolder("__ROOT__"));
        QCOMPARE(screen->blockSignal(), 1);
        // Discarded, the root settings open with the root's own editor, which
        // is not guarded.
        editor->discard();
        QVERIFY(screen->chooseFolder("__ROOT__"));
        QTRY_VERIFY(isVisible(item(window, "rootRuleEditorSlot")));
        QTRY_VERIFY(isVisible(item(window, "saveRules")));
        // Choosing the root settings brings a different panel with its own model, so the `editor`
        // pointer from before must not be used for it. The search for the new one works as in
        // ShownEditor::open().
        QQuickItem *rootPanel = item(window, "saveRules");
        while (rootPanel && !rootPanel->property("editor").isValid())
            rootPanel = rootPanel->parentItem();
        auto *rootEditor = rootPanel->property("editor").value<RuleEditorModel *>();
        QTRY_VERIFY(!rootEditor->isLoading());
        rootEditor->setFolderNotes("Loose files");
        QVERIFY(!rootEditor->isSaved());
        QVERIFY(!screen->hasUnsavedRules());
        saveScreenshot(window, "root rule editor");
        // Checked at the end, so that a warning from any state drawn above fails the test, with
        // the collected texts as the message.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
    // By the keyboard alone in a window too short for the whole form: Tab
    // from the notes reaches "Save Rules" below the fold, the form scrolled
    // so that it is in sight, and Space saves.
    void savedByTheKeyboardBelowTheFold()
    {
        ProjectsFixture f;
        const QUuid id = f.addProjects({"Freelance"}).front();
        mkdirs(f.H("Work/Freelance/Invoices"));
        f.addRules(id, "Invoices", {rule(RuleType::folderNote, [](auto &x) { x.notes = "Client invoices"; })});
        QQmlEngine engine;
        ShownEditor shown;
        QVERIFY(shown.open(engine, f, 480));
        QQuickWindow *window = shown.window;
        RuleEditorModel *editor = shown.editor;
        QQuickItem *save = item(window, "saveRules");
        QQuickItem *notes = item(window, "notesField");
        QVERIFY(notes);
        // Children of a Flickable hang under its content item, so the scroller is two parents up
        // from the sections. The next line stops the test if the layout ever changes.
        QQuickItem *scroller = item(window, "ruleSections")->parentItem()->parentItem();
        QVERIFY(scroller && scroller->inherits("QQuickFlickable"));
        // Measures in the scroller's own coordinates, which shift as the content scrolls, and asks
        // for the whole height of the control to be inside. The sideways position is not looked
        // at.
        const auto inSight = [&](QQuickItem *control) {
            const QRectF box = control->mapRectToItem(scroller, control->boundingRect());
            return box.top() >= 0 && box.bottom() <= scroller->height();
        };
        // Guards the premise of the test: were the button visible from the start, reaching it by
        // Tab would prove nothing about scrolling.
        QVERIFY2(!inSight(save), "the window is tall enough to show the save bar without scrolling");

        QVERIFY(QMetaObject::invokeMethod(notes, "focusField"));
        QTRY_VERIFY(window->activeFocusItem());
        // Moves the cursor behind the loaded note, so the typed text is added to it rather than
        // put in front.
        QTest::keyClick(window, Qt::Key_End);
        for (const char c : QByteArray(", paid"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(editor->folderNotes(), QString("Client invoices, paid"));
        // The limit of 60 keeps a focus chain that never reaches the button from looping forever;
        // the check below then reports it.
        for (int i = 0; i < 60 && !save->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY2(save->hasActiveFocus(), "Tab never reached Save Rules");
        // Polled, because the scrolling may still be under way when the button gets the focus.
        QTRY_VERIFY2(inSight(save), "Save Rules has the focus out of sight");
        saveScreenshot(window, "rule editor save by keyboard");
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(editor->isSaved());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Supplies main() with an application object suited to the Qt modules in use. The class is
// declared in a .cpp file, so its generated moc code has to be included after it for Q_OBJECT to
// link.
QTEST_MAIN(RuleEditorTest)
#include "tst_ruleeditor.moc"
