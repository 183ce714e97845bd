#pragma once

#include "support/HandWrittenPdf.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/ApprovedPath.h"
#include "files/FileContentSnapshot.h"
#include "tools/ToolExecutor.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace quimo::test {

// A home with one approved folder (~/Work, holding a Do-Not-Read folder and a
// link that leads out of it) beside folders that are not approved.
class ToolsHome
{
public:
    ToolsHome()
        : home(std::make_unique<TempHome>())
        , h(home->home())
    {
        touch(h + "/Work/Clients/acme.txt", "acme");
        touch(h + "/Work/Invoices/invoice-2024.pdf", "%PDF");
        touch(h + "/Work/plan.txt", "the plan");
        touch(h + "/Work/Private/secret.txt", "secret");
        touch(h + "/Work/.hidden.txt", "h");
        touch(h + "/Outside/report.txt", "outside");
        QFile::link(h + "/Outside", h + "/Work/escape");
        UserDefaults &d = UserDefaults::standard();
        ApprovedPath::recordGrant(h + "/Work", d);
        json folders = json::array({"~/Work"});
        d.setValue(QStringLiteral("approvedFolders"), QByteArray::fromStdString(folders.dump()));
        d.setValue(QStringLiteral("inboxPath"), QByteArray("[]"));
        d.setValue(AccessSettings::kDoNotReadPaths, QByteArray::fromStdString(json::array({"~/Work/Private"}).dump()));
    }

    static QString touch(const QString &path, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    void setContentAccess(bool on) { UserDefaults::standard().setValue(AccessSettings::kContentAccess, on); }

    ToolExecutionContext context(std::optional<ToolPipeline> pipeline, const QStringList &allowed = {}) const
    {
        return ToolExecutionContext::make(pipeline, FileContentSnapshot::current(), allowed);
    }

    std::unique_ptr<TempHome> home;
    QString h;
};

inline json args(std::initializer_list<std::pair<const char *, json>> pairs)
{
    json object = json::object();
    for (const auto &[k, v] : pairs)
        object[k] = v;
    return object;
}

inline QString argText(std::initializer_list<std::pair<const char *, json>> pairs)
{
    return QString::fromStdString(args(pairs).dump());
}

} // namespace quimo::test
