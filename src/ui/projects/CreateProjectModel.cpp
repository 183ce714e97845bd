/*
 * Holds the state of the new-project form and turns a confirmed form into a folder plus a stored
 * project, or into a draft for the chat flow. Picked folders go through an asynchronous nesting
 * check and reach m_location or m_imported once it has answered; a non-empty m_imported is what
 * puts the form in import mode. create() sets m_busy and starts one of two coroutines, which both
 * ask for clashes again before going on. Each coroutine here guards itself with a QPointer, since
 * the form can be closed while the store answers.
 */
#include "CreateProjectModel.h"

#include "ProjectNames.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/BookmarkManager.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"
#include "ui/design/DesignColor.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/PathText.h"

#include <QDir>

namespace quimo::projectsui {

// The custom colour has a starting value, but selectCustomColor() refuses it until m_hasCustom is
// set, so a fresh form resolves to the emerald swatch.
CreateProjectModel::CreateProjectModel(QObject *parent)
    : QObject(parent), m_selectedColor(projectColorRawValue(ProjectColor::emerald)), m_customColor(QStringLiteral("#94A3B8"))
{
}

void CreateProjectModel::setServices(ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit changed();
}

// Ignored in import mode, where the name comes from the folder. Code that fills the form must
// therefore set the name before m_imported, or write m_name directly.
void CreateProjectModel::setName(const QString &name)
{
    const QString kept = GraphemeText::prefix(name, ProjectNames::kNameLimit);
    if (kept == m_name || importMode())
        return;
    m_name = kept;
    emit changed();
}

void CreateProjectModel::setNotes(const QString &notes)
{
    const QString kept = GraphemeText::prefix(notes, ProjectNames::kNotesLimit);
    if (kept == m_notes)
        return;
    m_notes = kept;
    emit changed();
}

QStringList CreateProjectModel::palette() const
{
    QStringList out;
    for (const ProjectColor color : allProjectColors())
        out << projectColorRawValue(color);
    return out;
}

QString CreateProjectModel::resolvedColorHex() const
{
    // The custom colour makes a round trip through DesignColor so that it leaves in the form
    // toHex() writes; a swatch is already a palette raw value.
    return m_useCustom ? DesignColor::toHex(DesignColor::fromHex(m_customColor)) : m_selectedColor;
}

// Takes palette values alone and leaves m_customColor and m_hasCustom as they are, so the user can
// go back to the custom dot afterwards.
void CreateProjectModel::chooseSwatch(const QString &hex)
{
    if (!projectColorFromRawValue(hex))
        return;
    m_selectedColor = hex;
    m_useCustom = false;
    emit changed();
}

void CreateProjectModel::pickCustomColor(const QString &hex)
{
    m_customColor = DesignColor::toHex(DesignColor::fromHex(hex));
    // Editing in the wheel selects the custom colour and keeps its dot.
    m_useCustom = true;
    m_hasCustom = true;
    emit changed();
}

void CreateProjectModel::selectCustomColor()
{
    if (!m_hasCustom)
        return;
    m_useCustom = true;
    emit changed();
}

QString CreateProjectModel::locationDisplay() const
{
    // The services may supply their own home folder through a callable; without one the
    // application's home is used.
    const QString home = m_services && m_services->home ? m_services->home() : AppPaths::home();
    return ProjectNames::withTilde(importMode() ? m_imported : m_location, home);
}

// Empty in import mode, where no folder is made, and before a parent is picked. With the parent
// "/srv/work" and the name "Shop" it reads "Quimo will create work/Shop/"; with no name yet,
// "work/<name>/".
QString CreateProjectModel::preview() const
{
    if (importMode() || m_location.isEmpty())
        return {};
    const QString name = m_name.isEmpty() ? QStringLiteral("<name>") : m_name;
    return QStringLiteral("Quimo will create %1").arg(NameDisplay::text(PathText::lastComponent(m_location) + u'/' + name + u'/'));
}

// A name of blanks counts as missing. A parent folder is demanded for a new folder alone, as an
// import already has its path. While m_busy is set this is false, which is what stops create()
// from starting twice.
bool CreateProjectModel::canCreate() const
{
    return !m_busy && !ProjectNames::trimSpacesAndTabs(m_name).isEmpty() && (importMode() || !m_location.isEmpty());
}

QString CreateProjectModel::folderPath(const QString &text)
{
    // No result becomes an empty string, which pickLocation() and importFolder() take as a reason
    // to leave the form unchanged.
    return CanonicalPath::fromScreen(text).value_or(QString());
}

// Ends a running create: dropping m_busy lets canCreate() become true again. The caller still has
// to leave its coroutine itself.
void CreateProjectModel::fail(const QString &message)
{
    m_error = message;
    m_busy = false;
    emit changed();
}

void CreateProjectModel::pickLocation(const QString &folder)
{
    if (const QString path = folderPath(folder); !path.isEmpty())
        checkFolder(path, false);
}

void CreateProjectModel::importFolder(const QString &folder)
{
    if (const QString path = folderPath(folder); !path.isEmpty())
        checkFolder(path, true);
}

// The folder is taken by value because the coroutine outlives the call that started it; a
// reference would dangle after the first suspension. With no writer set there is nobody to ask,
// and the folder goes on as having no clash.
QCoro::Task<void> CreateProjectModel::checkFolder(QString folder, bool importing)
{
    QPointer<CreateProjectModel> self(this);
    std::optional<ProjectNesting::Conflict> clash;
    if (m_services && m_services->writer) {
        auto asking = m_services->writer->nesting(folder);
        clash = co_await asking;
    }
    if (!self)
        co_return;
    if (importing)
        takeImport(folder, clash);
    else
        takeLocation(folder, clash);
}

void CreateProjectModel::takeLocation(const QString &folder, const std::optional<ProjectNesting::Conflict> &clash)
{
    // A parent folder that holds projects is fine: the new folder goes beside them.
    if (clash && clash->pathIsInside) {
        // A refused pick keeps the location chosen before it.
        m_nestingError = clash->message();
    } else {
        m_nestingError.clear();
        m_location = folder;
    }
    emit changed();
}

void CreateProjectModel::takeImport(const QString &folder, const std::optional<ProjectNesting::Conflict> &clash)
{
    // Stricter than takeLocation(): a clash in either direction refuses the folder, because here
    // the folder itself becomes the project root. Testing this first means a refused folder gets
    // no bookmark.
    if (clash) {
        m_nestingError = clash->message();
        emit changed();
        return;
    }
    m_nestingError.clear();
    // Importing approves the folder: the same test as every other approval.
    if (!FileAccessPolicy::permits(folder) || !BookmarkManager::saveBookmark(folder)) {
        m_error = QStringLiteral("Quimo doesn't work in that folder. Pick another one.");
        emit changed();
        return;
    }
    m_error.clear();
    m_imported = folder;
    // Written directly, since setName() does nothing now that m_imported is set. For
    // "/srv/work/shop" the name becomes "shop" and the location "/srv/work"; a long folder name is
    // cut to 25.
    m_name = GraphemeText::prefix(PathText::lastComponent(folder), ProjectNames::kNameLimit);
    m_location = PathText::parentPath(folder);
    Log::info(QStringLiteral("Import"), QStringLiteral("selected folder %1").arg(PathText::lastComponent(folder)));
    emit changed();
}

void CreateProjectModel::create()
{
    if (!canCreate())
        return;
    // Set before the coroutine starts, so a second call made while the first waits for the store
    // is turned away by canCreate().
    m_busy = true;
    m_error.clear();
    emit changed();
    if (m_continuing)
        runContinue();
    else
        runCreate();
}

void CreateProjectModel::setContinuing(bool continuing)
{
    if (continuing == m_continuing)
        return;
    m_continuing = continuing;
    emit changed();
}

// Import mode is left first, otherwise setName() would ignore the draft's name; m_imported is
// filled after that for the same reason. Keys the draft lacks read as empty strings. The paths are
// not checked here, as runContinue() and runCreate() do that on confirming.
void CreateProjectModel::startFromDraft(const QVariantMap &draft)
{
    m_imported.clear();
    setName(draft.value(QStringLiteral("name")).toString());
    setNotes(draft.value(QStringLiteral("notes")).toString());
    m_location = draft.value(QStringLiteral("parentLocation")).toString();
    m_imported = draft.value(QStringLiteral("importPath")).toString();
    const QString hex = draft.value(QStringLiteral("colorHex")).toString();
    // A palette value selects its swatch, another non-empty value becomes the custom colour, and
    // an empty one leaves the present choice alone.
    if (projectColorFromRawValue(hex)) {
        m_selectedColor = hex;
        m_useCustom = false;
    } else if (!hex.isEmpty()) {
        m_customColor = DesignColor::toHex(DesignColor::fromHex(hex));
        m_useCustom = true;
        m_hasCustom = true;
    }
    emit changed();
}

QString CreateProjectModel::rootPath(const QString &name) const
{
    // The slash test matters for a parent that ends in one: "/" and "Shop" give "/Shop", not
    // "//Shop". An import ignores the name.
    return importMode() ? m_imported : (m_location.endsWith(u'/') ? m_location + name : m_location + u'/' + name);
}

QCoro::Task<bool> CreateProjectModel::clashes(QString root)
{
    QPointer<CreateProjectModel> self(this);
    std::optional<ProjectNesting::Conflict> clash;
    if (m_services && m_services->writer) {
        auto asking = m_services->writer->nesting(root);
        clash = co_await asking;
    }
    // Reported as a clash so that the caller stops, as there is no form left to act on.
    if (!self)
        co_return true;
    if (clash) {
        m_nestingError = clash->message();
        m_busy = false;
        emit changed();
        co_return true;
    }
    // m_busy stays set on this path because the caller carries on with its work and clears it at
    // the end.
    m_nestingError.clear();
    co_return false;
}

QCoro::Task<void> CreateProjectModel::runContinue()
{
    QPointer<CreateProjectModel> self(this);
    const QString name = ProjectNames::trimSpacesAndTabs(m_name);
    auto checking = clashes(rootPath(name));
    const bool clashed = co_await checking;
    // The test of self comes before any member is touched; clashes() has already shown the message
    // and dropped m_busy.
    if (!self || clashed)
        co_return;
    // Cleared before the draft goes out, so a receiver of continued() finds the form idle.
    m_busy = false;
    emit changed();
    emit continued({{QStringLiteral("name"), name},
                    {QStringLiteral("colorHex"), resolvedColorHex()},
                    {QStringLiteral("parentLocation"), m_location},
                    {QStringLiteral("importPath"), m_imported},
                    {QStringLiteral("notes"), m_notes}});
}

QCoro::Task<void> CreateProjectModel::runCreate()
{
    QPointer<CreateProjectModel> self(this);
    const QString name = ProjectNames::trimSpacesAndTabs(m_name);
    // An imported folder exists already, so its name need not pass as a new path component.
    if (!importMode()) {
        if (const auto problem = ProjectNames::folderNameProblem(name)) {
            fail(*problem);
            co_return;
        }
    }
    // Location and root are fixed before the first suspension, so the path checked for clashes is
    // the path made and stored, even if the form's location changes meanwhile.
    const QString location = m_location;
    const QString root = rootPath(name);
    if (!m_services || !m_services->writer) {
        fail(QStringLiteral("Quimo couldn't save this change. What you typed is still here; try again."));
        co_return;
    }
    // Holding a share of the writer and reading the approved roots now means m_services, which may
    // become null while waiting, is not needed again.
    const std::shared_ptr<ProjectWriter> writer = m_services->writer;
    const QStringList approved = m_services->approvedRoots ? m_services->approvedRoots() : QStringList();
    auto checking = clashes(root);
    const bool clashed = co_await checking;
    if (!self || clashed)
        co_return;
    if (!importMode()) {
        // Made through held folders below the picked parent or an approved
        // folder, never through a link, and only where the gate allows.
        SelfWrites::expect(root);
        // The picked parent joins the approved roots for this call, as it need not be one of them.
        // The path was announced to SelfWrites beforehand, and a failure withdraws it so that no
        // expectation is left for a folder that was not made.
        const auto made = FolderMaker::make(root, approved + QStringList{location}, true);
        if (!made) {
            SelfWrites::forget(root);
            Log::error(QStringLiteral("CreateProject"), QStringLiteral("createDirectory failed: %1").arg(made.error().message));
            // Missing permission concerns the place alone, so that message does not suggest
            // another name.
            fail(made.error().code == EACCES
                     ? QStringLiteral("Quimo can't make a folder there. Pick another location.")
                     : QStringLiteral("Quimo couldn't make the folder “%1”. Pick another name or location.").arg(name));
            co_return;
        }
    }
    // The folder comes first, so the store is not asked to record a root that could not be made.
    auto creating = writer->create(name, resolvedColorHex(), root, m_notes);
    const auto outcome = co_await creating;
    if (!self)
        co_return;
    if (!outcome) {
        fail(outcome.error());
        co_return;
    }
    m_busy = false;
    emit changed();
    emit created();
}

} // namespace quimo::projectsui
