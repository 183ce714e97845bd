#pragma once

#include "arrival/BannerBindingState.h"
#include "ui/banner/BannerModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo::onboarding {

// One sorted file shown as a still arrival banner: the real banner in its
// done state, its live inputs idle and its controls doing nothing, so the
// first screens show what Quimo does without reacting to anything.
class ExampleRename : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString originalName READ originalName WRITE setOriginalName NOTIFY changed)
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY changed)
    Q_PROPERTY(QString destination READ destination WRITE setDestination NOTIFY changed)
    Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY changed)
    Q_PROPERTY(quimo::BannerModel *banner READ banner CONSTANT)
    // What a screen reader says for the whole banner.
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)

public:
    explicit ExampleRename(QObject *parent = nullptr);

    QString originalName() const { return m_originalName; }
    void setOriginalName(const QString &v) { set(m_originalName, v); }
    QString filename() const { return m_filename; }
    void setFilename(const QString &v) { set(m_filename, v); }
    QString destination() const { return m_destination; }
    void setDestination(const QString &v) { set(m_destination, v); }
    QString voice() const { return m_voice; }
    void setVoice(const QString &v) { set(m_voice, v); }
    BannerModel *banner() { return &m_banner; }
    QString accessibleLabel() const;

    // The three examples the welcome and completion screens show, top to
    // bottom: {originalName, filename, destination, voice}.
    Q_INVOKABLE QVariantList examples() const;

signals:
    void changed();

private:
    void set(QString &field, const QString &value);
    void redraw();

    QString m_originalName;
    QString m_filename;
    QString m_destination;
    QString m_voice;
    BannerBindingState m_idle;
    BannerModel m_banner;
};

} // namespace quimo::onboarding
