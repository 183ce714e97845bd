#pragma once

#include "FolderLook.h"
#include "ui/design/AccessExclusions.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quimo {

class SettingsManager;

// The permissions block in its Linux form. Quimo reads with the person's own
// rights, so there is no system pane to open: the block shows the file-access
// mode with its exclusions, whether an input device exists for speaking, and
// whether each configured folder (inboxes first, then approved folders, one
// row per folder however it is spelled) can be read now. States are read when
// the block comes on screen, when the application becomes active again while
// it is shown, and when a row's "Check again" is pressed.
class PermissionsSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(bool wholeComputer READ wholeComputer WRITE setWholeComputer NOTIFY changed)
    Q_PROPERTY(QString modeText READ modeText NOTIFY changed)
    Q_PROPERTY(QStringList exclusions READ exclusions NOTIFY changed)
    Q_PROPERTY(bool inputDevicePresent READ inputDevicePresent NOTIFY changed)
    Q_PROPERTY(QVariantList folderRows READ folderRows NOTIFY changed)

public:
    PermissionsSettings(SettingsManager &settings, std::function<bool()> inputDevicePresent, QObject *parent = nullptr);

    bool wholeComputer() const;
    void setWholeComputer(bool value);
    QString modeText() const;
    QStringList exclusions() const;
    bool inputDevicePresent() const { return m_inputPresent; }
    // {name, state} with state "granted", "denied" (cannot be listed) or
    // "missing" (no such folder now).
    QVariantList folderRows() const;

    // Inbox folders then approved folders, in display form ("~" for the home
    // folder), each once: the first spelling wins.
    QStringList configuredFolders() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void addExclusion();
    Q_INVOKABLE void addExclusionPath(const QString &path);
    Q_INVOKABLE void removeExclusion(int index);

    QCoro::Task<void> settled();

signals:
    void changed();

private:
    SettingsManager &m_settings;
    std::function<bool()> m_inputDevicePresent;
    bool m_inputPresent = false;
    FolderLookReader m_looks;
    // Over the stored list; the first run edits its own with the same rules.
    AccessExclusions m_exclusions;
};

} // namespace quimo
