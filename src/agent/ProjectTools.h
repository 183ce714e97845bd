#pragma once

#include "AgentServices.h"

#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

namespace quimo {
class DataStore;
}

namespace quimo::agent {

// The user's own choices of the guided set-up-project flow: they take the
// place of the service's name, location, colour and notes.
struct ProjectFlowDraft {
    QString name;
    QString colorHex;
    QString parentLocation;
    std::optional<QString> importPath; // an existing folder adopted as the root, as on disk ("~" expanded)
    QString notes;
};

// A project the create_project tool made, as the chat offers to show it.
struct CreatedProject {
    QUuid id;
    QString name;
    bool operator==(const CreatedProject &) const = default;
};

// The project slot of one chat turn: the draft the set-up-project flow
// handed in, and the project the turn created. The turn makes it and drops
// it when it ends, whatever the outcome, so a later turn never creates a
// project from an old draft nor offers an earlier turn's project. Within the
// turn a failed create_project call leaves the draft for the next try; a
// successful one uses it up and records what it made.
class TurnProjectDraft
{
public:
    explicit TurnProjectDraft(std::optional<ProjectFlowDraft> draft = std::nullopt) : m_draft(std::move(draft)) {}
    std::optional<ProjectFlowDraft> current() const
    {
        std::lock_guard lock(m_mutex);
        return m_draft;
    }
    void consume()
    {
        std::lock_guard lock(m_mutex);
        m_draft.reset();
    }
    // The last project this turn created.
    void recordCreated(CreatedProject project)
    {
        std::lock_guard lock(m_mutex);
        m_created = std::move(project);
    }
    std::optional<CreatedProject> created() const
    {
        std::lock_guard lock(m_mutex);
        return m_created;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<ProjectFlowDraft> m_draft;
    std::optional<CreatedProject> m_created;
};

// The chat assistant's project tools, "create_project" and "add_rule". Each
// call opens its own short-lived store over the injected container. Every
// answer is one line of JSON written by the JSON library; failures begin
// with {"error".
class ProjectTools
{
public:
    explicit ProjectTools(std::shared_ptr<const ProjectToolContainer> container);

    // Routes the two exact names; anything else is an unknown tool.
    QCoro::Task<QString> execute(QString name, json input, TurnProjectDraft *draft = nullptr) const;

    static QCoro::Task<QString> createProject(json input, DataStore &store, TurnProjectDraft *draft);
    static QCoro::Task<QString> addRule(json input, DataStore &store);

    // A folder path relative to a project root: not beginning with "/" or
    // "~" (tested before any trimming), spaces and tabs then "/" trimmed at
    // both ends, not empty, no ".." anywhere.
    static std::optional<QString> sanitizeRelativeFolderPath(const QString &path);
    // How many folders a create_project call with `input` would make at
    // most: its root and each designed folder with the folders between
    // them, each once; template folders, and paths the call would refuse,
    // make none.
    static int layoutFolders(const json &input);
    // The colour the tool gives a project it creates, from its name.
    static QString projectColor(const QString &name);
    // {"k": v, "k2": v2}: one line, members in the given order, every key
    // and value written by the JSON library.
    static QString answer(const ordered_json &object);
    static QString error(const QString &message);

private:
    std::shared_ptr<const ProjectToolContainer> m_container;
};

} // namespace quimo::agent
