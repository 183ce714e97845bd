#pragma once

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

// A PDF written by hand: one page per text (set in a standard font, so no
// font is embedded), the given document information entries, and `padding`
// bytes in an unused stream to give the file a size.
inline QByteArray pdfBytes(const QStringList &pages, const QList<std::pair<QByteArray, QByteArray>> &info = {},
                           qsizetype padding = 0)
{
    QList<QByteArray> objects;
    QByteArray kids;
    const int firstPage = 4;
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents "
                       + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
        const QByteArray stream = "BT /F1 12 Tf 72 720 Td (" + pages[i].toLatin1() + ") Tj ET";
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    }
    QByteArray infoDict = "<<";
    for (const auto &[key, value] : info)
        infoDict += " /" + key + " (" + value + ")";
    objects << infoDict + " >>";
    const int infoNumber = int(objects.size());
    if (padding > 0)
        objects << "<< /Length " + QByteArray::number(padding) + " >>\nstream\n" + QByteArray(padding, 'x')
                       + "\nendstream";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info "
           + QByteArray::number(infoNumber) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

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
