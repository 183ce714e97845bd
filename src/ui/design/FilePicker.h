#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <optional>

namespace quimo {

// The one file and folder chooser of the application: `QFileDialog`, which
// hands the choice to the desktop's portal or native dialog where there is one
// and shows Qt's own widget dialog otherwise. It starts in the last folder
// chosen through it (in this run) or else in the home folder, never in the
// working folder the program happened to be started in.
//
// From QML: a `FilePicker` with a title, accept label and mode; `open()`
// shows it and `chosen(urls)` reports what was picked. When no chooser can
// open, `error` says so in words for the screen (and nothing else changes).
class FilePicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY settingsChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel WRITE setAcceptLabel NOTIFY settingsChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY settingsChanged)
    // Name filters as `QFileDialog` takes them: "Images (*.png *.jpg)".
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY settingsChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum class Mode { Folder, File, Files };
    Q_ENUM(Mode)

    struct Request {
        QString title;
        QString acceptLabel;
        Mode mode = Mode::Folder;
        QStringList nameFilters;
    };
    // The absolute paths chosen (none when the person cancelled), or why no
    // chooser could open.
    using Result = std::expected<QStringList, QString>;

    // What a screen says when no chooser can open.
    static QString unavailableText();

    explicit FilePicker(QObject *parent = nullptr);
    ~FilePicker() override;

    // Asks once; for callers in C++.
    static QCoro::Task<Result> choose(Request request);

    // A folder to approve ("Choose a folder Quimo can access", "Approve"):
    // the onboarding steps' and the settings' "Add Folder…". Nothing when the
    // person cancels or no chooser can open (which is logged).
    static QCoro::Task<std::optional<QString>> chooseFolderToApprove();

    // The folder a chooser opens in now: the last one chosen if it is still
    // a folder, else the home folder.
    static QString startFolder();
    // Notes where a choice was made: the folder itself, or a file's folder.
    static void remember(const QString &path, Mode mode);
    // Forgets the last folder (tests start from a fresh run).
    static void forget();

    QString title() const { return m_request.title; }
    void setTitle(const QString &title);
    QString acceptLabel() const { return m_request.acceptLabel; }
    void setAcceptLabel(const QString &label);
    Mode mode() const { return m_request.mode; }
    void setMode(Mode mode);
    QStringList nameFilters() const { return m_request.nameFilters; }
    void setNameFilters(const QStringList &filters);
    bool isOpen() const { return m_open; }
    QString error() const { return m_error; }

    // Shows the chooser; a second call while it is open does nothing.
    Q_INVOKABLE void open();

signals:
    void settingsChanged();
    void isOpenChanged();
    void errorChanged();
    // What was chosen, as file URLs; not emitted on cancel.
    void chosen(const QList<QUrl> &urls);
    void cancelled();

private:
    QCoro::Task<void> run();
    void setError(const QString &error);

    Request m_request;
    bool m_open = false;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quimo
