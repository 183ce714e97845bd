#pragma once

#include "ProjectsServices.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo::projectsui {

// The small edit form of a project: name, one of the palette colours (or the
// stored colour kept) and notes. Save closes the form only once the store
// took the change; a refusal keeps it open with what was typed.
class EditProjectModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::projectsui::ProjectsServices *services READ services WRITE setServices NOTIFY changed)
    Q_PROPERTY(QVariantMap project READ project WRITE setProject NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)
    // "" keeps the stored colour.
    Q_PROPERTY(QString selectedColor READ selectedColor WRITE setSelectedColor NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;

    ProjectsServices *services() const { return m_services; }
    void setServices(ProjectsServices *services);
    QVariantMap project() const { return m_project; }
    void setProject(const QVariantMap &project);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    QStringList palette() const;
    QString selectedColor() const { return m_color; }
    void setSelectedColor(const QString &hex);
    bool canSave() const;
    QString errorMessage() const { return m_error; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void save();

signals:
    void changed();
    void saved();

private:
    QCoro::Task<void> runSave();

    QPointer<ProjectsServices> m_services;
    QVariantMap m_project;
    QString m_name;
    QString m_notes;
    QString m_color;
    QString m_error;
    bool m_busy = false;
};

} // namespace quimo::projectsui
