/*
 * Finds the rules of one project whose target folder is gone from disk, groups them by folder for
 * the view, and carries out the repairs. A change of services or project restarts a live query in
 * watch(); its refetches, and every change of the tree or root, lead to check(), which asks the
 * disk on a worker and passes the lost rules to setOrphans(). Repairs go through runWrite(), which
 * checks again afterwards. Work that resumes after a wait must first test the shared m_alive flag,
 * and the checks and sorts also compare a generation number, so that late results are dropped.
 */
#include "OrphanedRulesModel.h"

#include "model/Project.h"
#include "core/Async.h"
#include "files/BookmarkManager.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "model/FetchDescriptor.h"
#include "model/FileRule.h"
#include "model/LiveQuery.h"
#include "model/ModelContainer.h"
#include "store/DataStore.h"

#include <QDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace quimo::rulesui {

namespace {

// Owns one file descriptor and closes it at the end of its scope. A negative value stands for a
// failed open and is not closed. Copying is barred because two owners would close the same number
// twice, the second time perhaps hitting a file opened since.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Texts compare as the user sees them: canonically composed, then by their
// code points (capitals before small letters, no locale rules).
QString composed(const QString &text)
{
    // For example, "e" followed by U+0301 becomes the single U+00E9, so both spellings of the same
    // name give one key.
    return text.normalized(QString::NormalizationForm_C);
}

// A rule on a template's folder (a level written as a token, "{client}")
// has no folder of its own until an instance is made from the template,
// which copies it: it is waiting, not lost.
bool onTemplateFolder(const QString &target)
{
    // In "Clients/{client}/Invoices" the second level matches and the answer is true. "{}" is too
    // short to be a token, and "a{b}" does not start with a brace.
    for (const QStringView level : QStringView(target).split(u'/', Qt::SkipEmptyParts))
        if (level.size() >= 3 && level.startsWith(u'{') && level.endsWith(u'}'))
            return true;
    return false;
}

} // namespace

OrphanedRulesModel::OrphanedRulesModel(QObject *parent)
    : QObject(parent)
{
}

// Suspended coroutines hold their own share of this flag and read it before they touch a member,
// so it must turn false while they can still wake up.
OrphanedRulesModel::~OrphanedRulesModel()
{
    *m_alive = false;
}

void OrphanedRulesModel::setServices(projectsui::ProjectsServices *services)
{
    if (services == m_services)
        return;
    m_services = services;
    emit inputsChanged();
    watch();
}

void OrphanedRulesModel::setProject(const QVariantMap &project)
{
    if (project == m_project)
        return;
    // Compared before m_project is replaced. Another id needs a new query, since the predicate in
    // watch() is built from it; the same id keeps its query and only has the folders looked up
    // again.
    const bool other = project.value(QStringLiteral("id")) != m_project.value(QStringLiteral("id"));
    m_project = project;
    emit inputsChanged();
    if (other)
        watch();
    else
        refresh(); // moved to another root: its folders are others
}

// These paths only feed the picker. Whether a rule's folder exists is asked of the disk in
// existingFolders().
void OrphanedRulesModel::setValidPaths(const QStringList &paths)
{
    if (paths == m_validPaths)
        return;
    m_validPaths = paths;
    emit inputsChanged();
    sortPickerPaths();
    // The tree changed: a folder may have come or gone.
    refresh();
}

QCoro::Task<void> OrphanedRulesModel::sortPickerPaths()
{
    // A later call raises the number, so a slow sort of an older list cannot overwrite the newer
    // one. Until a sort lands, the picker keeps its previous paths.
    const int generation = ++m_pickerGeneration;
    const auto alive = m_alive;
    // The worker gets its own copy of the list and touches no member of this object.
    auto sorting = runOnWorker([paths = m_validPaths] { return sortedForPicker(paths); });
    QStringList sorted = co_await sorting;
    if (!*alive || generation != m_pickerGeneration)
        co_return;
    m_pickerPaths = std::move(sorted);
    emit pickerPathsChanged();
}

QStringList OrphanedRulesModel::sortedForPicker(const QStringList &paths)
{
    // Each key is composed once and paired with its index, so the result carries the paths in
    // their original spelling, not the composed one. "b", "A", "a" comes out as "A", "a", "b";
    // paths with equal keys keep their given order.
    std::vector<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        keyed.emplace_back(composed(paths.at(i)), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    out.reserve(paths.size());
    for (const auto &[key, index] : keyed)
        out << paths.at(index);
    return out;
}

QUuid OrphanedRulesModel::projectId() const
{
    // A missing or malformed id gives a null QUuid, which watch() takes as no project.
    return QUuid::fromString(m_project.value(QStringLiteral("id")).toString());
}

void OrphanedRulesModel::watch()
{
    // The old query, rules and banner go before the early return, so nothing of the previous
    // project stays on view when there is no new one to watch.
    m_rules.reset();
    m_lastRules.clear();
    setOrphans({});
    if (!m_services || !m_services->container() || projectId().isNull())
        return;
    FetchDescriptor descriptor;
    descriptor.entityName = FileRule::entityName();
    descriptor.predicate = Predicate::equal(QStringLiteral("project.id"), Value(projectId()));
    m_rules = std::make_unique<LiveQuery>(m_services->container()->mainContext(), descriptor);
    connect(m_rules.get(), &LiveQuery::refetched, this, [this] { check(false); });
    // Forced, because a project without rules equals the list just cleared and would otherwise be
    // skipped.
    refresh();
}

void OrphanedRulesModel::refresh()
{
    // Forced because folders can come and go while the rules stay the same.
    check(true);
}

QCoro::Task<void> OrphanedRulesModel::check(bool force)
{
    if (!m_rules)
        co_return;
    // The rules are copied into snapshots before the wait, so nothing after it depends on the
    // query's records, which may have changed or gone by then.
    std::vector<Orphan> rules;
    QStringList folders;
    for (const PersistentRecord &record : m_rules->records()) {
        const FileRule rule(record.data());
        if (rule.isDeleted())
            continue;
        rules.push_back({rule.id(), RuleSnapshot(rule)});
        // A rule without a target folder has none to lose, so it is not looked up.
        if (!rule.targetFolder().isEmpty())
            folders << rule.targetFolder();
    }
    if (!force && sameRules(rules, m_lastRules))
        co_return;
    // Stored before the wait, so a refetch that brings the same rules while the worker is busy
    // does not start a second lookup.
    m_lastRules = rules;
    const int generation = ++m_generation;
    const QString root = m_project.value(QStringLiteral("rootPath")).toString();
    const auto alive = m_alive;
    auto asking = runOnWorker([root, folders] { return existingFolders(root, folders); });
    const QSet<QString> existing = co_await asking;
    // Either this object is gone, or a newer check has begun and will bring its own answer.
    if (!*alive || generation != m_generation)
        co_return;
    std::vector<Orphan> orphans;
    // With rules on "Docs", "Old" and "{client}/In" and only "Docs" on disk, "Old" alone is kept.
    for (Orphan &orphan : rules)
        if (!orphan.rule.targetFolder.isEmpty() && !existing.contains(orphan.rule.targetFolder)
            && !onTemplateFolder(orphan.rule.targetFolder))
            orphans.push_back(std::move(orphan));
    setOrphans(std::move(orphans));
}

bool OrphanedRulesModel::sameRules(const std::vector<Orphan> &a, const std::vector<Orphan> &b)
{
    // Lengths may differ, hence both end iterators. Order counts too: the same rules in another
    // order are a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Orphan &x, const Orphan &y) { return x.id == y.id && x.rule == y.rule; });
}

void OrphanedRulesModel::setOrphans(std::vector<Orphan> orphans)
{
    // Every change of the tree checks the rules again, and mostly finds the
    // same ones: the banner is then left as it is, not made again.
    if (sameRules(orphans, m_orphans))
        return;
    m_orphans = std::move(orphans);
    // One group per missing folder, its rules in the project's order; made
    // once here, not on every read of the view.
    std::map<QString, std::pair<QString, QVariantList>> byFolder;
    for (const Orphan &orphan : m_orphans) {
        // Keyed by the composed name, so two spellings of one folder share a group, and the map
        // puts the groups in the picker's order. The group shows the spelling of its first rule.
        auto &group = byFolder[composed(orphan.rule.targetFolder)];
        if (group.first.isEmpty())
            group.first = orphan.rule.targetFolder;
        group.second << QVariantMap{{QStringLiteral("id"), orphan.id.toString(QUuid::WithoutBraces)},
                                    {QStringLiteral("label"), ruleTypeLabel(orphan.rule.type)},
                                    {QStringLiteral("summary"), ruleSummary(orphan.rule)}};
    }
    m_groups.clear();
    for (const auto &[key, group] : byFolder)
        m_groups << QVariantMap{{QStringLiteral("missingFolder"), group.first}, {QStringLiteral("rules"), group.second}};
    emit changed();
}

// Opens the path one level at a time, each relative to the level above. O_NOFOLLOW makes a
// symbolic link at any level count as missing, so the walk cannot leave the root through one.
// O_PATH needs no read permission on the folders themselves.
bool OrphanedRulesModel::folderExists(int rootFd, const QString &relativePath)
{
    // A null character would cut the name short in the system call, and another folder would be
    // tested.
    if (rootFd < 0 || relativePath.isEmpty() || relativePath.contains(QChar(0)))
        return false;
    const QStringList components = relativePath.split(QLatin1Char('/'));
    int at = rootFd;
    std::optional<Descriptor> held;
    for (const QString &component : components) {
        // Empty parts are kept by the split, so "/a", "a//b" and "a/" are all refused here, as is
        // any step to the parent.
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        const int next = ::openat(at, QFile::encodeName(component).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return false;
        // Closes the level above, which is no longer needed now that the next one is open. The
        // root's descriptor is never held here and stays the caller's.
        held.emplace(next);
        at = next;
    }
    return true;
}

QSet<QString> OrphanedRulesModel::existingFolders(const QString &root, const QStringList &relativePaths)
{
    QSet<QString> out;
    const QString expanded = Project::rootOnDisk(root);
    // A relative root would be resolved against the process's working directory.
    if (!expanded.startsWith(QLatin1Char('/')))
        return out;
    // Opened without O_NOFOLLOW, so the root itself may be a symbolic link, unlike the levels
    // below it.
    const Descriptor rootFd(::open(QFile::encodeName(expanded).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // check() reads the empty set as every folder missing.
    if (rootFd.get() < 0)
        return out;
    for (const QString &path : relativePaths)
        if (!out.contains(path) && folderExists(rootFd.get(), path))
            out.insert(path);
    return out;
}

QString OrphanedRulesModel::ruleTypeLabel(RuleType type)
{
    // There is no default case, so a compiler with switch warnings on can point out a type added
    // later without a label.
    switch (type) {
    case RuleType::extension: return QStringLiteral("ext");
    case RuleType::keyword: return QStringLiteral("keyword");
    case RuleType::pattern: return QStringLiteral("pattern");
    case RuleType::source: return QStringLiteral("source");
    case RuleType::namingScheme: return QStringLiteral("naming");
    case RuleType::dateRange: return QStringLiteral("date");
    case RuleType::sizeThreshold: return QStringLiteral("size");
    case RuleType::chronological: return QStringLiteral("chrono");
    case RuleType::folderNote: return QStringLiteral("note");
    }
    return {};
}

QString OrphanedRulesModel::ruleSummary(const RuleSnapshot &rule)
{
    const QString comma = QStringLiteral(", ");
    switch (rule.type) {
    case RuleType::extension: return rule.extensions ? rule.extensions->join(comma) : QString();
    case RuleType::keyword: return rule.keyword.value_or(QString());
    case RuleType::pattern: return rule.pattern.value_or(QString());
    case RuleType::source: return rule.sourceDomains ? rule.sourceDomains->join(comma) : QString();
    case RuleType::namingScheme:
        // A description wins even when it is empty; without one the first example stands in, and
        // without examples the summary is empty.
        if (rule.namingDescription)
            return *rule.namingDescription;
        return rule.namingExamples && !rule.namingExamples->isEmpty() ? rule.namingExamples->front() : QString();
    case RuleType::dateRange: return QStringLiteral("date range");
    case RuleType::sizeThreshold: return QStringLiteral("size threshold");
    case RuleType::chronological: return QStringLiteral("chronological mode");
    case RuleType::folderNote: return rule.notes.value_or(QStringLiteral("folder note"));
    }
    return {};
}

QString OrphanedRulesModel::countSentence(int n)
{
    // 1 gives "1 rule lost its folder", 3 gives "3 rules lost their folder".
    return QStringLiteral("%1 rule%2 lost %3 folder")
        .arg(QString::number(n), n == 1 ? QString() : QStringLiteral("s"), n == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

// --- Repairs ----------------------------------------------------------------------

QCoro::Task<void> OrphanedRulesModel::runWrite(Write write)
{
    if (!m_services || !m_services->container())
        co_return;
    const auto alive = m_alive;
    // The store and the write function both live in this coroutine's frame, so they outlast the
    // wait and the task may refer to them.
    DataStore store(m_services->container());
    auto writing = write(store);
    const auto outcome = co_await writing;
    if (!*alive)
        co_return;
    // Success clears an earlier error. A nesting refusal shows the store's own sentence, because
    // it tells the user what clashes.
    m_error = outcome ? QString()
                      : outcome.error().code == DataStoreError::Code::nestedProject
                          ? outcome.error().message
                          : QStringLiteral("Couldn't change this rule. Try again.");
    emit changed();
    refresh();
}

void OrphanedRulesModel::reassignRule(const QString &ruleId, const QString &relativePath)
{
    const QUuid id = QUuid::fromString(ruleId);
    runWrite([id, relativePath](DataStore &store) { return store.reassignRule(id, relativePath); });
}

void OrphanedRulesModel::deleteRule(const QString &ruleId)
{
    const QUuid id = QUuid::fromString(ruleId);
    runWrite([id](DataStore &store) { return store.deleteRule(id); });
}

void OrphanedRulesModel::reassignProjectFolder(const QString &folder)
{
    // A folder that yields no canonical path is dropped without a message.
    const auto given = CanonicalPath::fromScreen(folder);
    if (!given)
        return;
    const QString path = *given;
    // The bookmark is saved only for a permitted folder, and both must succeed before the store is
    // asked to change the project.
    if (!FileAccessPolicy::permits(path) || !BookmarkManager::saveBookmark(path)) {
        m_error = QStringLiteral("Quimo doesn't work in that folder. Pick another one.");
        emit changed();
        return;
    }
    // Read now, so that switching projects during the write cannot redirect it. check() goes on
    // using the old root until setProject() brings the new one.
    const QUuid id = projectId();
    runWrite([id, path](DataStore &store) { return store.reassignProjectFolder(id, path); });
}

} // namespace quimo::rulesui
