#pragma once

#include "core/FileOps.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <optional>

namespace quimo {

// The file managers whose context menu gets a "Sort with Quimo" item, and the
// integration file each one reads from the user's data folder.
enum class FileManager { nautilus, nemo, dolphin };

namespace FileManagerIntegration {

enum class Status {
    notInstalled, // no file of that name
    installed,    // our file, as this build would write it
    outdated,     // our file, but for another command path or without its permissions
    commandMissing, // our file as shipped, running `quimo-send-to` by name, which the search path lacks
    userFile,     // a different file of that name: installing keeps it under a backup name
    systemWide,   // none of this user's, but ours installed for everyone (the package's): nothing to add
};

struct Target {
    FileManager manager;
    QString displayName;  // "Files (Nautilus)"
    QString resource;     // the shipped file
    QString folder;       // relative to $XDG_DATA_HOME
    QString fileName;
    bool executable;
    QString restartHint;  // how to make the file manager read the new file
};

const QList<Target> &targets();
const Target &target(FileManager manager);
// The "Ask Quimo about these files" entry where it is a file of its own
// (Dolphin's file holds both entries): installed with the sort entry.
const std::optional<Target> &askEntry(FileManager manager);

// The supported file managers this user has: their programs on PATH, or the
// desktop they are the file manager of (XDG_CURRENT_DESKTOP).
QList<FileManager> detect(const QProcessEnvironment &environment);

// The `quimo-send-to` next to the running program (installed side by side, or
// in the build tree's file-manager folder), or empty when there is none.
QString locateSendTo(const QString &applicationDir);

// The file as it is installed: the shipped text with the command made the
// absolute path `sendTo` where one is given and can be written safely.
QByteArray render(FileManager manager, const QString &sendTo);

// `systemDataDirs` are the folders the file manager also reads entries from
// (XDG_DATA_DIRS); `path` is the search path a bare `quimo-send-to` in an
// entry is found on.
struct Places {
    QString dataHome;
    QStringList systemDataDirs;
    QStringList path;
};
// The data folders and search path of an environment, with the XDG defaults.
Places placesOf(const QProcessEnvironment &environment, const QString &dataHome);

Status status(FileManager manager, const QString &dataHome, const QString &sendTo);
Status status(FileManager manager, const Places &places, const QString &sendTo);

struct Installed {
    QString path;
    QString backupPath; // where the user's own file of that name was kept, if any
};

// Puts the file in place atomically. A file of that name that is not ours is
// never overwritten: it is renamed to "<name>.bak" (or .bak.2, ...) first.
std::expected<Installed, FileOpError> install(FileManager manager, const QString &dataHome, const QString &sendTo);
// The same, but an entry already installed for everyone is never installed
// a second time for the user (the file manager would list it twice): the
// system-wide path is given back and nothing is written.
std::expected<Installed, FileOpError> install(FileManager manager, const Places &places, const QString &sendTo);

} // namespace FileManagerIntegration

// The file-manager integration row's model: which file managers the user has,
// whether our files are installed for them, and the install action.
class FileManagerIntegrationModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FileManagerIntegration)
    // [{name, status ("installed", "systemWide", "notInstalled", "outdated", "commandMissing", "userFile"), restartHint}]
    Q_PROPERTY(QVariantList managers READ managers NOTIFY changed)
    Q_PROPERTY(bool anyFound READ anyFound NOTIFY changed)
    Q_PROPERTY(bool allInstalled READ allInstalled NOTIFY changed)
    // What the last install did, for the row to show; empty before.
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    explicit FileManagerIntegrationModel(QObject *parent = nullptr);

    QVariantList managers() const;
    bool anyFound() const { return !m_found.isEmpty(); }
    bool allInstalled() const;
    QString message() const { return m_message; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE bool install();

    // Tests: the environment, data folder and command the model works with.
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }
    void setDataHome(const QString &dataHome) { m_dataHome = dataHome; }
    void setSendTo(const QString &sendTo) { m_sendTo = sendTo; }

signals:
    void changed();

private:
    QProcessEnvironment m_environment;
    QString m_dataHome;
    QString m_sendTo;
    QList<FileManager> m_found;
    QList<FileManagerIntegration::Status> m_status;
    QString m_message;
};

} // namespace quimo
