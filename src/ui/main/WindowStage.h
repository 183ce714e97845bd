#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quimo::mainui {

// What fills the main window: the first-run flow, the one-time welcome-back
// flow, or the main screens.
enum class Stage { onboarding, welcomeBack, main };

// Onboarding not recorded as done: the first-run flow (it records both flags
// when it completes, so a new user goes straight on to the main screens).
// Done, but the welcome-back flow not yet seen: that flow, once. Otherwise the
// main screens.
Stage chooseStage(bool onboardingComplete, bool continuationSeen);
QString stageName(Stage stage);

// The choice as the window's root binds it: the two settings in, the stage
// out, chosen again whenever either changes.
class WindowStage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool onboardingComplete MEMBER m_onboardingComplete NOTIFY inputsChanged)
    Q_PROPERTY(bool continuationSeen MEMBER m_continuationSeen NOTIFY inputsChanged)
    // "onboarding", "welcomeBack" or "main".
    Q_PROPERTY(QString stage READ stage NOTIFY inputsChanged)

public:
    using QObject::QObject;
    QString stage() const { return stageName(chooseStage(m_onboardingComplete, m_continuationSeen)); }

signals:
    void inputsChanged();

private:
    bool m_onboardingComplete = false;
    bool m_continuationSeen = false;
};

} // namespace quimo::mainui
