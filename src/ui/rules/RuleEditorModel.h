#pragma once

#include "RuleForm.h"

#include "ui/projects/ProjectsScreenModel.h"
#include "ui/projects/ProjectsServices.h"
#include "ui/projects/RuleActionHost.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo::rulesui {

class RuleClipboard;

// The rule form of one project folder: loads the folder's stored rules into
// plain values, tells whether the form differs from what was loaded or saved,
// saves it, and copies, pastes and applies it to every subfolder. Stored
// rules change only through the data store, each action in one transaction;
// the form is marked clean only when the store took the write.
//
// The `screen` gives the folder tree that "Apply to subfolders" walks; an
// editor without one, or before the screen has scanned the project, refuses
// to apply rather than write the folder alone. A `guarded` editor (the one of
// the chosen folder) also keeps the screen's unsaved flag in step with the
// form and answers the screen's requests to save or drop the edits (the
// window closing); the project root's editor in the settings is not guarded.
class RuleEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY inputsChanged)
    // id, name (the project map of the screen).
    Q_PROPERTY(QVariantMap project READ project WRITE setProject NOTIFY inputsChanged)
    // name, relativePath ("" for the project root).
    Q_PROPERTY(QVariantMap folder READ folder WRITE setFolder NOTIFY inputsChanged)
    Q_PROPERTY(quimo::projectsui::ProjectsScreenModel *screen READ screen WRITE setScreen NOTIFY inputsChanged)
    Q_PROPERTY(bool guarded READ guarded WRITE setGuarded NOTIFY inputsChanged)
    Q_PROPERTY(quimo::projectsui::RuleActionHost *ruleActionHost READ ruleActionHost WRITE setRuleActionHost NOTIFY inputsChanged)
    Q_PROPERTY(QString folderDisplayName READ folderDisplayName NOTIFY inputsChanged)

    Q_PROPERTY(QStringList extensions READ extensions WRITE setExtensions NOTIFY formChanged)
    Q_PROPERTY(QStringList keywords READ keywords WRITE setKeywords NOTIFY formChanged)
    Q_PROPERTY(QStringList patternExamples READ patternExamples NOTIFY formChanged)
    Q_PROPERTY(QStringList namingExamples READ namingExamples NOTIFY formChanged)
    Q_PROPERTY(QStringList namingDescriptions READ namingDescriptions NOTIFY formChanged)
    Q_PROPERTY(QStringList sourceDomains READ sourceDomains WRITE setSourceDomains NOTIFY formChanged)
    Q_PROPERTY(bool hasDateRange READ hasDateRange WRITE setHasDateRange NOTIFY formChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY formChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY formChanged)
    Q_PROPERTY(QString startDay READ startDay NOTIFY formChanged)
    Q_PROPERTY(QString endDay READ endDay NOTIFY formChanged)
    Q_PROPERTY(bool hasSizeThreshold READ hasSizeThreshold WRITE setHasSizeThreshold NOTIFY formChanged)
    Q_PROPERTY(QString minSizeMB READ minSizeMB WRITE setMinSizeMB NOTIFY formChanged)
    Q_PROPERTY(QString maxSizeMB READ maxSizeMB WRITE setMaxSizeMB NOTIFY formChanged)
    Q_PROPERTY(QString folderNotes READ folderNotes WRITE setFolderNotes NOTIFY formChanged)
    Q_PROPERTY(bool isChronoEnabled READ isChronoEnabled WRITE setIsChronoEnabled NOTIFY formChanged)
    Q_PROPERTY(QString chronoDateFormat READ chronoDateFormat WRITE setChronoDateFormat NOTIFY formChanged)

    Q_PROPERTY(int namingSlotsVisible READ namingSlotsVisible NOTIFY formChanged)
    Q_PROPERTY(bool showMorePatterns READ showMorePatterns NOTIFY formChanged)
    Q_PROPERTY(bool showsExtraPatterns READ showsExtraPatterns NOTIFY formChanged)
    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY formChanged)
    Q_PROPERTY(bool showCopiedFlash READ showCopiedFlash NOTIFY showCopiedFlashChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY stateChanged)
    // A write is on its way to the store.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // The last write the store refused; empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    static constexpr int kSettleMs = 100;
    static constexpr int kCopiedFlashMs = 2000;
    static inline const QString kSaveFailed =
        QStringLiteral("Couldn't save these rules. Your changes are still here: try Save again.");
    static inline const QString kApplyFailed =
        QStringLiteral("Couldn't apply these rules. No folder was changed: try again.");
    static inline const QString kSubfoldersUnknown =
        QStringLiteral("Couldn't apply these rules: the subfolders aren't known yet. No folder was changed: try again.");

    explicit RuleEditorModel(QObject *parent = nullptr);
    ~RuleEditorModel() override;

    projectsui::ProjectsServices *services() const { return m_services; }
    void setServices(projectsui::ProjectsServices *services);
    QVariantMap project() const { return m_project; }
    void setProject(const QVariantMap &project);
    QVariantMap folder() const { return m_folder; }
    void setFolder(const QVariantMap &folder);
    projectsui::ProjectsScreenModel *screen() const { return m_screen; }
    void setScreen(projectsui::ProjectsScreenModel *screen);
    bool guarded() const { return m_guarded; }
    void setGuarded(bool guarded);
    projectsui::RuleActionHost *ruleActionHost() const { return m_host; }
    void setRuleActionHost(projectsui::RuleActionHost *host);
    QString folderDisplayName() const;
    QString relativePath() const;
    QUuid projectId() const;

    const RuleFormValues &form() const { return m_form; }
    QStringList extensions() const { return m_form.extensions; }
    void setExtensions(const QStringList &v) { change(&RuleFormValues::extensions, v); }
    QStringList keywords() const { return m_form.keywords; }
    void setKeywords(const QStringList &v) { change(&RuleFormValues::keywords, v); }
    QStringList patternExamples() const { return m_form.patternExamples; }
    QStringList namingExamples() const { return m_form.namingExamples; }
    QStringList namingDescriptions() const { return m_form.namingDescriptions; }
    QStringList sourceDomains() const { return m_form.sourceDomains; }
    void setSourceDomains(const QStringList &v) { change(&RuleFormValues::sourceDomains, v); }
    bool hasDateRange() const { return m_form.hasDateRange; }
    void setHasDateRange(bool v) { change(&RuleFormValues::hasDateRange, v); }
    QDateTime startDate() const { return m_form.startDate.toDateTime(); }
    void setStartDate(const QDateTime &v);
    QDateTime endDate() const { return m_form.endDate.toDateTime(); }
    void setEndDate(const QDateTime &v);
    bool hasSizeThreshold() const { return m_form.hasSizeThreshold; }
    void setHasSizeThreshold(bool v) { change(&RuleFormValues::hasSizeThreshold, v); }
    QString minSizeMB() const { return m_form.minSizeMB; }
    void setMinSizeMB(const QString &v) { change(&RuleFormValues::minSizeMB, v); }
    QString maxSizeMB() const { return m_form.maxSizeMB; }
    void setMaxSizeMB(const QString &v) { change(&RuleFormValues::maxSizeMB, v); }
    QString folderNotes() const { return m_form.folderNotes; }
    void setFolderNotes(const QString &v) { change(&RuleFormValues::folderNotes, v); }
    bool isChronoEnabled() const { return m_form.isChronoEnabled; }
    void setIsChronoEnabled(bool v) { change(&RuleFormValues::isChronoEnabled, v); }
    QString chronoDateFormat() const { return m_form.chronoDateFormat; }
    void setChronoDateFormat(const QString &v) { change(&RuleFormValues::chronoDateFormat, v); }

    int namingSlotsVisible() const { return m_namingSlots; }
    bool showMorePatterns() const { return m_showMorePatterns; }
    // The second and third pattern fields show once asked for, or while
    // either holds text.
    bool showsExtraPatterns() const;
    bool showAdvanced() const { return m_showAdvanced; }
    void setShowAdvanced(bool shown);
    bool showCopiedFlash() const { return m_copiedFlashes > 0; }
    bool isLoading() const { return m_loading; }
    bool isSaved() const { return m_saved; }
    bool busy() const { return m_busy; }
    QString errorMessage() const { return m_error; }

    Q_INVOKABLE void setPatternExample(int slot, const QString &text);
    Q_INVOKABLE void setNamingExample(int slot, const QString &text);
    Q_INVOKABLE void setNamingDescription(int slot, const QString &text);
    // The date range's days as "yyyy-MM-dd" (local); a typed day that is no
    // date is ignored, the time of day is kept.
    QString dayText(bool end) const;
    QString startDay() const { return dayText(false); }
    QString endDay() const { return dayText(true); }
    Q_INVOKABLE void setDayText(bool end, const QString &text);
    Q_INVOKABLE void addMorePatterns();
    Q_INVOKABLE void addNamingSlot();
    // A file type as a tag: lower case, trimmed, with a leading dot.
    Q_INVOKABLE static QString normalizedExtension(const QString &text);
    // The placeholder of a naming slot's example field.
    Q_INVOKABLE static QString namingSlotPlaceholder(int slot);

    // Fills the form from the folder's stored rules; edits are not weighed
    // until the load has settled.
    Q_INVOKABLE void load();
    // "Save Rules": answers once the store answered (true: written and clean).
    QCoro::Task<bool> save();
    Q_INVOKABLE void requestSave();
    // "Discard": the stored rules again, and clean.
    Q_INVOKABLE void discard();
    Q_INVOKABLE void copy();
    // Ask the screen to confirm a paste (or tell that nothing was copied).
    Q_INVOKABLE void requestPaste();
    // Ask the screen to confirm applying the form to every subfolder.
    Q_INVOKABLE void requestApply();
    // The confirmed actions.
    QCoro::Task<bool> pasteFromClipboard();
    QCoro::Task<bool> applyToSubfolders();
    Q_INVOKABLE void dismissError();

    // Every folder below `relativePath` in the tree, depth first: a folder,
    // then its descendants, then its next sibling.
    static QStringList descendantsOf(const QString &relativePath, const QList<ScannedFolder> &tree);

signals:
    void inputsChanged();
    void formChanged();
    void stateChanged();
    void showCopiedFlashChanged();
    // The form was loaded, saved, pasted or discarded.
    void settled();

private:
    template <typename T>
    void change(T RuleFormValues::*field, const T &value)
    {
        if (m_form.*field == value)
            return;
        m_form.*field = value;
        formEdited();
    }
    void setSlot(QStringList RuleFormValues::*list, int slot, const QString &text);
    void formEdited();
    void weigh();
    void markClean(const RuleFormValues &stored);
    void setUnsaved(bool unsaved);
    void connectGuard();
    projectsui::ProjectsScreenModel *guard() const { return m_guarded ? m_screen.data() : nullptr; }
    void setState(bool saved, bool busy, const QString &error);
    void loadIfReady();
    std::vector<RuleSnapshot> storedFolderRules() const;
    RuleClipboard *clipboard() const;

    QPointer<projectsui::ProjectsServices> m_services;
    QVariantMap m_project;
    QVariantMap m_folder;
    QPointer<projectsui::ProjectsScreenModel> m_screen;
    bool m_guarded = true;
    QPointer<projectsui::RuleActionHost> m_host;
    RuleFormValues m_form;
    RuleFormValues m_loaded;
    int m_namingSlots = 1;
    bool m_showMorePatterns = false;
    bool m_showAdvanced = false;
    int m_copiedFlashes = 0;
    bool m_loading = true;
    bool m_loadedOnce = false;
    bool m_saved = true;
    bool m_busy = false;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quimo::rulesui
