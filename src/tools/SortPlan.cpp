#include "SortPlan.h"

#include "ToolJson.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "model/GraphemeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <cerrno>
#include <sys/stat.h>

namespace quimo::SortPlan {

namespace {

constexpr qsizetype kTextLimit = 500;

std::unexpected<Invalid> refused()
{
    return std::unexpected(Invalid{});
}

bool validText(const json &value, qsizetype maxCharacters)
{
    if (!value.is_string())
        return false;
    const QString text = QString::fromStdString(value.get<std::string>());
    const qsizetype n = GraphemeText::length(text);
    return n >= 1 && n <= maxCharacters;
}

QString extensionOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

// A new name keeps the file findable: a stem before its extension, and no
// leading dot unless the file was hidden already.
bool keepsTheFileVisible(const QString &name, const QString &original)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    if (GraphemeText::trimmed(stem).isEmpty())
        return false;
    return !name.startsWith(QLatin1Char('.')) || QFileInfo(original).fileName().startsWith(QLatin1Char('.'));
}

QString lastPathComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

std::optional<QString> renameRefusal(const QString &name, const QString &original, bool isFile)
{
    if (const auto why = FileName::refusal(name))
        return QStringLiteral("Move refused: the new name can't be a file name. ") + *why;
    if (isFile && extensionOf(name) != extensionOf(original))
        return QStringLiteral("Move refused: a new name keeps the file's extension.");
    if (!keepsTheFileVisible(name, original))
        return QStringLiteral("Move refused: a new name keeps the file visible, with a name before its extension.");
    return std::nullopt;
}

std::expected<Identity, Invalid> Identity::capture(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::unexpected(Invalid{errno});
    if (!S_ISREG(st.st_mode))
        return refused();
    Identity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = st.st_size;
    id.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                 Qt::UTC);
    return id;
}

QString Move::expectedPath() const
{
    return folder + QLatin1Char('/') + name.value_or(QFileInfo(member.path).fileName());
}

std::expected<QList<Member>, Invalid> members(const QStringList &paths)
{
    if (paths.isEmpty() || paths.size() > 12)
        return refused();
    QList<Member> out;
    QSet<QString> seen;
    for (const QString &p : paths) {
        const QString normalised = QDir::cleanPath(AppPaths::expandTilde(p));
        if (seen.contains(normalised))
            return refused();
        seen.insert(normalised);
        auto identity = Identity::capture(normalised);
        if (!identity)
            return std::unexpected(identity.error());
        out << Member{QStringLiteral("f%1").arg(out.size() + 1), normalised, *identity};
    }
    return out;
}

std::expected<QString, Invalid> creationName(const QString &name)
{
    if (GraphemeText::trimmed(name).isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name.toUtf8().size() >= 256)
        return refused();
    return name;
}

std::expected<Validated, Invalid> validate(const json &plan, const QList<Member> &members,
                                           const QHash<QString, QString> &directoryReferences,
                                           bool allowFolderCreation)
{
    if (members.isEmpty() || members.size() > 12 || !plan.is_object())
        return refused();
    const auto items = plan.find("items");
    const auto deferred = plan.find("deferred");
    const auto voice = plan.find("voice");
    const auto listOfObjects = [&](json::const_iterator it) {
        if (it == plan.end() || !it->is_array())
            return false;
        for (const json &o : *it)
            if (!o.is_object())
                return false;
        return true;
    };
    if (!listOfObjects(items) || !listOfObjects(deferred))
        return refused();
    if (qsizetype(items->size() + deferred->size()) != members.size())
        return refused();
    if (voice == plan.end() || !validText(*voice, kTextLimit))
        return refused();
    QHash<QString, Member> byId;
    for (const Member &m : members)
        byId.insert(m.id, m);
    QSet<QString> used;
    const auto take = [&](const json &o) -> std::optional<Member> {
        const auto id = ToolJson::string(o, "source_id");
        if (!id || !byId.contains(*id) || used.contains(*id))
            return std::nullopt;
        used.insert(*id);
        return byId.value(*id);
    };
    Validated out;
    out.voice = QString::fromStdString(voice->get<std::string>());
    for (const json &item : *items) {
        const auto member = take(item);
        if (!member)
            return refused();
        auto destination = ToolJson::string(item, "destination_folder");
        if (!destination)
            return refused();
        if (destination->startsWith(QLatin1Char('@'))) {
            if (!directoryReferences.contains(*destination))
                return refused();
            destination = directoryReferences.value(*destination);
        }
        if (!(destination->startsWith(QLatin1Char('/')) || destination->startsWith(QLatin1String("~/")))
            || destination->size() > 4096)
            return refused();
        Move move;
        move.member = *member;
        if (item.contains("new_name")) {
            const json &n = item.at("new_name");
            if (!n.is_string())
                return refused();
            const QString name = QString::fromStdString(n.get<std::string>());
            if (renameRefusal(name, lastPathComponent(member->path), true))
                return refused();
            move.name = name;
        }
        const QString folder = AppPaths::expandTilde(*destination);
        move.folder = folder;
        if (item.contains("create_subfolder")) {
            const json &c = item.at("create_subfolder");
            if (!allowFolderCreation || !c.is_string())
                return refused();
            const auto name = creationName(QString::fromStdString(c.get<std::string>()));
            if (!name)
                return refused();
            move.folder = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + *name;
            move.creationParent = folder;
        }
        out.moves << move;
    }
    for (const json &entry : *deferred) {
        const auto member = take(entry);
        if (!member)
            return refused();
        const auto reason = entry.find("reason");
        if (reason == entry.end() || !validText(*reason, kTextLimit))
            return refused();
        out.deferred << Deferred{*member, QString::fromStdString(reason->get<std::string>())};
    }
    if (used.size() != members.size())
        return refused();
    return out;
}

QString folderSuccess(const QString &path, std::optional<bool> createdNow)
{
    json object = {
        {"status", "success"},
        {"path", path.toStdString()},
        {"next_step",
         "Proceed with the planned move or terminal plan. Do not list this folder or its parent solely to verify "
         "creation. Read or list only for genuinely missing decision evidence. No deletion is authorized."},
    };
    if (createdNow)
        object["created_now"] = *createdNow;
    if (createdNow == true)
        object["empty_at_creation"] = true;
    else
        object["contents_verified"] = false;
    return ToolJson::write(object);
}

} // namespace quimo::SortPlan
