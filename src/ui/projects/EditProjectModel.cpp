/*
 * Backs the edit form of one project: setProject() copies the stored values into editable fields,
 * the setters change those copies, and save() sends them to the store through runSave(). The
 * project map itself is kept unchanged and supplies the id for the write. m_busy blocks a second
 * save until the first has answered.
 */
#include "EditProjectModel.h"

#include "ProjectNames.h"

#include "model/GraphemeText.h"
#include "ui/design/DesignColor.h"

namespace quimo::projectsui {

void EditProjectModel::setServices(ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit changed();
}

// Replaces whatever was typed with the project's values, even when the same project is set again.
void EditProjectModel::setProject(const QVariantMap &project)
{
    m_project = project;
    m_name = GraphemeText::prefix(project.value(QStringLiteral("name")).toString(), ProjectNames::kNameLimit);
    m_notes = GraphemeText::prefix(project.value(QStringLiteral("projectNotes")).toString(), ProjectNames::kNotesLimit);
    const QString stored = project.value(QStringLiteral("color")).toString();
    // A stored colour outside the palette shows as no selection, which runSave() sends as no
    // colour.
    m_color = projectColorFromRawValue(stored) ? stored : QString();
    m_error.clear();
    emit changed();
}

void EditProjectModel::setName(const QString &name)
{
    const QString kept = GraphemeText::prefix(name, ProjectNames::kNameLimit);
    if (kept == m_name)
        return;
    m_name = kept;
    emit changed();
}

void EditProjectModel::setNotes(const QString &notes)
{
    const QString kept = GraphemeText::prefix(notes, ProjectNames::kNotesLimit);
    if (kept == m_notes)
        return;
    m_notes = kept;
    emit changed();
}

QStringList EditProjectModel::palette() const
{
    QStringList out;
    for (const ProjectColor color : allProjectColors())
        out << projectColorRawValue(color);
    return out;
}

void EditProjectModel::setSelectedColor(const QString &hex)
{
    // An empty string is allowed and takes the selection back.
    if (hex == m_color || (!hex.isEmpty() && !projectColorFromRawValue(hex)))
        return;
    m_color = hex;
    emit changed();
}

bool EditProjectModel::canSave() const
{
    return !m_busy && !GraphemeText::trimmed(m_name).isEmpty();
}

void EditProjectModel::save()
{
    if (!canSave())
        return;
    m_busy = true;
    m_error.clear();
    emit changed();
    runSave();
}

QCoro::Task<void> EditProjectModel::runSave()
{
    QPointer<EditProjectModel> self(this);
    const QUuid id = QUuid::fromString(m_project.value(QStringLiteral("id")).toString());
    // A missing or malformed id parses to a null QUuid and is refused here, before the store is
    // asked.
    if (!m_services || !m_services->writer || id.isNull()) {
        m_busy = false;
        m_error = QStringLiteral("Quimo couldn't save this change. What you typed is still here; try again.");
        emit changed();
        co_return;
    }
    // nullopt stands for "no colour change", so saving a new name does not overwrite a colour the
    // palette lacks.
    const std::optional<QString> color = m_color.isEmpty() ? std::nullopt : std::optional<QString>(m_color);
    auto saving = m_services->writer->update(id, GraphemeText::trimmed(m_name), color, m_notes);
    const auto outcome = co_await saving;
    // The form may have been destroyed during the wait; its members must not be touched before
    // this test.
    if (!self)
        co_return;
    m_busy = false;
    if (!outcome) {
        m_error = outcome.error();
        emit changed();
        co_return;
    }
    // The form is idle again by the time saved() is heard.
    emit changed();
    emit saved();
}

} // namespace quimo::projectsui
