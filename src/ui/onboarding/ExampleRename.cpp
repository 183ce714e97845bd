/*
 * Feeds plain strings into a real banner model. Each property setter goes through set, which
 * rebuilds the whole banner update from the four strings and then signals the change. examples
 * returns ready sets of strings under the same names as the properties.
 */
#include "ExampleRename.h"

#include <QFileInfo>
#include <QVariantMap>

namespace quimo::onboarding {

ExampleRename::ExampleRename(QObject *parent) : QObject(parent)
{
    // m_idle is declared before m_banner and so destroyed after it, which keeps this pointer valid
    // for the banner's whole life.
    m_banner.setLive(&m_idle);
    redraw();
}

void ExampleRename::set(QString &field, const QString &value)
{
    // An unchanged value causes no redraw and no signal.
    if (field == value)
        return;
    field = value;
    // The banner is rebuilt before changed is sent, so handlers see both in step.
    redraw();
    emit changed();
}

void ExampleRename::redraw()
{
    BannerUpdate update;
    // The suffix is what follows the last dot of the new name: "Kyoto — Hotel Confirmation.pdf"
    // gives "pdf", and an empty name gives an empty suffix.
    update.state = BannerState::done{m_filename, QFileInfo(m_filename).suffix(), m_destination, m_voice};
    update.renamedFrom = m_originalName;
    // The controls a live banner shows in this state, each doing nothing.
    const auto nothing = [] {};
    update.callbacks.onUndo = nothing;
    update.callbacks.onFileManager = nothing;
    update.callbacks.onChat = nothing;
    update.callbacks.onOpen = nothing;
    update.callbacks.onAskAgain = nothing;
    m_banner.setUpdate(update);
}

QString ExampleRename::accessibleLabel() const
{
    // One arg call with all four strings fills the places in a single pass, so a "%2" inside a
    // file name stays as it is.
    return QStringLiteral("Example rename: %1 to %2. Filed in %3. %4")
        .arg(m_originalName, m_filename, m_destination, m_voice);
}

QVariantList ExampleRename::examples() const
{
    const auto example = [](const char16_t *original, const char16_t *name, const char16_t *destination,
                            const char16_t *voice) {
        return QVariantMap{{QStringLiteral("originalName"), QString::fromUtf16(original)},
                           {QStringLiteral("filename"), QString::fromUtf16(name)},
                           {QStringLiteral("destination"), QString::fromUtf16(destination)},
                           {QStringLiteral("voice"), QString::fromUtf16(voice)}};
    };
    return {
        example(u"scan_0042.pdf", u"Maple Street \u2014 Signed Lease.pdf", u"Home/Apartment/Lease",
                u"The signed copy. Not the three drafts before it."),
        example(u"download (7).pdf", u"Kyoto \u2014 Hotel Confirmation.pdf", u"Travel/Japan/Hotels",
                u"Your Kyoto stay. Check-in details, now findable."),
        example(u"final_FINAL_v3.pdf", u"Northstar \u2014 Brand Guidelines.pdf", u"Work/Northstar/Brand",
                u"The brand guide. Retired the naming crisis."),
    };
}

} // namespace quimo::onboarding
