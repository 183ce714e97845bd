#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

class SettingsManager;
class UserDefaults;

// How far Quimo may look inside files: reading contents, the places never
// read, renaming on arrival, and the hint drawn from where earlier downloads
// of the same site were put. Everything goes through the settings object
// (which tells the content index) or, for the hint, its user-defaults key.
class ContentAccessSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings screen's model")
    Q_PROPERTY(bool readContents READ readContents WRITE setReadContents NOTIFY changed)
    Q_PROPERTY(bool renameOnArrival READ renameOnArrival WRITE setRenameOnArrival NOTIFY changed)
    Q_PROPERTY(bool downloadHints READ downloadHints WRITE setDownloadHints NOTIFY changed)
    Q_PROPERTY(QStringList doNotRead READ doNotRead NOTIFY changed)
    Q_PROPERTY(bool showsDoNotRead READ showsDoNotRead NOTIFY changed)

public:
    static inline const QString kDownloadHintsKey = QStringLiteral("enrichmentEnabled");

    ContentAccessSettings(SettingsManager &settings, UserDefaults &defaults, QObject *parent = nullptr);

    bool readContents() const;
    void setReadContents(bool value);
    bool renameOnArrival() const;
    void setRenameOnArrival(bool value);
    // Absent counts as on.
    bool downloadHints() const;
    void setDownloadHints(bool value);
    QStringList doNotRead() const;
    // The list shows while reading is on, or while it still holds entries.
    bool showsDoNotRead() const;

    // The file chooser ("Hide"); each chosen item is added in order.
    Q_INVOKABLE void pickDoNotRead(bool folders);
    Q_INVOKABLE void addDoNotRead(const QStringList &paths);
    Q_INVOKABLE void removeDoNotRead(int index);

signals:
    void changed();

private:
    SettingsManager &m_settings;
    UserDefaults &m_defaults;
};

} // namespace quimo
