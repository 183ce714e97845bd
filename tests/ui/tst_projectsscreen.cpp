// The Projects screen: its list and panes as tables over a real store, the
// create, edit, settings and delete round trips (with what the agent's sort
// context then reads), hostile names, failing saves, the colour wheel's
// maths, and every view drawn offscreen with any QML warning failing.

#include "ProjectsFixture.h"
#include "support/QuickItems.h"

#include "agent/ProjectSummary.h"
#include "core/NotificationCenter.h"
#include "core/SelfWrites.h"
#include "model/GraphemeText.h"
#include "ui/design/DesignColor.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/main/MainRouter.h"
#include "ui/projects/ColorWheel.h"
#include "ui/projects/CreateProjectModel.h"
#include "ui/projects/EditProjectModel.h"
#include "ui/projects/ProjectNames.h"
#include "ui/projects/ProjectSettingsModel.h"
#include "ui/projects/ProjectsScreenModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <functional>

// Qt Test runs the private slots of one class. The first tests call the models and static helpers
// straight from C++. The later ones load a small QML harness into a real window, then drive it
// with mouse events or through the screen model read back from the root object. Tests that need
// projects build their own ProjectsFixture and compare what a model reports with what the
// fixture's store then holds. Scans, location checks and saves finish later, so their results are
// awaited with the QTRY macros, while plain comparisons mark what must hold at once. The message
// handler, the warning list and the pending project id outlive a single test, so the setup slots
// install or reset them.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::projectsui;

namespace {

// The aliases on the window are how C++ reaches inside: property("screen") works on the root
// object, while a QML id alone cannot be read from there. The services property is required, so
// the window must be created with it as an initial property.
const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    Window {
        id: w
        required property ProjectsServices services
        property alias screen: projects.screen
        property alias unsaved: projects.hasUnsavedRulesExternal
        width: 1100; height: 700; visible: true; color: "#161618"
        ProjectsScreen { id: projects; anchors.fill: parent; services: w.services }
    })";

// Same window as the plain harness plus a required router, used where the screen must take its
// project from the router and report unsaved rules back to it.
const char kRoutedHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    Window {
        id: w
        required property ProjectsServices services
        required property var router
        property alias screen: projects.screen
        width: 1100; height: 700; visible: true; color: "#161618"
        ProjectsScreen { id: projects; anchors.fill: parent; services: w.services; router: w.router }
    })";

// The picker stands alone here, with no services. The last property keeps the hex of the latest
// pick, so a test can tell from C++ that a mouse press reached the picker's signal.
const char kWheelHarness[] = R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Projects
            Window {
                width: 240; height: 300; visible: true; color: "#161618"
                property alias picker: picker
                property string last
                ColorWheelPicker { id: picker; color: "#60A5FA"; onPicked: hex => last = hex }
            })";

QStringList rowNames(ProjectRows *rows)
{
    // Reads through index() and data() as a view does, so the comparison covers the order the
    // model really exposes.
    QStringList out;
    for (int i = 0; i < rows->rowCount(); ++i)
        out << rows->data(rows->index(i), ProjectRows::NameRole).toString();
    return out;
}

QString idText(const QUuid &id)
{
    // QUuid::toString() adds braces by default. The screen model's ids are text without them, so
    // both sides of a comparison must come through this form.
    return id.toString(QUuid::WithoutBraces);
}

QString summary(const std::vector<ProjectSnapshot> &projects)
{
    // The same text the agent gets about the projects, built from stored snapshots, so a test can
    // check that a change in the store reaches it.
    return agent::ProjectSummary::build(projects, false);
}

const ProjectSnapshot *named(const std::vector<ProjectSnapshot> &projects, const QString &name)
{
    // The result points into the vector passed in. With a temporary such as f.stored() it is valid
    // until the end of that full expression, so use it there or keep the vector in a variable
    // first. No match gives null.
    for (const ProjectSnapshot &p : projects)
        if (p.name == name)
            return &p;
    return nullptr;
}

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth first, and the item itself counts. When several items share an object name, such as
    // the project rows, the first one met is returned.
    if (item->objectName() == name)
        return item;
    // Walks the visual children rather than the QObject children, because items made by a view's
    // delegate hang under their visual parent and need not be owned by it.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

bool visibleItem(QQuickWindow *window, const QString &name)
{
    // A missing item skips the loop and ends in the null check below, so "not there" and "not
    // visible" both give false.
    QQuickItem *item = findItem(window->contentItem(), name);
    // An item's opacity property holds just its own value, so a faded-out ancestor shows up only
    // by climbing the parents. An item part way through a fade already counts as visible.
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (!up->isVisible() || up->opacity() <= 0)
            return false;
    return item != nullptr;
}

// The screen's model over a fixture's services, as the screen has it once
// shown.
struct ShownProjects : ProjectsScreenModel {
    explicit ShownProjects(projectsui::ProjectsServices &services)
    {
        // Services first, then appear(): the list is filled from the services, and appear() picks
        // the project to show from that list or from the pending id.
        setServices(&services);
        appear();
    }
};

} // namespace

class ProjectsScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // The previous handler is kept so that cleanupTestCase can put it back. From here on warnings,
    // QML's included, are recorded in g_warnings, which the drawn tests expect to be empty at
    // their end.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init()
    {
        // Qt calls init() before each data row, not just before each function, so a warning from
        // one row cannot fail the next.
        g_warnings.clear();
        // The pending id is static and survives the model that was meant to take it. Left set, it
        // would choose the project in a later test that expects the first one.
        ProjectsScreenModel::setPendingSelectProjectId(std::nullopt);
    }

    // --- The colour wheel's maths ---------------------------------------------

    // Hue 0 at the top growing clockwise; saturation by distance.
    void wheelPositions_data()
    {
        // All points are for a wheel of radius 80 whose bounding box starts at 0,0, so its centre
        // is 80,80. Hue is a fraction of a full turn: a quarter turn clockwise from the top is
        // 0.25, at the right edge.
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<QPointF>("point");
        QTest::newRow("top") << 0.0 << 1.0 << QPointF(80, 0);
        QTest::newRow("right") << 0.25 << 1.0 << QPointF(160, 80);
        QTest::newRow("bottom") << 0.5 << 1.0 << QPointF(80, 160);
        QTest::newRow("left") << 0.75 << 1.0 << QPointF(0, 80);
        // Half saturation is half the radius, 40 from the centre: 80 + 40 = 120.
        QTest::newRow("half way right") << 0.25 << 0.5 << QPointF(120, 80);
    }
    void wheelPositions()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(QPointF, point);
        // Both directions are checked with one row: hue and saturation to a point, then that point
        // back to the same hue and saturation. If the two formulas drifted apart, the marker would
        // not sit where the user pressed.
        const QPointF marker = ColorWheel::markerPosition(hue, saturation, 80);
        QVERIFY2(std::abs(marker.x() - point.x()) < 1e-9 && std::abs(marker.y() - point.y()) < 1e-9,
                 qPrintable(QString("%1,%2").arg(marker.x()).arg(marker.y())));
        const auto pick = ColorWheel::pickAt(point, 80);
        // The picked hue is optional. It has to be present before it is read, and it is absent
        // near the centre, as the edge cases show.
        QVERIFY(pick.hue);
        QVERIFY(std::abs(*pick.hue - hue) < 1e-9);
        QVERIFY(std::abs(pick.saturation - saturation) < 1e-9);
    }

    // The edges: the centre keeps the hue, outside the circle saturation
    // stops at 1, a full turn is hue 0 again.
    void wheelEdges_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("hue"); // -1: kept
        QTest::newRow("exact centre") << QPointF(80, 80) << 0.0 << -1.0;
        // The offset is half a point each way, a distance of about 0.707, so saturation is about
        // 0.0088 rather than 0. The hue is still withheld, since a direction read this close to
        // the centre would jump with tiny moves.
        QTest::newRow("within a point of the centre") << QPointF(80.5, 80.5) << std::hypot(0.5, 0.5) / 80 << -1.0;
        QTest::newRow("beyond the edge, right") << QPointF(400, 80) << 1.0 << 0.25;
        // The offset from the centre is -180,-180, straight up and to the left. That direction
        // lies midway between left (0.75) and the full turn (1), hence 0.875, even though the
        // point is far outside the circle.
        QTest::newRow("beyond the corner") << QPointF(-100, -100) << 1.0 << 0.875;
        // One millionth left of the top is almost a complete turn. The expected 1.0 is a limit to
        // come near to, since the check below also demands a hue under 1.
        QTest::newRow("just left of the top") << QPointF(79.999999, 0) << 1.0 << 1.0;
    }
    void wheelEdges()
    {
        QFETCH(QPointF, point);
        QFETCH(double, saturation);
        QFETCH(double, hue);
        const auto pick = ColorWheel::pickAt(point, 80);
        QVERIFY(std::abs(pick.saturation - saturation) < 1e-9);
        if (hue < 0) {
            QVERIFY(!pick.hue);
        } else {
            QVERIFY(pick.hue);
            // The range is half open: 0 is allowed and 1 is not, so the top of the wheel has one
            // value and not two.
            QVERIFY(*pick.hue >= 0 && *pick.hue < 1);
            QVERIFY2(std::abs(*pick.hue - hue) < 1e-6 || (hue == 1.0 && *pick.hue > 0.999), qPrintable(QString::number(*pick.hue)));
        }
    }

    void slider_data()
    {
        // The track is 160 wide and the thumb 22, so the thumb's centre stays between 11 and 149
        // (160 - 11). That keeps the whole thumb on the track at both ends.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("thumb");
        QTest::newRow("leading end") << 0.0 << 0.0 << 11.0;
        QTest::newRow("before the start") << -30.0 << 0.0 << 11.0;
        QTest::newRow("middle") << 80.0 << 0.5 << 80.0;
        QTest::newRow("beyond the end") << 500.0 << 1.0 << 149.0;
    }
    void slider()
    {
        QFETCH(double, x);
        QFETCH(double, brightness);
        QFETCH(double, thumb);
        // Positions outside the track are clamped, as when a drag runs past its end: -30 gives 0
        // and 500 gives 1.
        const double b = ColorWheel::brightnessAt(x, 160);
        QCOMPARE(b, brightness);
        // Takes the brightness just computed, not the raw x, so the row also shows that an
        // overshooting drag leaves the thumb at its end stop.
        QCOMPARE(ColorWheel::thumbCentre(b, 160, 22), thumb);
    }

    void hexText_data()
    {
        // Hash signs and outer white space are dropped wherever they occur, but what remains must
        // be exactly six hex digits. Inner spaces, the three-digit form and a form with alpha are
        // refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits"); // empty: refused
        QTest::newRow("lower case, no hash") << "ff8800" << "FF8800";
        QTest::newRow("spaces and a line break around") << "  #ff8800\n" << "FF8800";
        QTest::newRow("hash signs anywhere") << "FF#8800" << "FF8800";
        QTest::newRow("two leading hashes") << "##FF8800" << "FF8800";
        QTest::newRow("inner spaces") << "FF 88 00" << "";
        QTest::newRow("three digits") << "#F80" << "";
        QTest::newRow("eight digits") << "#FF8800AA" << "";
        QTest::newRow("not hex") << "#GG8800" << "";
        QTest::newRow("empty") << "" << "";
    }
    void hexText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        // A refusal is an empty optional, which value_or turns into an empty string. No accepted
        // text is empty, so the two cannot be confused in the table.
        QCOMPARE(ColorWheel::cleanedHex(typed).value_or(QString()), digits);
    }

    // Colour to components and back: the brightness floor lifts dark colours;
    // bright colours survive the round trip exactly.
    void colourRoundTrip_data()
    {
        // A hue of -1 marks a row that skips the component checks and tests the round trip alone.
        QTest::addColumn<QString>("hex");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<QString>("back");
        QTest::newRow("red") << "#FF0000" << 0.0 << 1.0 << 1.0 << "#FF0000";
        QTest::newRow("blue") << "#0000FF" << 2.0 / 3 << 1.0 << 1.0 << "#0000FF";
        // A grey has no hue of its own. The 0.5 expected here is the fallback hue handed to
        // extract() below.
        QTest::newRow("white") << "#FFFFFF" << 0.5 << 0.0 << 1.0 << "#FFFFFF";
        // Brightness is raised to 0.3, and 0.3 * 255 = 76.5, which rounds to 77, or 4D in hex. So
        // black comes back as a dark grey.
        QTest::newRow("black lifted to the floor") << "#000000" << 0.5 << 0.0 << 0.3 << "#4D4D4D";
        // 33 hex is 51, a brightness of 51 / 255 = 0.2. That is under the floor, so it is lifted
        // to 0.3 while hue and saturation stay as they were.
        QTest::newRow("dark red lifted") << "#330000" << 0.0 << 1.0 << 0.3 << "#4D0000";
        QTest::newRow("a palette colour") << "#60A5FA" << -1.0 << -1.0 << -1.0 << "#60A5FA";
    }
    void colourRoundTrip()
    {
        QFETCH(QString, hex);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, brightness);
        QFETCH(QString, back);
        // The second argument is the hue to report when the colour has none, as for black and
        // white. The picker can thus keep its marker's angle when a colour turns grey.
        const auto hsb = ColorWheel::extract(DesignColor::fromHex(hex), 0.5);
        if (hue >= 0) {
            QVERIFY2(std::abs(hsb.hue - hue) < 1e-3, qPrintable(QString::number(hsb.hue)));
            QVERIFY(std::abs(hsb.saturation - saturation) < 1e-3);
            QVERIFY(std::abs(hsb.brightness - brightness) < 1e-3);
        }
        QCOMPARE(DesignColor::toHex(ColorWheel::colorOf(hsb)), back);
    }

    // The picker: a black colour is lifted (and written) when shown; typing
    // the shown colour moves nothing; a focused field keeps its text.
    void wheelPicker()
    {
        // No window is needed: the model holds the hue, the text field's content and the paste
        // flash by itself.
        ColorWheelModel wheel;
        QSignalSpy picked(&wheel, &ColorWheelModel::picked);
        wheel.start("#000000");
        // Exactly one signal: the lifted colour differs from the one passed in, so whoever listens
        // has to be told about it.
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.last().first().toString(), QString("#4D4D4D"));
        QCOMPARE(wheel.hexInput(), QString("#4D4D4D"));

        wheel.start("#60A5FA");
        const double hue = wheel.hue();
        // Starts the count afresh, so that the checks below see just what typing causes.
        picked.clear();
        wheel.setFieldFocused(true);
        // The same colour in lower case. It is compared as a colour and not as text, so there is
        // no pick and the marker does not move.
        wheel.setHexInput("#60a5fa");
        QCOMPARE(picked.size(), 0);
        QCOMPARE(wheel.hue(), hue);
        wheel.setHexInput("ff8800");
        QCOMPARE(picked.last().first().toString(), QString("#FF8800"));
        // The pick is reported in upper case with a hash, but the field keeps the typed form while
        // it has focus. Rewriting it would change the text under the user's cursor.
        QCOMPARE(wheel.hexInput(), QString("ff8800"));
        wheel.pressWheel(80, 80, 80); // the centre: grey, hue kept
        QCOMPARE(wheel.hexInput(), QString("ff8800"));
        wheel.setFieldFocused(false);
        // Losing focus is the moment the field is brought in line with the model's own hex form.
        QCOMPARE(wheel.hexInput(), wheel.hex());

        // Text that is not a colour returns false and leaves the flash off, so the user gets no
        // sign of success for a paste that changed nothing.
        QVERIFY(!wheel.pasteText("not a colour"));
        QVERIFY(!wheel.pasteFlash());
        QVERIFY(wheel.pasteText("#22d3ee"));
        QVERIFY(wheel.pasteFlash());
        QCOMPARE(wheel.hex(), QString("#22D3EE"));
        // The flash ends by itself after a while, so this one waits instead of comparing at once.
        QTRY_VERIFY(!wheel.pasteFlash());
    }

    // --- Names ------------------------------------------------------------------

    void hostileNames_data()
    {
        // These go straight to the name rule, with no form in between. The create form shortens
        // long names first, so it can accept the 10,000 characters that are refused here.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "Clients 2026" << true;
        QTest::newRow("accents and emoji") << QString::fromUtf8("Café ☕") << true;
        QTest::newRow("slash") << "Work/../../etc" << false;
        QTest::newRow("only slash") << "/" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
        // Just the names "." and ".." are special to the file system. Two dots followed by more
        // text are an ordinary folder name.
        QTest::newRow("leading dots are a name") << "..hidden" << true;
        // Direction controls are refused because they change how a name is drawn without changing
        // what it is: the end of this one can be shown in reverse order.
        QTest::newRow("right-to-left override") << QString::fromUtf8("invoice\u202Efdp.exe") << false;
        QTest::newRow("right-to-left mark") << QString::fromUtf8("a\u200Fb") << false;
        QTest::newRow("isolate") << QString::fromUtf8("a\u2067b\u2069") << false;
        QTest::newRow("line break") << "two\nlines" << false;
        // Put together from parts, because a QString made from a C string literal would stop at
        // the NUL and test just "a".
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("10,000 characters") << QString(10000, 'x') << false;
        QTest::newRow("empty") << "" << false;
    }
    void hostileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // No value means the name is fine. Otherwise the value is the message to show, which is
        // why it must not be empty.
        const auto problem = ProjectNames::folderNameProblem(name);
        QCOMPARE(!problem.has_value(), accepted);
        if (problem)
            QVERIFY(!problem->isEmpty());
    }

    // --- The screen over a real store -------------------------------------------

    // The list in name order, digits by value, each row with its rule count;
    // the first project is shown until another is chosen.
    void listRows()
    {
        ProjectsFixture f;
        // Ids come back in the order the names were given, not in list order: ids[0] is Taxes and
        // ids[2] is Clients 9.
        const auto ids = f.addProjects({"Taxes", "Clients 10", "Clients 9"}, 3);
        ProjectsScreenModel screen;
        screen.setServices(&f.services);
        // The rows are there as soon as the services are set, before appear(). Clients 9 precedes
        // Clients 10 because the number is compared by value, whereas plain text order would put
        // "10" first.
        QCOMPARE(rowNames(screen.projects()), (QStringList{"Clients 9", "Clients 10", "Taxes"}));
        screen.appear();
        ProjectRows *rows = screen.projects();
        QCOMPARE(rows->data(rows->index(0), ProjectRows::RuleCountRole).toInt(), 3);
        // The name is read as the rows show it, isolated from the count.
        QCOMPARE(rows->data(rows->index(0), ProjectRows::AccessibleRole).toString(), QStringLiteral("\u2068Clients 9\u2069, 3 rules"));
        QCOMPARE(rows->data(rows->index(0), ProjectRows::IsSelectedRole).toBool(), true);
        // Clients 9 leads the sorted list, so it is the default choice although it was added last.
        QCOMPARE(screen.selectedProjectId(), idText(ids[2]));
        QVERIFY(screen.selectProject(idText(ids[0])));
        // The same model object is asked again after the switch. Exactly one of the two rows may
        // be marked, so the old one must lose its mark when the new one gets it.
        QCOMPARE(rows->data(rows->index(0), ProjectRows::IsSelectedRole).toBool(), false);
        QCOMPARE(rows->data(rows->index(2), ProjectRows::IsSelectedRole).toBool(), true);
        // The count text has one form for all numbers, so a single rule also reads "rules".
        QCOMPARE(ProjectRows::ruleCountText(1), QString("1 rules"));
    }

    // A project to open on, written before the screen shows, is taken once.
    void pendingSelection()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        // Set while no screen exists, which is how another part of the app can ask for a project
        // ahead of time.
        ProjectsScreenModel::setPendingSelectProjectId(ids[1]);
        {
            // The inner scope ends this screen before the next one starts, so the second has
            // nothing to go by but the static id.
            ShownProjects screen(f.services);
            QCOMPARE(screen.effectiveProjectId(), idText(ids[1]));
        }
        QVERIFY(!ProjectsScreenModel::pendingSelectProjectId());
        ProjectsScreenModel again;
        again.setServices(&f.services);
        again.appear();
        // With the request used up, the new screen falls back to the first project in the list.
        QCOMPARE(again.effectiveProjectId(), idText(ids[0]));

        // An id that matches nothing leaves no project selected.
        ProjectsScreenModel::setPendingSelectProjectId(QUuid::createUuid());
        ProjectsScreenModel lost;
        lost.setServices(&f.services);
        lost.appear();
        // An unknown id is not replaced by the first project, so the panes must cope with a filled
        // list and no selection.
        QVERIFY(!lost.hasSelectedProject());
        QCOMPARE(lost.rulePaneKind(), QString("noProject"));
    }

    // Unsaved rule edits: every switch is refused with a shake, deleting is
    // still offered, and leaving the screen clears the host's flag.
    void unsavedEditsRefuseSwitches()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        // The folder has to exist on disk before the screen is shown, because the tree below comes
        // from a scan of the project's root.
        mkdirs(f.H("Work/Alpha/Invoices"));
        ShownProjects screen(f.services);
        // The scan runs in the background. Choosing the folder before the tree has arrived would
        // test a different state.
        QTRY_VERIFY(!screen.tree().isEmpty());
        QVERIFY(screen.chooseFolder("Invoices"));
        screen.setHasUnsavedRules(true);
        QSignalSpy refused(&screen, &ProjectsScreenModel::refused);
        QVERIFY(!screen.selectProject(idText(ids[1])));
        // Clicking the project already shown is refused as well. It would reset the chosen folder
        // and so drop the edits, as openSettings shows for a plain switch.
        QVERIFY(!screen.selectProject(idText(ids[0])));
        QVERIFY(!screen.openProjectSettings(idText(ids[1])));
        QVERIFY(!screen.chooseFolder(""));
        // One step per refused call: two project clicks, one settings request and one folder
        // choice. Views watch this counter to start the shake, so it has to change with each
        // refusal.
        QCOMPARE(screen.blockSignal(), 4);
        QCOMPARE(refused.size(), 4);
        QCOMPARE(screen.effectiveProjectId(), idText(ids[0]));
        QCOMPARE(screen.selectedFolderPath(), QString("Invoices"));
        // Deletion is merely offered at this point and Beta is not the project being edited, so
        // the unsaved rules do not block the question.
        screen.offerDeletion(idText(ids[1]));
        QVERIFY(screen.showDeleteConfirm());
        QCOMPARE(screen.pendingDeletionName(), QString("Beta"));
        screen.disappear();
        QVERIFY(!screen.hasUnsavedRules());
    }

    // "Edit..." of the shown project switches only the pane; of another, the
    // project and the pane in one step.
    void openSettings()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        ShownProjects screen(f.services);
        // Project settings are not a separate mode: they are the folder choice kRoot, and both the
        // pane and the header derive their kind from that.
        QVERIFY(screen.openProjectSettings(idText(ids[0])));
        QCOMPARE(screen.selectedFolderPath(), ProjectsScreenModel::kRoot);
        QCOMPARE(screen.rulePaneKind(), QString("settings"));
        QCOMPARE(screen.headerKind(), QString("settings"));
        QVERIFY(screen.openProjectSettings(idText(ids[1])));
        QCOMPARE(screen.effectiveProjectId(), idText(ids[1]));
        QCOMPARE(screen.selectedFolderPath(), ProjectsScreenModel::kRoot);
        QVERIFY(screen.selectProject(idText(ids[0])));
        // Switching project clears the folder choice, since a path from one project means nothing
        // in another. The settings pane does not carry over.
        QCOMPARE(screen.selectedFolderPath(), QString());
        QCOMPARE(screen.rulePaneKind(), QString("noFolder"));
    }

    // The right pane and its header for each folder choice: real folders,
    // template folders that exist only in a template, and gone folders.
    void rulePane_data()
    {
        // Editor name and depth are checked just for rows that open the editor. An empty header
        // means the pane draws without one.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("editorName");
        QTest::addColumn<int>("editorDepth");
        QTest::newRow("nothing chosen") << "" << "noFolder" << "" << "" << 0;
        QTest::newRow("root settings") << "__ROOT__" << "settings" << "settings" << "" << 0;
        QTest::newRow("a real folder") << "Invoices" << "editor" << "folder" << "Invoices" << 0;
        // Depth counts from 0 at the project's top level for scanned folders, so one level down is
        // 1.
        QTest::newRow("a real nested folder") << "Invoices/2026" << "editor" << "folder" << "2026" << 1;
        // A folder known only from the template gets its depth from the number of path parts, here
        // 2, and not from a scan. It opens the editor but has no folder header.
        QTest::newRow("a template folder") << "{client}/Invoices" << "editor" << "" << "Invoices" << 2;
        QTest::newRow("a template folder's ancestor") << "{client}" << "editor" << "" << "{client}" << 1;
        // "Archive" is an ancestor of the template path "Archive/{year}", yet it has no token in
        // it and is not on disk, so there is nothing to edit.
        QTest::newRow("an ancestor without a token") << "Archive" << "noFolder" << "" << "" << 0;
        QTest::newRow("another token") << "{other}" << "noFolder" << "" << "" << 0;
        QTest::newRow("a folder that is gone") << "Receipts" << "noFolder" << "" << "" << 0;
    }
    void rulePane()
    {
        QFETCH(QString, folder);
        QFETCH(QString, pane);
        QFETCH(QString, header);
        QFETCH(QString, editorName);
        QFETCH(int, editorDepth);
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha"});
        mkdirs(f.H("Work/Alpha/Invoices/2026"));
        // Two template folders, both containing a token. Their ancestors are not listed, so
        // "{client}" must be worked out from "{client}/Invoices".
        f.addTemplate(ids[0], R"({"folders":[{"path":"{client}/Invoices","note":"n"},{"path":"Archive/{year}"}]})");
        ShownProjects screen(f.services);
        // Until the scan is done a real folder is not yet known, and the pane could pass for that
        // of a missing one.
        QTRY_VERIFY(!screen.scanning());
        // The choice itself succeeds for every row, even for a folder that is gone. What exists
        // decides the pane, not whether the choice is accepted.
        QVERIFY(screen.chooseFolder(folder));
        QCOMPARE(screen.rulePaneKind(), pane);
        QCOMPARE(screen.headerKind(), header);
        const QVariantMap editor = screen.ruleEditorFolder();
        QCOMPARE(editor.value("name").toString(), editorName);
        if (!editorName.isEmpty()) {
            QCOMPARE(editor.value("depth").toInt(), editorDepth);
            // A template folder gets a path under the project root too, with its token left in
            // place, although no such folder is on disk.
            QCOMPARE(editor.value("absolutePath").toString(), f.H("Work/Alpha/") + folder);
        }
    }

    // The folder header counts only the rules of that very folder.
    void headerCountsOwnRules()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha"}, 10); // "Folder 0" .. "Folder 4", two each
        mkdirs(f.H("Work/Alpha/Folder 1/Folder 1"));
        ShownProjects screen(f.services);
        QTRY_VERIFY(!screen.scanning());
        QVERIFY(screen.chooseFolder("Folder 1"));
        QCOMPARE(screen.headerRuleCount(), QString("2 rules"));
        // The nested folder has the same last name as its parent, which holds two rules. A count
        // of 0 shows that rules are matched by whole path and not by name.
        QVERIFY(screen.chooseFolder("Folder 1/Folder 1"));
        QCOMPARE(screen.headerRuleCount(), QString("0 rules"));
    }

    void findFolderOrder()
    {
        // The nested folder and the top-level one share the name "x" and differ in relative path
        // and location. The search must go by the relative path and descend into children to find
        // the right one.
        ScannedFolder deep{"x", "a/x", "/r/a/x", {}, 1};
        ScannedFolder a{"a", "a", "/r/a", {deep}, 0};
        ScannedFolder second{"x", "x", "/r/x", {}, 0};
        const auto found = ProjectsScreenModel::findFolder("a/x", {a, second});
        QVERIFY(found);
        QCOMPARE(found->absolutePath, QString("/r/a/x"));
        // A known parent is not enough: with no folder at exactly that path the result is empty.
        QVERIFY(!ProjectsScreenModel::findFolder("a/y", {a, second}));
        // Each parent is added by cutting the last path part: A/B/{c}, then A/B, then A. The empty
        // root path is not included.
        QCOMPARE(ProjectsScreenModel::withAncestors({"A/B/{c}"}), (QSet<QString>{"A/B/{c}", "A/B", "A"}));
    }

    // Rule actions: set on the host they open the sheet; any close clears
    // both the request and its action; confirming runs the action once.
    void ruleActions()
    {
        ProjectsScreenModel screen;
        RuleActionHost *host = screen.ruleActionHost();
        int ran = 0;
        // The third argument is the project the rules come from. The last is the work to do on
        // confirming, which the host keeps until then.
        host->ask("paste", "Invoices", "Other", [&] { ++ran; });
        QVERIFY(screen.showRuleActionSheet());
        screen.setShowRuleActionSheet(false); // a click outside
        QCOMPARE(host->pending(), QString());
        QVERIFY(!host->hasConfirmAction());
        // Confirming after the sheet was closed must do nothing. The stale action would otherwise
        // write rules the user had just declined.
        host->confirm();
        QCOMPARE(ran, 0);
        host->ask("apply", "Invoices", {}, [&] {
            // The host is clear before the action runs.
            QCOMPARE(host->pending(), QString());
            ++ran;
        });
        host->confirm();
        // The second confirm stands for a double click. The host gave up its action before running
        // it, so nothing is left to run and the count stays at 1.
        host->confirm();
        QCOMPARE(ran, 1);
        QVERIFY(!screen.showRuleActionSheet());
    }

    // --- Round trips through the store -------------------------------------------

    // A new folder under the picked parent and the project for it; the agent's
    // context lists it at once.
    void createRoundTrip()
    {
        ProjectsFixture f;
        ShownProjects screen(f.services);
        QVERIFY(screen.showsEmptyState());
        CreateProjectModel form;
        form.setServices(&f.services);
        QVERIFY(!form.canCreate());
        // The form takes the name with its outer spaces as typed. They are trimmed when the
        // project is made, not while typing.
        form.setName("  Freelance\t");
        // A folder dialog hands over a file URL, so the form must turn it into a plain path. The
        // location is set after a background check, hence the wait below.
        form.pickLocation("file://" + f.H("Work"));
        QTRY_COMPARE(form.location(), f.H("Work"));
        // The preview shows the untrimmed name, passed through NameDisplay like other names on
        // screen.
        QCOMPARE(form.preview(), "Quimo will create " + NameDisplay::text("Work/  Freelance\t/"));
        QCOMPARE(form.locationDisplay(), QString("~/Work"));
        form.pickCustomColor("#ff8800");
        form.setNotes("My freelance business");
        QVERIFY(form.canCreate());
        QSignalSpy created(&form, &CreateProjectModel::created);
        form.create();
        QTRY_COMPARE(created.size(), 1);
        QVERIFY(QFileInfo(f.H("Work/Freelance")).isDir());
        // Creating the folder leaves an entry in SelfWrites under its path, and consume()
        // returning true shows that the entry is there. A watcher can use it to tell the app's own
        // folder from one the user added.
        QVERIFY(SelfWrites::consume(f.H("Work/Freelance")));
        const auto stored = f.stored();
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].name, QString("Freelance"));
        QCOMPARE(stored[0].color, QString("#FF8800"));
        // The trimmed name is used for both the record and the folder, so the two agree.
        QCOMPARE(stored[0].rootPath, f.H("Work/Freelance"));
        QVERIFY(summary(stored).contains("Freelance"));
        // The screen shows it through its live query, selected and scanned.
        QTRY_COMPARE(screen.projectCount(), 1);
        QCOMPARE(screen.selectedProject().value("name").toString(), QString("Freelance"));
    }

    // Names a person may type, each either refused with the form left open or
    // made as one folder right under the chosen parent.
    void createHostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // empty: refused
        QTest::newRow("slash") << "a/b" << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("right-to-left override") << QString::fromUtf8("cv\u202Efdp.exe") << "";
        // The form cuts the name to 25 as it is set, so what gets created is a valid name of 25
        // characters.
        QTest::newRow("10,000 characters keep 25") << QString(10000, 'x') << QString(25, 'x');
        QTest::newRow("an existing project's name") << "Taken" << "";
        QTest::newRow("an existing plain folder is adopted") << "Plain" << "Plain";
    }
    void createHostileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        ProjectsFixture f;
        f.addProjects({"Taken"});
        mkdirs(f.H("Work/Taken"));
        mkdirs(f.H("Work/Plain"));
        // A marker file shows later that adopting the existing folder did not replace or empty it.
        touch(f.H("Work/Plain/keep.txt"), "kept");
        CreateProjectModel form;
        form.setServices(&f.services);
        form.pickLocation(f.H("Work"));
        QTRY_COMPARE(form.location(), f.H("Work"));
        form.setName(name);
        QSignalSpy created(&form, &CreateProjectModel::created);
        form.create();
        if (folder.isEmpty()) {
            // A refusal can show up in either text: a bad name in one, a clash with an existing
            // project in the other. The test accepts both.
            QTRY_VERIFY(!form.errorMessage().isEmpty() || !form.nestingError().isEmpty());
            QCOMPARE(created.size(), 0);
            // What the person typed stays in the field, apart from the 25-character limit, so they
            // can correct it.
            QCOMPARE(form.name(), GraphemeText::prefix(name, 25));
            QCOMPARE(f.stored().size(), size_t(1));
            // The parent is listed to catch stray folders: a refused name must leave exactly the
            // two that were there before.
            QCOMPARE(QDir(f.H("Work")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"Plain", "Taken"}));
        } else {
            QTRY_COMPARE(created.size(), 1);
            QVERIFY(QFileInfo(f.H("Work/") + folder).isDir());
            QVERIFY(named(f.stored(), folder));
            QCOMPARE(named(f.stored(), folder)->rootPath, f.H("Work/") + folder);
            if (folder == "Plain")
                QVERIFY(QFileInfo::exists(f.H("Work/Plain/keep.txt")));
        }
    }

    // The folder is made through the gate: never in a protected place, never
    // through a link swapped in under the chosen parent.
    void createGoesThroughTheGate_data()
    {
        QTest::addColumn<QString>("parent");   // picked, from the home
        QTest::addColumn<QString>("linkedTo"); // where a link at the parent leads; empty: a folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notMade");
        QTest::newRow("a protected place") << ".ssh" << "" << "Keys" << ".ssh/Keys";
        QTest::newRow("a link under the parent") << "Work/Linked" << "Elsewhere" << "Sub" << "Elsewhere/Sub";
    }
    void createGoesThroughTheGate()
    {
        QFETCH(QString, parent);
        QFETCH(QString, linkedTo);
        QFETCH(QString, name);
        QFETCH(QString, notMade);
        ProjectsFixture f;
        if (linkedTo.isEmpty()) {
            mkdirs(f.H(parent));
        } else {
            mkdirs(f.H(linkedTo));
            // QFile::link takes the target first and the link's own path second, so the picked
            // parent is a link that leads to another folder.
            QVERIFY(QFile::link(f.H(linkedTo), f.H(parent)));
        }
        CreateProjectModel form;
        form.setServices(&f.services);
        form.pickLocation(f.H(parent));
        // Picking the place is allowed in both rows and the form shows it as picked. The refusal
        // has to come from the creation step.
        QTRY_COMPARE(form.location(), f.H(parent));
        form.setName(name);
        form.create();
        QTRY_VERIFY(!form.errorMessage().isEmpty());
        // For the link the real target is checked, where the folder would appear if the link were
        // followed.
        QVERIFY(!QFileInfo::exists(f.H(notMade)));
        // The folder comes before the record: when the folder is not made, no project may point to
        // it.
        QVERIFY(f.stored().empty());
    }

    // Nesting: a parent inside a project is refused at once; a parent that
    // holds projects is fine; an import that contains one is refused.
    void createNesting()
    {
        ProjectsFixture f;
        f.addProjects({"Alpha"});
        mkdirs(f.H("Work/Alpha/Inner"));
        CreateProjectModel form;
        form.setServices(&f.services);
        form.pickLocation(f.H("Work/Alpha/Inner"));
        QTRY_VERIFY(form.nestingError().startsWith(QString::fromUtf8("You can't pick this — it's already inside “Alpha")));
        // The refused pick is not kept, so the form cannot go on to create there.
        QCOMPARE(form.location(), QString());
        form.pickLocation(f.H("Work"));
        QTRY_COMPARE(form.location(), f.H("Work"));
        QCOMPARE(form.nestingError(), QString());
        // The same folder that was fine as a parent is refused as an import. As a parent it holds
        // projects side by side, but as a project it would have Alpha inside it.
        form.importFolder(f.H("Work"));
        QTRY_VERIFY(form.nestingError().startsWith(QString::fromUtf8("You can't pick this — it contains your project “Alpha")));
        QVERIFY(!form.importMode());
    }

    // An existing folder taken in as it is: its name, its parent, no folder made.
    void importRoundTrip()
    {
        ProjectsFixture f;
        mkdirs(f.H("Work/Old Stuff/Sub"));
        CreateProjectModel form;
        form.setServices(&f.services);
        form.importFolder(f.H("Work/Old Stuff"));
        QTRY_VERIFY(form.importMode());
        QCOMPARE(form.name(), QString("Old Stuff"));
        // The location is the parent, as for a new project, while the text shown is the imported
        // folder itself, since no folder name will be added to it.
        QCOMPARE(form.location(), f.H("Work"));
        QCOMPARE(form.locationDisplay(), QString("~/Work/Old Stuff"));
        form.setName("Renamed"); // locked to the folder
        QCOMPARE(form.name(), QString("Old Stuff"));
        QSignalSpy created(&form, &CreateProjectModel::created);
        form.create();
        QTRY_COMPARE(created.size(), 1);
        // The root is the folder that was picked. A second "Old Stuff" inside it would mean the
        // creation path had been taken by mistake.
        QCOMPARE(f.stored().at(0).rootPath, f.H("Work/Old Stuff"));
        QVERIFY(QFileInfo(f.H("Work/Old Stuff/Sub")).isDir());
    }

    // Showing the settings panel writes nothing: a long name is not cut and a
    // colour it cannot read is not turned black. An edit writes its own
    // field only, once, after the pause.
    void settingsSaveOnlyEdits()
    {
        ProjectsFixture f;
        // The stored name is longer than the form allows and "oops" is no colour, so writing back
        // what the panel shows would visibly damage both.
        const auto ids = f.addProjects({"A name much longer than twenty-five"}, 0, "oops");
        ShownProjects screen(f.services);
        ProjectSettingsModel panel;
        panel.setServices(&f.services);
        QSignalSpy saved(&panel, &ProjectSettingsModel::saveFinished);
        panel.setProject(screen.selectedProject());
        // The first 25 characters, spaces included. The cut applies to the field, while the store
        // still holds the whole name.
        QCOMPARE(panel.name(), QString("A name much longer than t"));
        // Nothing is waiting to be written, and nothing was.
        QVERIFY(!panel.savePending());
        QCOMPARE(saved.size(), 0);
        QCOMPARE(f.stored().at(0).name, QString("A name much longer than twenty-five"));
        QCOMPARE(f.stored().at(0).color, QString("oops"));

        // Three quick edits restart one pause, so a single save with the last text is expected
        // rather than one per keystroke.
        panel.editNotes("F");
        panel.editNotes("Fr");
        panel.editNotes("Freelance");
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.last().first().toBool(), true);
        const ProjectSnapshot after = f.stored().at(0);
        QCOMPARE(after.projectNotes, QString("Freelance"));
        // Saving the notes must not carry the shortened name or the unreadable colour along with
        // it.
        QCOMPARE(after.name, QString("A name much longer than twenty-five"));
        QCOMPARE(after.color, QString("oops"));
        QVERIFY(summary(f.stored()).contains("Freelance"));

        // Dragging on the wheel sends many colours. The later pick replaces the one still waiting,
        // and just the last is written.
        panel.pickColor("#112233");
        panel.pickColor("#FF8800");
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(f.stored().at(0).color, QString("#FF8800"));
        // The live list follows.
        QTRY_COMPARE(screen.selectedProject().value("color").toString(), QString("#FF8800"));
        Q_UNUSED(ids);
    }

    // A cleared name leaves the stored one; the swatch writes at once and drops
    // a pending wheel colour.
    void settingsNameAndSwatch()
    {
        ProjectsFixture f;
        f.addProjects({"Alpha"});
        ShownProjects screen(f.services);
        ProjectSettingsModel panel;
        panel.setServices(&f.services);
        QSignalSpy saved(&panel, &ProjectSettingsModel::saveFinished);
        panel.setProject(screen.selectedProject());
        panel.editName("");
        // The pause still runs for an empty name, so the test waits for it to end before checking
        // that nothing was saved.
        QTRY_VERIFY(!panel.savePending());
        QCOMPARE(saved.size(), 0);
        QCOMPARE(f.stored().at(0).name, QString("Alpha"));
        panel.editName("  Beta  ");
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(f.stored().at(0).name, QString("Beta"));
        // Leaves a delayed colour save waiting. The immediate save that follows has to take its
        // place, or the same colour would be written twice.
        panel.pickColor("#123456");
        panel.saveColorNow();
        QTRY_COMPARE(saved.size(), 2);
        // The wheel's colour no longer waits to be written.
        QTRY_VERIFY(!panel.savePending());
        QCOMPARE(saved.size(), 2);
        QCOMPARE(f.stored().at(0).color, QString("#123456"));
    }

    void editRoundTrip()
    {
        ProjectsFixture f;
        f.addProjects({"Alpha"}, 0, "#abcdef");
        ShownProjects screen(f.services);
        EditProjectModel form;
        form.setServices(&f.services);
        form.setProject(screen.selectedProject());
        QCOMPARE(form.selectedColor(), QString()); // a custom colour: none chosen
        // White space alone counts as no name, so saving is disabled.
        form.setName("  \n ");
        QVERIFY(!form.canSave());
        form.setName(" Renamed ");
        form.setNotes("");
        QSignalSpy saved(&form, &EditProjectModel::saved);
        form.save();
        QTRY_COMPARE(saved.size(), 1);
        const ProjectSnapshot after = f.stored().at(0);
        QCOMPARE(after.name, QString("Renamed"));
        // With no palette colour chosen the stored one stays as it is, down to its lower case
        // letters.
        QCOMPARE(after.color, QString("#abcdef"));
        QCOMPARE(after.projectNotes, QString());
        // Choosing a palette colour does replace the custom one, and the same form can save a
        // second time.
        form.setSelectedColor("#F87171");
        form.save();
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(f.stored().at(0).color, QString("#F87171"));
    }

    // Deleting: the selection moves to the next project, the record and its
    // rules go, the folder and its files stay; the agent no longer sees it.
    void deleteRoundTrip()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta", "Gamma"}, 2);
        touch(f.H("Work/Alpha/file.txt"), "kept");
        ShownProjects screen(f.services);
        QSignalSpy finished(&screen, &ProjectsScreenModel::deletionFinished);
        screen.offerDeletion(idText(ids[1]));
        screen.setShowDeleteConfirm(false); // a click outside: nothing deleted
        // Dismissing the dialog is not a confirmation. The spy check further down also covers a
        // deletion that might still be on its way.
        QCOMPARE(f.stored().size(), size_t(3));
        screen.offerDeletion(idText(ids[0]));
        screen.cancelDeletion();
        screen.confirmDeletion(); // nothing pending any more
        QCOMPARE(f.stored().size(), size_t(3));
        screen.offerDeletion(idText(ids[0]));
        QCOMPARE(screen.pendingDeletionName(), QString("Alpha"));
        screen.confirmDeletion();
        // The selection moves at once, without waiting for the store, so the panes do not show a
        // project that is being removed.
        QCOMPARE(screen.effectiveProjectId(), idText(ids[1]));
        // Deletions end in the order asked: one that the dismissed or
        // cancelled offers had set off would have ended before this one.
        QTRY_COMPARE(finished.size(), 1);
        QTRY_COMPARE(rowNames(screen.projects()), (QStringList{"Beta", "Gamma"}));
        QCOMPARE(finished.size(), 1);
        // Deleting a project removes Quimo's record of it. The files belong to the user and must
        // still be there.
        QVERIFY(QFileInfo::exists(f.H("Work/Alpha/file.txt")));
        QVERIFY(!summary(f.stored()).contains("Alpha"));
        QCOMPARE(screen.errorMessage(), QString());
    }

    // A save the store refuses is never reported as saved: each form says so
    // and keeps what was typed.
    void failingSaves()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha"});
        // The refusals come after the project was added, because adding it needs the very INSERT
        // that is blocked from here on.
        f.refuse("UPDATE");
        f.refuse("INSERT");
        f.refuse("DELETE");
        ShownProjects screen(f.services);

        ProjectSettingsModel panel;
        panel.setServices(&f.services);
        QSignalSpy saved(&panel, &ProjectSettingsModel::saveFinished);
        panel.setProject(screen.selectedProject());
        panel.editName("Typed");
        QTRY_COMPARE(saved.size(), 1);
        // The signal is sent for failures too, with false as its argument, so a listener has to
        // look at the value and not just at its arrival.
        QCOMPARE(saved.last().first().toBool(), false);
        QVERIFY(!panel.saveError().isEmpty());
        QCOMPARE(panel.name(), QString("Typed"));
        QCOMPARE(f.stored().at(0).name, QString("Alpha"));

        EditProjectModel edit;
        edit.setServices(&f.services);
        edit.setProject(screen.selectedProject());
        edit.setName("Other");
        QSignalSpy editSaved(&edit, &EditProjectModel::saved);
        edit.save();
        QTRY_VERIFY(!edit.errorMessage().isEmpty());
        // Unlike the settings panel, this form has no signal for a failed save. Its saved signal
        // means success, and failure appears as error text.
        QCOMPARE(editSaved.size(), 0);
        QCOMPARE(edit.name(), QString("Other"));

        CreateProjectModel create;
        create.setServices(&f.services);
        create.pickLocation(f.H("Work"));
        QTRY_COMPARE(create.location(), f.H("Work"));
        create.setName("New One");
        QSignalSpy created(&create, &CreateProjectModel::created);
        create.create();
        QTRY_VERIFY(!create.errorMessage().isEmpty());
        QCOMPARE(created.size(), 0);
        QCOMPARE(create.name(), QString("New One"));

        screen.offerDeletion(idText(ids[0]));
        screen.confirmDeletion();
        QTRY_VERIFY(!screen.errorMessage().isEmpty());
        // The refused delete leaves the record in the store, and the screen says so through its
        // own error message.
        QCOMPARE(f.stored().size(), size_t(1));
    }

    // --- Drawn offscreen -----------------------------------------------------------

    // The right header fades its new content in whenever another folder (or
    // the root settings) is chosen; with reduced motion it shows at once.
    void headerMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("fades in") << false;
        QTest::newRow("reduce motion: at once") << true;
    }
    void headerMotion()
    {
        QFETCH(bool, reduceMotion);
        ProjectsFixture f;
        f.addProjects({"Freelance"}, 3);
        mkdirs(f.H("Work/Freelance/Invoices"));
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root(load(engine, f.services, &window));
        QVERIFY(root);
        // Set before any folder is chosen, so that the setting is in force when the first header
        // change happens.
        design(engine)->setReduceMotion(reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(visibleItem(window, "folderRow"));
        auto *screen = root->property("screen").value<ProjectsScreenModel *>();
        QQuickItem *header = findItem(window->contentItem(), "rightHeaderContent");
        QVERIFY(header);
        // One step goes to a folder and the next from that folder to the project settings, so the
        // header changes both times.
        const struct { const char *path; const char *title; } steps[] = {{"Invoices", "Invoices"}, {"__ROOT__", "Project Settings"}};
        for (const auto &step : steps) {
            QVERIFY(screen->chooseFolder(step.path));
            QCOMPARE(findItem(window->contentItem(), "rightHeaderTitle")->property("text").toString(), NameDisplay::text(QString(step.title)));
            if (reduceMotion) {
                QCOMPARE(header->opacity(), 1.0);
                // A fade would have begun by the next frame.
                QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
                window->update();
                QVERIFY(swapped.wait());
                QCOMPARE(header->opacity(), 1.0);
            } else {
                // The dip is awaited before the full opacity. Checking for 1.0 alone would pass at
                // once, even if no fade ever began.
                QTRY_VERIFY(header->opacity() < 1.0);
                QTRY_COMPARE(header->opacity(), 1.0);
            }
        }
        shoot(window, QTest::currentDataTag());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A project's row as the pointer meets it: a click selects it, a right
    // click offers its menu, and a refused click shakes every row and moves
    // none of them for good.
    void rowsAnswerThePointer()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        const auto shown = show(f.services);
        QVERIFY(shown->root && QTest::qWaitForWindowExposed(shown->window));
        QQuickWindow *window = shown->window;
        QTRY_COMPARE(itemsNamed(window, "projectRow").size(), 2);
        auto *screen = shown->root->property("screen").value<ProjectsScreenModel *>();
        // Rows are looked up by their project name, since the order in which items are found in
        // the tree need not be the order on screen.
        const auto rowOf = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : itemsNamed(window, "projectRow"))
                if (row->property("name").toString() == name)
                    return row;
            return nullptr;
        };
        // Mouse events take window coordinates, so the row's centre is mapped to the scene first.
        const auto middle = [](QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); };
        QQuickItem *alpha = rowOf("Alpha");
        QQuickItem *beta = rowOf("Beta");
        QVERIFY(alpha && beta);

        QTest::mouseClick(window, Qt::LeftButton, {}, middle(beta));
        QTRY_COMPARE(screen->effectiveProjectId(), idText(ids[1]));

        QTest::mouseClick(window, Qt::RightButton, {}, middle(alpha));
        QObject *menu = nullptr;
        // The assignment sits inside the awaited condition, so the search is repeated until the
        // menu is there and open.
        QTRY_VERIFY((menu = shown->root->findChild<QObject *>("projectRowMenu")) && menu->property("visible").toBool());
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("visible").toBool());
        // The right click on Alpha offered its menu without selecting it.
        QCOMPARE(screen->effectiveProjectId(), idText(ids[1]));

        screen->setHasUnsavedRules(true);
        QTest::mouseClick(window, Qt::LeftButton, {}, middle(alpha));
        QCOMPARE(screen->blockSignal(), 1);
        // Both rows must be off their place by the same amount at the same moment: the list shakes
        // as one, not just the row that was clicked.
        QTRY_VERIFY(alpha->x() != 0 && beta->x() == alpha->x());
        QTRY_COMPARE(alpha->x(), 0.0);
        QCOMPARE(beta->x(), 0.0);
        QCOMPARE(screen->effectiveProjectId(), idText(ids[1]));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A row's fill follows hover at the quick pace and selection at the
    // smooth one; a selected row keeps its 8 % fill while hovered; with
    // reduced motion every change shows at once.
    void rowFillMotion_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("hoverFirst");
        QTest::newRow("hover, then select") << false << true;
        QTest::newRow("select, then hover") << false << false;
        QTest::newRow("reduce motion: hover, then select") << true << true;
        QTest::newRow("reduce motion: select, then hover") << true << false;
    }
    void rowFillMotion()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, hoverFirst);
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        const auto shown = show(f.services);
        QVERIFY(shown->root);
        QQuickWindow *window = shown->window;
        QObject *root = shown->root.get();
        DesignTokens *tokens = design(shown->engine);
        tokens->setReduceMotion(reduceMotion);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(visibleItem(window, "projectRow"));
        auto *screen = root->property("screen").value<ProjectsScreenModel *>();
        QQuickItem *beta = nullptr;
        for (QQuickItem *row : itemsNamed(window, "projectRow"))
            if (row->property("name").toString() == "Beta")
                beta = row;
        QVERIFY(beta);
        QQuickItem *fill = findItem(beta, "projectRowFill");
        auto *fade = beta->findChild<QObject *>("projectRowFade");
        QVERIFY(fill && fade);
        // The fill is told by the alpha of its colour: 0 at rest, 0.04 when hovered and 0.08 when
        // selected. The tolerance of 0.002 leaves room for the rounding of colour values.
        const auto alpha = [&] { return fill->property("color").value<QColor>().alphaF(); };
        // Beta is neither selected nor hovered at the start, as the screen opens on Alpha.
        QVERIFY(alpha() < 0.002);

        const auto hover = [&] { QTest::mouseMove(window, beta->mapToScene(QPointF(beta->width() / 2, beta->height() / 2)).toPoint()); };
        const auto select = [&] { QVERIFY(screen->selectProject(idText(ids[1]))); };
        struct Step { std::function<void()> act; double shown; QVariantMap spring; };
        const Step first = hoverFirst ? Step{hover, 0.04, tokens->springQuick()} : Step{select, 0.08, tokens->springSmooth()};
        // Selecting a hovered row raises the fill from 0.04 to 0.08 at the smooth pace. Hovering a
        // selected one leaves it at 0.08, so there the pace is the thing being tested.
        const Step second = hoverFirst ? Step{select, 0.08, tokens->springSmooth()} : Step{hover, 0.08, tokens->springQuick()};
        for (const Step &step : {first, second}) {
            step.act();
            if (reduceMotion) {
                QVERIFY2(std::abs(alpha() - step.shown) < 0.002, qPrintable(QString::number(alpha())));
            } else {
                // The duration is read right after the action, because each change picks its own
                // spring: quick for hover, smooth for selection.
                QCOMPARE(fade->property("duration").toInt(), tokens->springDuration(step.spring));
                QTRY_VERIFY2(std::abs(alpha() - step.shown) < 0.002, qPrintable(QString::number(alpha())));
            }
        }
        shoot(window, QTest::currentDataTag());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void drawn_data()
    {
        // The item named in each row is the one that must be visible: the empty state without
        // projects, the columns otherwise.
        QTest::addColumn<int>("projects");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no projects") << 0 << "projectsEmptyState";
        QTest::newRow("one project") << 1 << "projectsColumns";
        QTest::newRow("200 projects") << 200 << "projectsColumns";
    }
    void drawn()
    {
        QFETCH(int, projects);
        QFETCH(QString, shown);
        ProjectsFixture f;
        QStringList names;
        // A single project is named Freelance so that it matches the folders made below. Many are
        // padded to three digits, from "Project 001" to "Project 200".
        for (int i = 0; i < projects; ++i)
            names << (projects == 1 ? QString("Freelance") : QString("Project %1").arg(i + 1, 3, 10, QChar('0')));
        f.addProjects(names, projects == 1 ? 7 : 20);
        mkdirs(f.H("Work/Freelance/Clients/Acme"));
        mkdirs(f.H("Work/Freelance/Invoices"));
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root(load(engine, f.services, &window));
        QVERIFY(root);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(visibleItem(window, shown));
        auto *screen = root->property("screen").value<ProjectsScreenModel *>();
        QVERIFY(screen);
        shoot(window, QTest::currentDataTag());
        if (projects == 0) {
            // Opening the create sheet replaces the empty state with the columns, so the panes'
            // states without a project can be seen behind it.
            screen->setShowCreateSheet(true);
            QTRY_VERIFY(visibleItem(window, "createConfirm"));
            QTRY_VERIFY(visibleItem(window, "projectsColumns"));
            // Under the sheet: an empty list and both panes' "no project" states.
            QTRY_VERIFY(visibleItem(window, "treeNoProject"));
            QVERIFY(visibleItem(window, "rulesNoProject"));
            shoot(window, "create sheet");
        } else {
            QTRY_VERIFY(visibleItem(window, "projectRow"));
            if (projects == 1) {
                QTRY_VERIFY(visibleItem(window, "folderRow"));
                screen->chooseFolder("Invoices");
                QTRY_VERIFY(visibleItem(window, "ruleEditorPlaceholder"));
                QCOMPARE(findItem(window->contentItem(), "rightHeaderTitle")->property("text").toString(), NameDisplay::text("Invoices"));
                // The pane's quiet state names the folder as every view does.
                QCOMPARE(findItem(findItem(window->contentItem(), "ruleEditorPlaceholder"), "emptyPanelTitle")->property("text").toString(),
                         NameDisplay::text("Invoices"));
                screen->chooseFolder("__ROOT__");
                QTRY_VERIFY(visibleItem(window, "projectSettingsPanel"));
                shoot(window, "settings");
                QQuickItem *wheelButton = findItem(window->contentItem(), "colorWheelButton");
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  wheelButton->mapToScene(QPointF(wheelButton->width() / 2, wheelButton->height() / 2)).toPoint());
                QTRY_VERIFY(visibleItem(window, "colorWheelPicker"));
                shoot(window, "settings colour wheel");
                QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(600, 650)); // outside the popup
                QTRY_VERIFY(!visibleItem(window, "colorWheelPicker"));
                screen->ruleActionHost()->ask("paste", "Invoices", "Other project", [] {});
                QTRY_VERIFY(visibleItem(window, "ruleActionSource"));
                shoot(window, "rule paste");
                // The sheet has to be gone from the item tree, not merely hidden, before the next
                // dialog opens, so that the two do not overlap in the picture.
                screen->setShowRuleActionSheet(false);
                // A closed sheet is let go once its closing has played.
                QTRY_VERIFY(!findItem(window->contentItem(), "ruleActionSheet"));
                screen->offerDeletion(screen->effectiveProjectId());
                QTRY_VERIFY(visibleItem(window, "deleteConfirm"));
                shoot(window, "delete");
            }
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The chat's "open project" notice reaches the screen through the main
    // window's router: the router switches to the tab and holds the project,
    // the screen opens on it and clears it; the screen's unsaved flag guards
    // the router's tab switches until the screen goes.
    void openProjectThroughRouter()
    {
        ProjectsFixture f;
        const auto ids = f.addProjects({"Alpha", "Beta"});
        mainui::MainRouter router;
        // The router reacts to posted notices just while it is listening, so this must come before
        // the post.
        router.setListening(true);
        // Starts on another tab, or the later check for "projects" would not show that the notice
        // switched it.
        QVERIFY(router.select("history"));
        NotificationCenter::instance().post(QStringLiteral("quimo.openProject"), {{QStringLiteral("projectId"), ids[1]}});
        QCOMPARE(router.selectedTab(), QString("projects"));
        QCOMPARE(router.pendingSelectProjectId(), idText(ids[1]));

        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kRoutedHarness, QUrl("qrc:/routed.qml"));
        // The router and the fixture are declared before the engine and the root, so they are
        // destroyed after them and the QML does not outlive what it refers to.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"services", QVariant::fromValue(&f.services)}, {"router", QVariant::fromValue(&router)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *screen = root->property("screen").value<ProjectsScreenModel *>();
        QCOMPARE(screen->effectiveProjectId(), idText(ids[1]));
        // The screen clears the id once it has used it. Left in the router, it would choose that
        // project again the next time the tab opens.
        QCOMPARE(router.pendingSelectProjectId(), QString());

        screen->setHasUnsavedRules(true);
        QVERIFY(router.hasUnsavedProjectRules());
        QVERIFY(!router.select("history"));
        // Destroying the window stands for leaving the screen with unsaved rules. A flag left set
        // would block tab switches with nothing left to save.
        root.reset();
        QVERIFY(!router.hasUnsavedProjectRules());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The colour wheel and the settings panel's rows, drawn on their own.
    void drawnColorWheel()
    {
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kWheelHarness, QUrl("qrc:/wheel.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *wheel = findItem(window->contentItem(), "colorWheel");
        QVERIFY(wheel);
        // A press at the wheel's right edge picks hue 0.25 at full saturation.
        const QPointF right = wheel->mapToScene(QPointF(wheel->width() - 1, wheel->height() / 2));
        // The press is one pixel inside the wheel's right side, at mid height, so the direction is
        // exactly right and the hue a quarter turn.
        QTest::mouseClick(window, Qt::LeftButton, {}, right.toPoint());
        QTRY_VERIFY(!root->property("last").toString().isEmpty());
        auto *model = root->property("picker").value<QObject *>()->property("model").value<ColorWheelModel *>();
        QVERIFY(std::abs(model->hue() - 0.25) < 0.01);
        // The marker follows the colour to where the press was.
        QQuickItem *marker = findItem(window->contentItem(), "wheelMarker");
        // The marker's x is its left edge, so half its width is added to get its centre. The 1.5
        // allowed covers the pixel by which the press lies inside the rim, and rounding.
        QTRY_VERIFY2(std::abs(marker->x() + marker->width() / 2 - (wheel->width() - 1)) < 1.5, qPrintable(QString::number(marker->x())));
        QVERIFY(std::abs(marker->y() + marker->height() / 2 - wheel->height() / 2) < 1.5);
        shoot(window, "colour wheel");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

private:
    // The screen in its window over the fixture's projects; the engine
    // outlives what it made.
    struct ShownScreen {
        // Members are destroyed in reverse order, so the root goes before the engine. Moving the
        // engine below the root would turn that round.
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root;
    };
    static std::unique_ptr<ShownScreen> show(ProjectsServices &services)
    {
        // Held by pointer because a QQmlEngine can be neither copied nor moved, and the window
        // pointer must go on referring to the same objects.
        auto shown = std::make_unique<ShownScreen>();
        shown->root.reset(load(shown->engine, services, &shown->window));
        return shown;
    }

    static QObject *load(QQmlEngine &engine, ProjectsServices &services, QQuickWindow **window)
    {
        // The design system is set up on the engine before the component is compiled, as the
        // screen's QML relies on it.
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kHarness, QUrl(QStringLiteral("qrc:/projectsscreen.qml")));
        if (!component.isReady()) {
            // Puts the compile errors into the test's output. The null returned next fails the
            // caller's check on the root, and the window pointer stays null as well.
            qWarning() << component.errors();
            return nullptr;
        }
        // The caller owns the returned object and both callers' forms put it straight into a
        // unique_ptr. The services are passed by pointer and must outlive it.
        QObject *root = component.createWithInitialProperties({{"services", QVariant::fromValue(&services)}});
        *window = qobject_cast<QQuickWindow *>(root);
        return root;
    }

    static void shoot(QQuickWindow *window, const char *name) { saveScreenshot(window, name); }

    static DesignTokens *design(QQmlEngine &engine)
    {
        // Asks the engine for the instance its own QML uses, so that a change made here, such as
        // reduced motion, takes effect in the window drawn by that engine.
        return engine.singletonInstance<DesignTokens *>(qmlTypeId("Quimo.Design", 1, 0, "Design"));
    }
};

// Supplies main() with the application object that windows need, then runs the slots. The moc
// include below is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(ProjectsScreenTest)
#include "tst_projectsscreen.moc"
