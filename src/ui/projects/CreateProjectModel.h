#pragma once

#include "ProjectsServices.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo::projectsui {

// The new-project form: a name, a colour, a place on disk (a new folder
// inside a parent the user picks, or an existing folder taken in as it is)
// and notes. On the Projects screen it creates: the new folder is made
// through the access gate below the picked parent, one path component named
// after the project; a refusal of the gate or the store keeps the form open
// with what was typed. In the chat's set-up-a-project flow (`continuing`) it
// creates nothing: it starts from the flow's draft and hands the edited
// draft back, after the same nesting check.
class CreateProjectModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
    // The palette colour chosen, while the custom colour is not in use.
    Q_PROPERTY(QString selectedColor READ selectedColor NOTIFY changed)
    Q_PROPERTY(bool useCustomColor READ useCustomColor NOTIFY changed)
    Q_PROPERTY(bool hasCustomColor READ hasCustomColor NOTIFY changed)
    Q_PROPERTY(QString customColor READ customColor NOTIFY changed)
    Q_PROPERTY(QString resolvedColorHex READ resolvedColorHex NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString importedPath READ importedPath NOTIFY changed)
    Q_PROPERTY(bool importMode READ importMode NOTIFY changed)
    Q_PROPERTY(QString locationDisplay READ locationDisplay NOTIFY changed)
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(QString nestingError READ nestingError NOTIFY changed)
    // Why the last Create failed (bad name, the gate, the store); empty otherwise.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The chat flow's use: confirming hands back a draft (`continued`) instead of creating.
    Q_PROPERTY(bool continuing READ continuing WRITE setContinuing NOTIFY changed)

public:
    explicit CreateProjectModel(QObject *parent = nullptr);

    ProjectsServices *services() const { return m_services; }
    void setServices(ProjectsServices *services);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    QStringList palette() const;
    QString selectedColor() const { return m_selectedColor; }
    bool useCustomColor() const { return m_useCustom; }
    bool hasCustomColor() const { return m_hasCustom; }
    QString customColor() const { return m_customColor; }
    QString resolvedColorHex() const;
    QString location() const { return m_location; }
    QString importedPath() const { return m_imported; }
    bool importMode() const { return !m_imported.isEmpty(); }
    QString locationDisplay() const;
    QString preview() const;
    bool canCreate() const;
    QString nestingError() const { return m_nestingError; }
    QString errorMessage() const { return m_error; }
    bool busy() const { return m_busy; }
    bool continuing() const { return m_continuing; }
    void setContinuing(bool continuing);

    // Fills the form from a draft of the chat flow ({name, colorHex,
    // parentLocation, importPath, notes}): an import path opens it in
    // import mode; a name is cut as the name field cuts it.
    Q_INVOKABLE void startFromDraft(const QVariantMap &draft);

    Q_INVOKABLE void chooseSwatch(const QString &hex);
    Q_INVOKABLE void pickCustomColor(const QString &hex);
    Q_INVOKABLE void selectCustomColor();
    // The parent folder picked for a new folder (a path or a file URL).
    Q_INVOKABLE void pickLocation(const QString &folder);
    // An existing folder to take in as the project.
    Q_INVOKABLE void importFolder(const QString &folder);
    // Makes the folder (new-folder mode) and the project; `created` on
    // success. While `continuing`: checks the root and hands back the draft.
    Q_INVOKABLE void create();

    // The folder text from a file URL or a path; "~" expanded. Empty when it
    // is neither an absolute path nor a local file URL.
    static QString folderPath(const QString &text);

signals:
    void changed();
    void created();
    // The draft the form holds, for the chat flow: {name (trimmed), colorHex,
    // parentLocation, importPath ("" when not importing), notes}.
    void continued(const QVariantMap &draft);

private:
    // The nesting check of a picked folder, then what it is taken for.
    QCoro::Task<void> checkFolder(QString folder, bool importing);
    void takeLocation(const QString &folder, const std::optional<ProjectNesting::Conflict> &clash);
    void takeImport(const QString &folder, const std::optional<ProjectNesting::Conflict> &clash);
    QCoro::Task<void> runCreate();
    QCoro::Task<void> runContinue();
    // The project's folder as confirming makes or takes it.
    QString rootPath(const QString &name) const;
    // The clash of `root` with another project, shown; false when there is none.
    QCoro::Task<bool> clashes(QString root);
    void fail(const QString &message);

    QPointer<ProjectsServices> m_services;
    QString m_name;
    QString m_notes;
    QString m_selectedColor;
    QString m_customColor;
    bool m_useCustom = false;
    bool m_hasCustom = false;
    QString m_location;
    QString m_imported;
    QString m_nestingError;
    QString m_error;
    bool m_busy = false;
    bool m_continuing = false;
};

} // namespace quimo::projectsui
