/*
 * Reduces the two settings to one stage and names it for the stage property, testing onboarding
 * first, so an unfinished first run outranks a welcome-back flow already seen.
 */
#include "WindowStage.h"

namespace quimo::mainui {

Stage chooseStage(bool onboardingComplete, bool continuationSeen)
{
    if (!onboardingComplete)
        return Stage::onboarding;
    return continuationSeen ? Stage::main : Stage::welcomeBack;
}

QString stageName(Stage stage)
{
    switch (stage) {
    case Stage::onboarding: return QStringLiteral("onboarding");
    case Stage::welcomeBack: return QStringLiteral("welcomeBack");
    case Stage::main: return QStringLiteral("main");
    }
    return {};
}

} // namespace quimo::mainui
