#pragma once

#include "ProjectsServices.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo::projectsui {

// The root settings of the selected project: name, colour and notes, saved
// without a button a moment after the user's last change. Only what the user
// changed is written: showing the panel writes nothing, so a long stored name
// is not cut and a colour the panel cannot read is not replaced by black.
class ProjectSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY changed)
    // The project as the screen hands it (id, name, color, projectNotes, location, rootFolder).
    Q_PROPERTY(QVariantMap project READ project WRITE setProject NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString customColor READ customColor NOTIFY changed)
    Q_PROPERTY(QString storedColor READ storedColor NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    Q_PROPERTY(bool savePending READ savePending NOTIFY changed)

public:
    static constexpr int kTextDelayMs = 500;
    static constexpr int kColorDelayMs = 120;

    explicit ProjectSettingsModel(QObject *parent = nullptr);
    ~ProjectSettingsModel() override;

    ProjectsServices *services() const { return m_services; }
    void setServices(ProjectsServices *services);
    QVariantMap project() const { return m_project; }
    void setProject(const QVariantMap &project);
    QString name() const { return m_name; }
    QString notes() const { return m_notes; }
    QString customColor() const { return m_color; }
    QString storedColor() const { return m_project.value(QStringLiteral("color")).toString(); }
    QString saveError() const { return m_error; }
    bool savePending() const { return m_textTimer.isActive() || m_colorTimer.isActive() || m_writing > 0; }

    // The user's edits.
    Q_INVOKABLE void editName(const QString &name);
    Q_INVOKABLE void editNotes(const QString &notes);
    // A colour from the wheel: written once the colour rests.
    Q_INVOKABLE void pickColor(const QString &hex);
    // The current colour's swatch: written at once; a pending wheel colour is dropped.
    Q_INVOKABLE void saveColorNow();

signals:
    void changed();
    // A write reached the store, or failed (saveError then says why).
    void saveFinished(bool ok);

private:
    void load();
    void writeText();
    void writeColor();
    void flush();
    void write(std::optional<QString> name, std::optional<QString> color, std::optional<QString> notes);

    QPointer<ProjectsServices> m_services;
    QVariantMap m_project;
    QUuid m_id;
    QString m_name;
    QString m_notes;
    QString m_color;
    bool m_nameEdited = false;
    bool m_notesEdited = false;
    bool m_colorEdited = false;
    QString m_error;
    QTimer m_textTimer;
    QTimer m_colorTimer;
    int m_writing = 0;
};

} // namespace quimo::projectsui
