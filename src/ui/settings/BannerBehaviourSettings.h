#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

class UserDefaults;

// How arriving files are announced and how the banner behaves: each control is
// bound straight to the user-defaults key that the arrival engine, the banner,
// the voice service and the tray read when they act. Nothing is kept here, so a
// change made in the tray shows at once and the other way round. A stored
// string that names no choice reads as that setting's default.
class BannerBehaviourSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(QString defaultInputMode READ defaultInputMode WRITE setDefaultInputMode NOTIFY changed)
    Q_PROPERTY(QString arrivalMode READ arrivalMode WRITE setArrivalMode NOTIFY changed)
    Q_PROPERTY(bool waitKeepListening READ waitKeepListening WRITE setWaitKeepListening NOTIFY changed)
    Q_PROPERTY(bool dragCopyEnabled READ dragCopyEnabled WRITE setDragCopyEnabled NOTIFY changed)
    Q_PROPERTY(bool autoFocusTextBar READ autoFocusTextBar WRITE setAutoFocusTextBar NOTIFY changed)
    Q_PROPERTY(QString dismissDuration READ dismissDuration WRITE setDismissDuration NOTIFY changed)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY changed)
    Q_PROPERTY(QStringList inputModes READ inputModes CONSTANT)
    Q_PROPERTY(QStringList arrivalModes READ arrivalModes CONSTANT)
    Q_PROPERTY(QStringList dismissDurations READ dismissDurations CONSTANT)

public:
    static inline const QString kDefaultInputModeKey = QStringLiteral("quimo.banner.defaultInputMode");
    static inline const QString kArrivalModeKey = QStringLiteral("quimo.arrival.mode");
    static inline const QString kWaitKeepListeningKey = QStringLiteral("quimo.arrival.waitKeepListening");
    static inline const QString kDragCopyEnabledKey = QStringLiteral("quimo.banner.dragCopyEnabled");
    static inline const QString kAutoFocusTextBarKey = QStringLiteral("quimo.banner.autoFocusTextBar");
    static inline const QString kDismissDurationKey = QStringLiteral("quimo.banner.dismissDuration");
    static inline const QString kAudioEnabledKey = QStringLiteral("quimo.banner.audioEnabled");
    static inline const QString kIsFreeKey = QStringLiteral("quimo.banner.isFree");

    explicit BannerBehaviourSettings(UserDefaults &defaults, QObject *parent = nullptr);

    QString defaultInputMode() const;
    void setDefaultInputMode(const QString &value);
    QString arrivalMode() const;
    void setArrivalMode(const QString &value);
    bool waitKeepListening() const;
    void setWaitKeepListening(bool value);
    bool dragCopyEnabled() const;
    void setDragCopyEnabled(bool value);
    bool autoFocusTextBar() const;
    void setAutoFocusTextBar(bool value);
    QString dismissDuration() const;
    void setDismissDuration(const QString &value);
    bool audioEnabled() const;
    void setAudioEnabled(bool value);

    QStringList inputModes() const;
    QStringList arrivalModes() const;
    QStringList dismissDurations() const;
    // "Speak", "Files & Privacy"...: the title of a stored choice.
    Q_INVOKABLE static QString titleOf(const QString &choice);

    // The banner goes back to its default corner the next time it is placed;
    // the coordinates it was dragged to stay stored.
    Q_INVOKABLE void resetBannerPosition();

signals:
    void changed();

private:
    QString choice(const QString &key, const QStringList &choices, const QString &fallback) const;
    void setChoice(const QString &key, const QStringList &choices, const QString &value);

    UserDefaults &m_defaults;
};

} // namespace quimo
