/*
 * Saves a project's settings while they are edited, without a save button. Each edit changes the
 * shown value, marks its field and restarts a timer; when that runs out, the marked fields go to
 * write(), which starts runWrite() and handles the answer. Text and colour have separate timers,
 * so one can be written while the other is still changing. flush() writes what is waiting at once,
 * which setProject() and the destructor rely on.
 */
#include "ProjectSettingsModel.h"

#include "ProjectNames.h"

#include "model/GraphemeText.h"

#include <QCoro/QCoroTask>

namespace quimo::projectsui {

namespace {

// A free coroutine that owns all it needs, so a write started from the destructor can still
// finish: the shared pointer keeps the writer alive, and the arguments are copies. The callback
// uses the panel's members and is therefore skipped once the panel is gone.
QCoro::Task<void> runWrite(QPointer<ProjectSettingsModel> panel, std::shared_ptr<ProjectWriter> writer, QUuid id,
                           std::optional<QString> name, std::optional<QString> color, std::optional<QString> notes,
                           std::function<void(ProjectWriter::Outcome)> done)
{
    auto saving = writer->update(id, name, color, notes);
    auto outcome = co_await saving;
    if (panel)
        done(std::move(outcome));
}

} // namespace

ProjectSettingsModel::ProjectSettingsModel(QObject *parent) : QObject(parent)
{
    m_textTimer.setSingleShot(true);
    m_textTimer.setInterval(kTextDelayMs);
    m_colorTimer.setSingleShot(true);
    m_colorTimer.setInterval(kColorDelayMs);
    connect(&m_textTimer, &QTimer::timeout, this, &ProjectSettingsModel::writeText);
    connect(&m_colorTimer, &QTimer::timeout, this, &ProjectSettingsModel::writeColor);
}

ProjectSettingsModel::~ProjectSettingsModel()
{
    // Leaving the screen does not lose the last edits.
    flush();
}

void ProjectSettingsModel::setServices(ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit changed();
}

void ProjectSettingsModel::setProject(const QVariantMap &project)
{
    const QUuid id = QUuid::fromString(project.value(QStringLiteral("id")).toString());
    // The same project set again, for instance after a refresh, updates m_project but leaves the
    // edited fields and their timers alone.
    const bool another = id != m_id;
    // Edits still waiting for the previous project are written to it first.
    if (another)
        flush();
    m_project = project;
    if (another) {
        // Must come after the flush, because write() addresses the project by m_id.
        m_id = id;
        load();
    }
    emit changed();
}

void ProjectSettingsModel::load()
{
    m_name = GraphemeText::prefix(m_project.value(QStringLiteral("name")).toString(), ProjectNames::kNameLimit);
    m_notes = GraphemeText::prefix(m_project.value(QStringLiteral("projectNotes")).toString(), ProjectNames::kNotesLimit);
    m_color = m_project.value(QStringLiteral("color")).toString();
    // The loaded values are the stored ones, so nothing is left to write.
    m_nameEdited = m_notesEdited = m_colorEdited = false;
    m_error.clear();
}

void ProjectSettingsModel::editName(const QString &name)
{
    const QString kept = GraphemeText::prefix(name, ProjectNames::kNameLimit);
    if (kept == m_name)
        return;
    m_name = kept;
    m_nameEdited = true;
    // Starting a running timer restarts it, so the write waits for a pause in typing. Name and
    // notes share this timer and go out in one update.
    m_textTimer.start();
    emit changed();
}

void ProjectSettingsModel::editNotes(const QString &notes)
{
    const QString kept = GraphemeText::prefix(notes, ProjectNames::kNotesLimit);
    if (kept == m_notes)
        return;
    m_notes = kept;
    m_notesEdited = true;
    m_textTimer.start();
    emit changed();
}

void ProjectSettingsModel::pickColor(const QString &hex)
{
    if (hex == m_color)
        return;
    m_color = hex;
    m_colorEdited = true;
    m_colorTimer.start();
    emit changed();
}

void ProjectSettingsModel::saveColorNow()
{
    // Stopped so that the delayed write does not send the same colour a second time.
    m_colorTimer.stop();
    m_colorEdited = false;
    write(std::nullopt, m_color, std::nullopt);
}

void ProjectSettingsModel::writeText()
{
    // A name that is empty (or only blanks) leaves the stored name as it is.
    std::optional<QString> name;
    if (m_nameEdited && !GraphemeText::trimmed(m_name).isEmpty())
        name = m_name;
    std::optional<QString> notes;
    if (m_notesEdited)
        notes = m_notes;
    // Cleared before the write starts, so edits made while it runs are marked anew; a failure puts
    // the marks back.
    m_nameEdited = m_notesEdited = false;
    if (name || notes)
        write(name, std::nullopt, notes);
}

void ProjectSettingsModel::writeColor()
{
    if (!m_colorEdited)
        return;
    m_colorEdited = false;
    write(std::nullopt, m_color, std::nullopt);
}

void ProjectSettingsModel::flush()
{
    // An active timer is the sign of an edit not yet written; stopping it first prevents a second
    // write later.
    if (m_textTimer.isActive()) {
        m_textTimer.stop();
        writeText();
    }
    if (m_colorTimer.isActive()) {
        m_colorTimer.stop();
        writeColor();
    }
}

void ProjectSettingsModel::write(std::optional<QString> name, std::optional<QString> color, std::optional<QString> notes)
{
    if (m_id.isNull() || !m_services || !m_services->writer)
        return;
    // A counter and not a flag, because a text write and a colour write can overlap.
    ++m_writing;
    emit changed();
    // Remembers which fields this write carried, so that a failure marks those again and leaves
    // the others as they are.
    const bool wroteName = name.has_value(), wroteNotes = notes.has_value(), wroteColor = color.has_value();
    runWrite(this, m_services->writer, m_id, name, color, notes,
             [this, wroteName, wroteNotes, wroteColor](ProjectWriter::Outcome outcome) {
                 --m_writing;
                 if (outcome) {
                     m_error.clear();
                 } else {
                     m_error = outcome.error();
                     // What did not reach the store is written with the next change.
                     m_nameEdited = m_nameEdited || wroteName;
                     m_notesEdited = m_notesEdited || wroteNotes;
                     m_colorEdited = m_colorEdited || wroteColor;
                 }
                 emit changed();
                 emit saveFinished(bool(outcome));
             });
}

} // namespace quimo::projectsui
