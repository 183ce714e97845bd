#pragma once

// The Project Builder against the fake hosted service: a temporary home with
// an approved "Work" folder, a store, a controller, and the service scripted
// with a small studio plan (or any plan a test gives).

#include "../files/FilesFixture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "core/Json.h"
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

inline json builderMetrics(json body, double elapsed = 10, std::optional<double> cost = 0.01)
{
    body["elapsed_ms"] = elapsed;
    body["model"] = "fake-model";
    if (cost)
        body["cost_usd"] = *cost;
    return body;
}

inline json studioFolderPass()
{
    return {{"folder_narration", "Clients at the top, one folder per client."},
            {"questions", json::array({{{"id", "split"}, {"question", "Split by year?"},
                                        {"options", json::array({{{"id", "y"}, {"label", "Yes, by year"}}, {{"id", "n"}, {"label", "No"}}})}}})},
            {"project_name_question", {{"id", "name"}, {"question", "What should the project be called?"}}}};
}

inline json studioRulesPass()
{
    return {{"rules_narration", "Invoices by type, raw footage by extension."},
            {"rules_per_folder", json::array({{{"folder_path", "Clients"}, {"description", "Every client"}, {"rules", json::array()}},
                                              {{"folder_path", "Clients/{client}"},
                                               {"rules", json::array({{{"rule_type", "keyword"}, {"keyword", "  "}}})}},
                                              {{"folder_path", "Clients/{client}/Invoices"},
                                               {"rules", json::array({{{"rule_type", "extension"}, {"extensions", {"pdf", "docx"}}}})}}})},
            {"questions", json::array({{{"id", "kw"}, {"question", "Which word marks a client's files?"}}})}};
}

// A draft of `folders` under `root` (relative paths), each with a rule.
inline json studioDraft(const QString &root, const QStringList &folders = {"Clients", "Clients/{client}", "Clients/{client}/Invoices", "Archive"})
{
    json list = json::array();
    for (const QString &path : folders)
        list.push_back({{"path", path.toStdString()},
                        {"description", ("Files of " + path).toStdString()},
                        {"rules", json::array({{{"rule_type", "extension"}, {"extensions", {"pdf"}}}})}});
    return {{"name", "Studio"},
            {"root_path", root.toStdString()},
            {"template_kind", "hybrid"},
            {"instantiation_summary", "Say make me a new client."},
            {"project_notes", "A small studio."},
            {"folders", list}};
}

struct BuilderFixture {
    ServiceTestBed bed;
    QString h = bed.home.home();
    std::shared_ptr<ModelContainer> container;
    SurfaceHolder holder;
    std::unique_ptr<builderui::ProjectBuilderController> controller;

    BuilderFixture()
    {
        mkdirs(H("Work"));
        approve({"~/Work"});
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(bed.home.path() + "/test.store");
        builderui::ProjectBuilderController::Services services;
        services.container = container;
        services.approvedRoots = [h = h] { return QStringList{h + QStringLiteral("/Work")}; };
        services.home = [h = h] { return h; };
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

inline builderui::ProjectBuilderSaveContext saveContextOf(const BuilderFixture &f)
{
    return {f.h, {f.H("Work")}};
}

inline JSONValue jsonValue(const json &value)
{
    return JSONValue::from(value);
}

} // namespace quimo::test
