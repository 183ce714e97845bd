/*
 * Decides the Qt platform from three environment values and writes it back only when there is one
 * to set; a variable that is set but empty counts as unset.
 */
#include "SessionDisplay.h"

#include <QtGlobal>

namespace quimo::SessionDisplay {

QByteArray platformFor(const QByteArray &chosenPlatform, const QByteArray &waylandDisplay,
                       const QByteArray &x11Display)
{
    if (!chosenPlatform.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void preferX11()
{
    const QByteArray platform = platformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace quimo::SessionDisplay
