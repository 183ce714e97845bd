/*
 * Builds one disk-backed store for a test and gives the test direct ways to fill it, read it back
 * and make it fail. The constructor creates the folder, approves it, then opens the container and
 * hands it to the services, so the screen and the helpers share one store. Each add method opens
 * its own context, inserts, and saves once; a refused save ends the run. Projects must be added
 * before templates or rules, which look their project up by id. Reading back goes through a
 * DataStore on the same container, while refusal is planted underneath by a separate database
 * connection.
 */
#pragma once

// A temporary home with an approved "Work" folder, a store over it and the
// Projects screen's services, plus quick ways to fill the store.

#include "../files/FilesFixture.h"
#include "support/TempHome.h"

#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/Template.h"
#include "store/DataStore.h"
#include "store/DataStoreFileServices.h"
#include "ui/projects/ProjectsServices.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <sqlite3.h>

namespace quimo::test {

// Blocks until the task ends by spinning a local event loop, so a test needs a running application
// object and other queued events may be handled meanwhile.
template <typename T>
T awaited(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Members are destroyed in reverse order, so the services and this hold on the container go before
// the temporary home that contains the store's file.
struct ProjectsFixture {
    TempHome home;
    QString h = home.home();
    std::shared_ptr<ModelContainer> container;
    projectsui::ProjectsServices services;

    ProjectsFixture()
    {
        mkdirs(H("Work"));
        approve({"~/Work"});
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(home.path() + "/test.store");
        services.setContainer(container);
        // The lambda keeps its own copy of the path, so it does not depend on the fixture's
        // address.
        services.home = [h = h] { return h; };
    }
    ~ProjectsFixture() { DataStoreFileServices::install(nullptr); }

    QString H(const QString &relative) const { return h + '/' + relative; }

    // Projects named as given, each with its root under ~/Work and `rules`
    // folder notes spread over its subfolders, saved in one go.
    QList<QUuid> addProjects(const QStringList &names, int rules = 0, const QString &color = QStringLiteral("#60A5FA"))
    {
        auto context = ModelContext::create(*container);
        QList<QUuid> ids;
        for (const QString &name : names) {
            Project project(QUuid::createUuid(), name, color, H("Work/" + name), QStringLiteral("Notes of ") + name, true, false,
                            Instant::now(), Instant::now());
            // As stored, even when the record's initialiser would cut it
            // (names written by older versions).
            project.setName(name);
            (*context)->insert(project);
            // Notes go round five folders: with seven rules, "Folder 0" and "Folder 1" get two
            // each and the other three get one.
            for (int i = 0; i < rules; ++i) {
                FileRule::Init init;
                init.id = QUuid::createUuid();
                init.type = RuleType::folderNote;
                init.targetFolder = QStringLiteral("Folder %1").arg(i % 5);
                init.notes = QStringLiteral("note %1").arg(i);
                init.project = project;
                (*context)->insert(FileRule(init));
            }
            ids << project.id();
        }
        if (!(*context)->save())
            qFatal("projects not saved");
        return ids;
    }

    void addTemplate(const QUuid &projectId, const QString &structureJson)
    {
        auto context = ModelContext::create(*container);
        FetchDescriptor byId;
        // The id must belong to a stored project, such as one returned by addProjects, because
        // front() below needs a non-empty result.
        byId.predicate = Predicate::equal(QStringLiteral("id"), Value(projectId));
        auto projects = (*context)->fetch<Project>(byId);
        Template folderTemplate(QUuid::createUuid(), "T", QString(), TemplateKind::perPlaceholder, structureJson, Instant::now(),
                                Instant::now(), projects->front());
        (*context)->insert(folderTemplate);
        if (!(*context)->save())
            qFatal("template not saved");
    }

    // Rules of one folder of the project, saved in the order given (their
    // own targetFolder is not read).
    void addRules(const QUuid &projectId, const QString &folder, const std::vector<RuleSnapshot> &rules) const
    {
        auto context = ModelContext::create(*container);
        FetchDescriptor byId;
        byId.predicate = Predicate::equal(QStringLiteral("id"), Value(projectId));
        auto projects = (*context)->fetch<Project>(byId);
        for (const RuleSnapshot &source : rules) {
            FileRule::Init init;
            // Each rule gets a fresh id; the snapshot's own id is not carried over.
            init.id = QUuid::createUuid();
            init.type = source.type;
            init.targetFolder = folder;
            init.extensions = source.extensions;
            init.keyword = source.keyword;
            init.pattern = source.pattern;
            init.sourceDomains = source.sourceDomains;
            init.namingExamples = source.namingExamples;
            init.namingDescription = source.namingDescription;
            init.startDate = source.startDate;
            init.endDate = source.endDate;
            init.minSizeBytes = source.minSizeBytes;
            init.maxSizeBytes = source.maxSizeBytes;
            init.notes = source.notes;
            init.project = projects->front();
            (*context)->insert(FileRule(init));
        }
        if (!(*context)->save())
            qFatal("rules not saved");
    }

    // A failed fetch gives an empty list, the same result as a store without projects.
    std::vector<ProjectSnapshot> stored() const
    {
        DataStore store(container);
        auto projects = awaited(store.fetchProjectsForSorting());
        return projects ? *projects : std::vector<ProjectSnapshot>();
    }

    // Makes every later write of that kind ("INSERT", "UPDATE", "DELETE") on
    // projects fail inside the store.
    void refuse(const char *kind) const
    {
        // A trigger is part of the database file, so it outlives this short connection and also
        // acts on the container's writes. Its name comes from the kind: "INSERT" makes
        // refuse_INSERT, and asking for the same kind twice stops the run because that name is
        // taken.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(container->path()).constData(), &db);
        const QByteArray sql = QByteArray("CREATE TRIGGER refuse_") + kind + " BEFORE " + kind
                               + " ON \"Project\" BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK)
            qFatal("trigger not made");
    }
};

} // namespace quimo::test
