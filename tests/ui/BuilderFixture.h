#pragma once

// The Project Builder against the fake hosted service: a temporary home with
// an approved "Work" folder, a store, a controller, and the service scripted
// with a small studio plan (or any plan a test gives).

#include "BuilderPlans.h"
#include "../files/FilesFixture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "core/Json.h"
#include "files/ApprovedRoots.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/Template.h"
#include "store/DataStoreFileServices.h"
#include "ui/builder/ProjectBuilderController.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>

#include <sqlite3.h>

namespace quimo::test {

// Holds the chat surface mode the way the window's router does.
class SurfaceHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString chatSurfaceMode MEMBER mode NOTIFY chatSurfaceModeChanged)
public:
    QString mode = QStringLiteral("emptyChat");
    void set(const QString &value)
    {
        mode = value;
        emit chatSurfaceModeChanged();
    }
signals:
    void chatSurfaceModeChanged();
};

struct BuilderFixture {
    ServiceTestBed bed;
    QString h = bed.home.home();
    std::shared_ptr<ModelContainer> container;
    SurfaceHolder holder;
    std::unique_ptr<builderui::ProjectBuilderController> controller;
    QStringList approvals; // the folders the person allowed, in order
    std::optional<QString> chosenFolder; // what the folder chooser answers; none: cancelled

    BuilderFixture()
    {
        mkdirs(H("Work"));
        approve({"~/Work"});
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(bed.home.path() + "/test.store");
        builderui::ProjectBuilderController::Services services;
        services.container = container;
        services.home = [h = h] { return h; };
        services.approvedRoots = [] { return ApprovedRoots::expandedPaths(); };
        // As the settings approve a folder the person allowed: refused in
        // the system's folders, else added to the approved folders.
        services.approve = [this](const QString &folder) -> std::expected<QString, QString> {
            if (!folder.startsWith(h + '/'))
                return std::unexpected(QStringLiteral("Choose a personal folder outside system files and app data."));
            approvals << folder;
            approve(QStringList{"~/Work"} + approvals);
            return folder;
        };
        services.chooseFolder = [this]() -> QCoro::Task<std::optional<QString>> { co_return chosenFolder; };
        services.withdraw = [this](const QString &folder) {
            approvals.removeAll(folder);
            approve(QStringList{"~/Work"} + approvals);
        };
        controller = std::make_unique<builderui::ProjectBuilderController>(services);
        controller->setSurfaceHolder(&holder);
    }
    ~BuilderFixture() { DataStoreFileServices::install(nullptr); }

    QString H(const QString &relative) const { return h + '/' + relative; }

    void script(const QString &pass, const QList<FakeReply> &replies)
    {
        bed.service->script(QStringLiteral("/v2/project-builder/") + pass, replies);
    }
    void scriptStudio(const QString &root)
    {
        script("folder_pass", {FakeReply::json(200, builderMetrics({{"payload", studioFolderPass()}}, 10, 0.01))});
        script("rules_pass", {FakeReply::json(200, builderMetrics({{"payload", studioRulesPass()}}, 20, std::nullopt))});
        script("apply", {FakeReply::json(200, builderMetrics({{"draft", studioDraft(root)}}, 30, 0.02))});
    }
    json requestBody(const QString &pass, int index = 0) const
    {
        const auto requests = bed.service->requests(QStringLiteral("/v2/project-builder/") + pass);
        return index < requests.size() ? json::parse(requests[index].body.toStdString()) : json();
    }

    template <typename R>
    std::vector<R> all() const
    {
        auto context = ModelContext::create(*container);
        auto records = (*context)->fetch<R>();
        return records ? *records : std::vector<R>{};
    }
    // Refuses every insert into `table` from now on.
    void refuseInserts(const char *table) const
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(container->path()).constData(), &db);
        const QByteArray sql = QByteArray("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table +
                               " BEGIN SELECT RAISE(ABORT, 'refused'); END;";
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

inline JSONValue jsonValue(const json &value)
{
    return JSONValue::from(value);
}

} // namespace quimo::test
