#pragma once

#include "chat/ChatFlowCompiler.h"
#include "chat/ChatInputs.h"
#include "store/ProjectSnapshot.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace quimo::chatui {

// The choices of the guided flows' panels above the composer: plain view
// state, reset whenever a flow is entered, kept while the flow is left,
// never saved. The pickers hand their chosen paths here; each path is
// checked once, at pick time, against the approved folders. Options are
// exchanged with the view by their labels.
class ChatFlowPanels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat screen")

    // Find a file, find information.
    Q_PROPERTY(QStringList findFileTypes READ findFileTypes CONSTANT)
    Q_PROPERTY(QStringList findFileTimes READ findFileTimes CONSTANT)
    Q_PROPERTY(QStringList findInfoSources READ findInfoSources CONSTANT)
    Q_PROPERTY(QStringList findInfoShapes READ findInfoShapes CONSTANT)
    Q_PROPERTY(QString findFileType READ findFileType WRITE setFindFileType NOTIFY changed)
    Q_PROPERTY(QString findFileWhen READ findFileWhen WRITE setFindFileWhen NOTIFY changed)
    Q_PROPERTY(QString findInfoSource READ findInfoSource WRITE setFindInfoSource NOTIFY changed)
    Q_PROPERTY(QString findInfoShape READ findInfoShape WRITE setFindInfoShape NOTIFY changed)
    Q_PROPERTY(bool contentAccessEnabled READ contentAccessEnabled NOTIFY changed)

    // Clean up a folder.
    Q_PROPERTY(QStringList cleanDestinations READ cleanDestinations CONSTANT)
    Q_PROPERTY(QStringList cleanFolderPaths READ cleanFolderPaths NOTIFY changed)
    // Known file counts by folder path.
    Q_PROPERTY(QVariantMap cleanFolderCounts READ cleanFolderCounts NOTIFY changed)
    Q_PROPERTY(QString cleanFolderDestination READ cleanFolderDestination WRITE setCleanFolderDestination NOTIFY changed)
    Q_PROPERTY(bool cleanFolderDestWarning READ cleanFolderDestWarning NOTIFY changed)
    Q_PROPERTY(QString cleanFolderWarning READ cleanFolderWarning NOTIFY changed)
    Q_PROPERTY(bool showsBatchNote READ showsBatchNote NOTIFY changed)

    // Move things.
    Q_PROPERTY(QVariantList moveItems READ moveItemsList NOTIFY changed)
    Q_PROPERTY(int moveMoreCount READ moveMoreCount NOTIFY changed)
    Q_PROPERTY(bool movesFolder READ movesFolder NOTIFY changed)
    Q_PROPERTY(QString moveDestination READ moveDestinationText NOTIFY changed)
    Q_PROPERTY(QString moveSourceText READ moveSourceText WRITE setMoveSourceText NOTIFY changed)
    Q_PROPERTY(QString moveDestText READ moveDestText WRITE setMoveDestText NOTIFY changed)
    Q_PROPERTY(QString movePickWarning READ movePickWarning NOTIFY changed)
    Q_PROPERTY(QString moveDestPickWarning READ moveDestPickWarning NOTIFY changed)
    Q_PROPERTY(bool showsMoveDestWarning READ showsMoveDestWarning NOTIFY changed)

    // Rename files.
    Q_PROPERTY(QVariantList renameFiles READ renameFilesList NOTIFY changed)
    Q_PROPERTY(int renameMoreCount READ renameMoreCount NOTIFY changed)
    Q_PROPERTY(QString renamePickWarning READ renamePickWarning NOTIFY changed)

    // Set up a project.
    Q_PROPERTY(QStringList projectDepths READ projectDepths CONSTANT)
    Q_PROPERTY(QStringList projectRepetitions READ projectRepetitions CONSTANT)
    Q_PROPERTY(QString projectDepth READ projectDepth WRITE setProjectDepth NOTIFY changed)
    Q_PROPERTY(QString projectRepetition READ projectRepetition WRITE setProjectRepetition NOTIFY changed)
    Q_PROPERTY(QVariantList existingProjects READ existingProjects NOTIFY changed)

public:
    explicit ChatFlowPanels(QObject *parent = nullptr);

    // Whether a path may be picked; absent: inside an approved folder and
    // allowed by the access settings, the folders read once per pick.
    using AdmitterFactory = std::function<std::function<bool(const QString &)>()>;
    void setAdmitterFactory(AdmitterFactory factory) { m_admitters = std::move(factory); }
    // The flow's panel fields back to their starting values.
    void reset();

    QStringList findFileTypes() const;
    QStringList findFileTimes() const;
    QStringList findInfoSources() const;
    QStringList findInfoShapes() const;
    QString findFileType() const { return chat::label(m_findFileType); }
    QString findFileWhen() const { return chat::label(m_findFileWhen); }
    QString findInfoSource() const { return chat::label(m_findInfoSource); }
    QString findInfoShape() const { return chat::label(m_findInfoShape); }
    void setFindFileType(const QString &label);
    void setFindFileWhen(const QString &label);
    void setFindInfoSource(const QString &label);
    void setFindInfoShape(const QString &label);
    // Read when asked: the panel shows the switch as it is when drawn.
    bool contentAccessEnabled() const;

    // Clean up.
    QStringList cleanDestinations() const;
    QStringList cleanFolderPaths() const { return m_cleanFolderPaths; }
    QVariantMap cleanFolderCounts() const;
    std::optional<qint64> cleanFolderCount(const QString &path) const;
    QString cleanFolderDestination() const;
    // By label; anything else is ignored. Choosing one clears the warning.
    void setCleanFolderDestination(const QString &label);
    bool cleanFolderDestWarning() const { return m_cleanFolderDestWarning; }
    QString cleanFolderWarning() const { return m_cleanFolderWarning.value_or(QString()); }
    bool showsBatchNote() const;
    // The hand-off's folders, replacing the list (no pick warning).
    void setCleanFolders(const QStringList &paths);
    // A folder's count arrived; kept only while the folder is listed.
    void setCleanFolderCount(const QString &path, qint64 files);
    Q_INVOKABLE void pickCleanFolders(const QList<QUrl> &folders);
    Q_INVOKABLE void removeCleanFolder(const QString &path);

    // Move things.
    const QList<chat::MoveThingsItem> &moveItems() const { return m_moveItems; }
    QVariantList moveItemsList() const;
    int moveMoreCount() const { return std::max<int>(0, int(m_moveItems.size()) - 4); }
    bool movesFolder() const;
    std::optional<QString> moveDestination() const { return m_moveDestination; }
    QString moveDestinationText() const { return m_moveDestination.value_or(QString()); }
    QString moveSourceText() const { return m_moveSourceText; }
    void setMoveSourceText(const QString &text);
    QString moveDestText() const { return m_moveDestText; }
    void setMoveDestText(const QString &text);
    QString movePickWarning() const { return m_movePickWarning.value_or(QString()); }
    QString moveDestPickWarning() const { return m_moveDestPickWarning.value_or(QString()); }
    bool moveDestWarning() const { return m_moveDestWarning; }
    bool showsMoveDestWarning() const;
    Q_INVOKABLE void pickMoveItems(const QList<QUrl> &items);
    Q_INVOKABLE void removeMoveItem(const QString &path);
    Q_INVOKABLE void pickMoveDestination(const QUrl &folder);
    Q_INVOKABLE void clearMoveDestination();

    // Rename files.
    QStringList renamePaths() const { return m_renamePaths; }
    QVariantList renameFilesList() const;
    int renameMoreCount() const { return std::max<int>(0, int(m_renamePaths.size()) - 4); }
    QString renamePickWarning() const { return m_renamePickWarning.value_or(QString()); }
    Q_INVOKABLE void pickRenameFiles(const QList<QUrl> &files);
    Q_INVOKABLE void removeRenameFile(const QString &path);

    // Set up a project.
    QStringList projectDepths() const;
    QStringList projectRepetitions() const;
    QString projectDepth() const { return chat::label(m_projectDepth); }
    QString projectRepetition() const { return chat::label(m_projectRepetition); }
    void setProjectDepth(const QString &label);
    void setProjectRepetition(const QString &label);
    const std::optional<chat::ProjectFlowTarget> &projectTarget() const { return m_projectTarget; }
    void setProjectTarget(std::optional<chat::ProjectFlowTarget> target);
    QString projectTargetWarning() const { return m_projectTargetWarning.value_or(QString()); }
    // The projects the existing-project picker lists, by name.
    void setProjects(std::vector<ProjectSnapshot> projects);
    QVariantList existingProjects() const;
    Q_INVOKABLE void chooseExistingProject(const QString &id);
    Q_INVOKABLE void clearProjectTarget();

    // Whether the flow may be sent with this composer state.
    bool canSend(chat::ChatFlow flow, const QString &text, bool filesAttached) const;

    // One flow's send: the message, its identifier and what the transcript
    // shows. A project on an existing target reads its rules from the
    // projects the turn is sent with (`composeWithProjects`).
    struct Compiled {
        QString message;
        QString flowId;
        chat::FlowDisplay display;
        std::optional<agent::ProjectFlowDraft> projectDraft;
        std::function<QString(const std::vector<ProjectSnapshot> &)> composeWithProjects;
    };
    // Nothing when the flow cannot go yet; a missing destination or target
    // raises the panel's warning.
    std::optional<Compiled> compile(chat::ChatFlow flow, const QString &text);

signals:
    void changed();
    // Folders a pick added: their files are to be counted.
    void cleanFoldersAdded(const QStringList &paths);

private:
    std::function<bool(const QString &)> admitter() const;
    // The picked paths split into those to add (new, allowed) and the
    // number refused; repeats pass silently.
    struct Picked {
        QStringList added;
        int skipped = 0;
    };
    Picked pick(const QList<QUrl> &urls, const std::function<bool(const QString &)> &known) const;

    AdmitterFactory m_admitters;
    chat::FindFileType m_findFileType = chat::FindFileType::anything;
    chat::FindFileWhen m_findFileWhen = chat::FindFileWhen::noIdea;
    chat::FindInfoSource m_findInfoSource = chat::FindInfoSource::anything;
    chat::FindInfoShape m_findInfoShape = chat::FindInfoShape::whatever;
    QStringList m_cleanFolderPaths;
    QMap<QString, qint64> m_cleanFolderCounts;
    std::optional<chat::CleanFolderDestination> m_cleanFolderDestination;
    bool m_cleanFolderDestWarning = false;
    std::optional<QString> m_cleanFolderWarning;
    QList<chat::MoveThingsItem> m_moveItems;
    std::optional<QString> m_moveDestination;
    bool m_moveDestWarning = false;
    std::optional<QString> m_movePickWarning;
    std::optional<QString> m_moveDestPickWarning;
    QString m_moveSourceText;
    QString m_moveDestText;
    std::optional<chat::ProjectFlowTarget> m_projectTarget;
    chat::ProjectDepth m_projectDepth = chat::ProjectDepth::autoDepth;
    chat::ProjectRepetition m_projectRepetition = chat::ProjectRepetition::autoRepetition;
    std::optional<QString> m_projectTargetWarning;
    std::vector<ProjectSnapshot> m_projects;
    QStringList m_renamePaths;
    std::optional<QString> m_renamePickWarning;
};

// "2 folders aren't inside your approved folders — skipped.": the count,
// the noun, and the verb agreeing with the count; nothing for no skips.
std::optional<QString> skippedWarning(int skipped, const QString &noun);

} // namespace quimo::chatui
