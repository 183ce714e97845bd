/*
 * Fills a banner model once, at construction, with a file waiting for a choice, and gives its four
 * callbacks one shared empty function, so calling them changes nothing.
 */
#include "FirstChatArrivalDemo.h"

namespace quimo::chatui {

FirstChatArrivalDemo::FirstChatArrivalDemo(QObject *parent)
    : QObject(parent)
{
    BannerUpdate update;
    update.state = BannerState::awaitingChoice{kFilename, QStringLiteral("pdf"), false};
    const auto nothing = [] {};
    update.callbacks.onArrivalSpeak = nothing;
    update.callbacks.onArrivalType = nothing;
    update.callbacks.onArrivalAuto = nothing;
    update.callbacks.onStash = nothing;
    m_banner.setUpdate(update);
}

} // namespace quimo::chatui
