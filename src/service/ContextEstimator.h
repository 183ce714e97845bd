#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <iterator>

namespace quimo {

// Estimates, in tokens, the standing context that describes the user to the
// hosted service (persona lines, projects, rules, memories, the folder tree),
// and the number of subfolders under each approved folder and inbox. Lives on
// the main thread; every figure notifies only when it changes.
class ContextEstimator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int estimatedTokens READ estimatedTokens NOTIFY estimatedTokensChanged)
    Q_PROPERTY(int folderTreeTokens READ folderTreeTokens NOTIFY folderTreeTokensChanged)
    Q_PROPERTY(int projectTokens READ projectTokens NOTIFY projectTokensChanged)
    Q_PROPERTY(int ruleTokens READ ruleTokens NOTIFY ruleTokensChanged)
    Q_PROPERTY(int memoryTokens READ memoryTokens NOTIFY memoryTokensChanged)
    Q_PROPERTY(int personaTokens READ personaTokens NOTIFY personaTokensChanged)
    Q_PROPERTY(int totalSubfolders READ totalSubfolders NOTIFY totalSubfoldersChanged)
    Q_PROPERTY(int projectCount READ projectCount NOTIFY projectCountChanged)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY ruleCountChanged)
    Q_PROPERTY(int memoryCount READ memoryCount NOTIFY memoryCountChanged)
    Q_PROPERTY(QVariantMap subfolderCounts READ subfolderCountsMap NOTIFY subfolderCountsChanged)

public:
    // What the estimate reads of a project.
    struct Project {
        QString name;
        QString rootPath; // as stored, possibly beginning with "~"
        QString projectNotes;
        int ruleCount = 0;

        // From a project snapshot of the store (anything with name, rootPath,
        // projectNotes and a rules list), without tying this library to it.
        template <typename Snapshot> static Project from(const Snapshot &snapshot)
        {
            return {snapshot.name, snapshot.rootPath, snapshot.projectNotes, int(std::size(snapshot.rules))};
        }
        template <typename List> static QList<Project> fromAll(const List &snapshots)
        {
            QList<Project> projects;
            for (const auto &snapshot : snapshots)
                projects.append(from(snapshot));
            return projects;
        }
    };

    // The folder lines of the approved folders (home written as "~"). Runs on
    // a worker thread; the application passes the folder-tree scanner here.
    using FolderScan = std::function<QStringList()>;

    explicit ContextEstimator(QObject *parent = nullptr);

    // Sets the scan used by later recalculations. Without one the tree is empty.
    void setFolderScan(FolderScan scan);

    // Scans off the main thread, then replaces every figure. When calls
    // overlap, only the newest one publishes.
    QCoro::Task<void> recalculate(QStringList approvedFolders,
                                  QStringList inboxPaths,
                                  QString userName,
                                  QString aboutText,
                                  QList<Project> projects,
                                  int memoryCount);

    int estimatedTokens() const { return m_estimatedTokens; }
    int folderTreeTokens() const { return m_folderTreeTokens; }
    int projectTokens() const { return m_projectTokens; }
    int ruleTokens() const { return m_ruleTokens; }
    int memoryTokens() const { return m_memoryTokens; }
    int personaTokens() const { return m_personaTokens; }
    int totalSubfolders() const { return m_totalSubfolders; }
    int projectCount() const { return m_projectCount; }
    int ruleCount() const { return m_ruleCount; }
    int memoryCount() const { return m_memoryCount; }
    const QMap<QString, int> &subfolderCounts() const { return m_subfolderCounts; }
    QVariantMap subfolderCountsMap() const;
    const QStringList &cachedPaths() const { return m_cachedPaths; }

    // The published count for one folder path as the caller gave it (0 when unknown).
    Q_INVOKABLE int subfolderCount(const QString &path) const { return m_subfolderCounts.value(path, 0); }

    // Whether folder line `line` is the folder `path` or lies below it.
    static bool lineMatches(const QString &line, const QString &path, const QString &home);
    // User-perceived characters.
    static int characterCount(const QString &text);

signals:
    void estimatedTokensChanged();
    void folderTreeTokensChanged();
    void projectTokensChanged();
    void ruleTokensChanged();
    void memoryTokensChanged();
    void personaTokensChanged();
    void totalSubfoldersChanged();
    void projectCountChanged();
    void ruleCountChanged();
    void memoryCountChanged();
    void subfolderCountsChanged();
    void cachedPathsChanged();

private:
    FolderScan m_scan;
    quint64 m_generation = 0;

    int m_estimatedTokens = 0;
    int m_folderTreeTokens = 0;
    int m_projectTokens = 0;
    int m_ruleTokens = 0;
    int m_memoryTokens = 0;
    int m_personaTokens = 0;
    int m_totalSubfolders = 0;
    int m_projectCount = 0;
    int m_ruleCount = 0;
    int m_memoryCount = 0;
    QMap<QString, int> m_subfolderCounts;
    QStringList m_cachedPaths;
};

} // namespace quimo
