/*
 * Presents settings from two stores behind one changed signal: the download hints live in
 * UserDefaults, the rest in SettingsManager. Setters pass values on without emitting, and the
 * stores' own signals trigger the update.
 */
#include "ContentAccessSettings.h"

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

#include "ui/design/FilePicker.h"

#include <QPointer>

namespace quimo {

ContentAccessSettings::ContentAccessSettings(SettingsManager &settings, UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_settings(settings), m_defaults(defaults)
{
    for (auto signal : {&SettingsManager::fileContentAccessEnabledChanged, &SettingsManager::renameOnArrivalEnabledChanged,
                        &SettingsManager::fileContentDoNotReadPathsChanged})
        connect(&settings, signal, this, &ContentAccessSettings::changed);
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kDownloadHintsKey)
            emit changed();
    });
}

bool ContentAccessSettings::readContents() const { return m_settings.fileContentAccessEnabled(); }
void ContentAccessSettings::setReadContents(bool value) { m_settings.setFileContentAccessEnabled(value); }
bool ContentAccessSettings::renameOnArrival() const { return m_settings.renameOnArrivalEnabled(); }
void ContentAccessSettings::setRenameOnArrival(bool value) { m_settings.setRenameOnArrivalEnabled(value); }

bool ContentAccessSettings::downloadHints() const
{
    // The readers take only a stored false as off.
    const QVariant stored = m_defaults.value(kDownloadHintsKey);
    // The type is checked because toBool alone would turn a missing value into off. A missing key
    // reads as on, and so does a stored string "false".
    return !(stored.typeId() == QMetaType::Bool && !stored.toBool());
}

void ContentAccessSettings::setDownloadHints(bool value) { m_defaults.setValue(kDownloadHintsKey, value); }
QStringList ContentAccessSettings::doNotRead() const { return m_settings.fileContentDoNotReadPaths(); }
// The list stays visible with reading switched off while it has entries, so they can still be seen
// and removed.
bool ContentAccessSettings::showsDoNotRead() const { return readContents() || !doNotRead().isEmpty(); }

void ContentAccessSettings::pickDoNotRead(bool folders)
{
    FilePicker::Request request;
    request.acceptLabel = QStringLiteral("Hide");
    request.mode = folders ? FilePicker::Mode::Folder : FilePicker::Mode::Files;
    // The lambda captures nothing, because captures would die with the temporary lambda while the
    // coroutine is still suspended; parameters are kept in the coroutine's own frame. The QPointer
    // turns null if this object is destroyed while the picker is open, so it is tested after the
    // wait.
    [](QPointer<ContentAccessSettings> self, FilePicker::Request request) -> QCoro::Task<void> {
        const FilePicker::Result chosen = co_await FilePicker::choose(std::move(request));
        if (self && chosen)
            self->addDoNotRead(*chosen);
    }(this, request);
}

void ContentAccessSettings::addDoNotRead(const QStringList &paths)
{
    for (const QString &path : paths)
        m_settings.addDoNotReadPath(path);
}

void ContentAccessSettings::removeDoNotRead(int index) { m_settings.removeDoNotReadPath(index); }

} // namespace quimo
