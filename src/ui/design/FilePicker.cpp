/*
 * Shows a `QFileDialog` from a coroutine and hands back the chosen paths, without blocking the
 * caller. QML goes through open(), which starts run(); that awaits the static choose() and turns
 * its result into an error text, a cancelled signal or a list of file URLs. C++ callers await
 * choose() directly. Each non-empty choice is noted in one string shared by all pickers, which
 * decides where the next dialog starts.
 */
#include "FilePicker.h"

#include "core/Log.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace quimo {
namespace {

// The folder of the last choice in this run, on the main thread only.
QString &lastFolder()
{
    // Handed out by reference, so callers read, assign and clear the same string; there is no lock
    // around it.
    static QString folder;
    return folder;
}

QFileDialog::FileMode fileMode(FilePicker::Mode mode)
{
    switch (mode) {
    case FilePicker::Mode::Folder:
        return QFileDialog::Directory;
    case FilePicker::Mode::File:
        return QFileDialog::ExistingFile;
    case FilePicker::Mode::Files:
        return QFileDialog::ExistingFiles;
    }
    return QFileDialog::ExistingFile;
}

} // namespace

QString FilePicker::unavailableText()
{
    return QStringLiteral("Quimo couldn't open a file chooser on this desktop, so nothing was picked.");
}

FilePicker::FilePicker(QObject *parent)
    : QObject(parent)
{
}

// run() may still be waiting on its dialog here. It holds its own share of this flag, so it can
// read the false after the object is gone.
FilePicker::~FilePicker() { *m_alive = false; }

QString FilePicker::startFolder()
{
    // The remembered folder may have been deleted or unmounted since, so it is checked on every
    // call.
    const QString last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void FilePicker::remember(const QString &path, Mode mode)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // Picking the folder /a/docs notes /a/docs; picking the file /a/docs/x.txt notes /a/docs as
    // well.
    lastFolder() = mode == Mode::Folder ? info.absoluteFilePath() : info.absolutePath();
}

void FilePicker::forget() { lastFolder().clear(); }

QCoro::Task<FilePicker::Result> FilePicker::choose(Request request)
{
    // The widget dialog needs a widget application; a program without one
    // (a view loaded on its own) gets the reason instead of a crash.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Log::warning(QStringLiteral("FilePicker"), QStringLiteral("no chooser can open without a widget application"));
        co_return std::unexpected(unavailableText());
    }
    // The dialog has no parent, so this coroutine must delete it. The pointer turns null if
    // something else destroys it during the wait.
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(fileMode(request.mode));
    // Choosing only: no "new folder", no renaming or deleting in the dialog.
    QFileDialog::Options options = QFileDialog::ReadOnly;
    if (request.mode == Mode::Folder)
        options |= QFileDialog::ShowDirsOnly;
    dialog->setOptions(options);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.title.isEmpty())
        dialog->setWindowTitle(request.title);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    dialog->setDirectory(startFolder());
    dialog->setModal(true);
    dialog->open();
    // open() returns at once, and the coroutine sleeps here while the event loop goes on. Anything
    // may have changed by the time it resumes.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    QStringList chosen;
    if (dialog && result == QDialog::Accepted)
        chosen = dialog->selectedFiles();
    if (dialog)
        dialog->deleteLater();
    // A cancelled dialog leaves the remembered folder as it was. Of several files, only the first
    // one counts.
    if (!chosen.isEmpty())
        remember(chosen.constFirst(), request.mode);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> FilePicker::chooseFolderToApprove()
{
    Request request;
    request.title = QStringLiteral("Choose a folder Quimo can access");
    request.acceptLabel = QStringLiteral("Approve");
    request.mode = Mode::Folder;
    const Result chosen = co_await choose(std::move(request));
    // The error case must be tested first: there is no list to look into then.
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen->constFirst();
}

void FilePicker::setTitle(const QString &title)
{
    // Setting an equal value emits nothing, so a QML binding that is evaluated again causes no
    // further updates. The other setters do the same.
    if (title == m_request.title)
        return;
    m_request.title = title;
    emit settingsChanged();
}

void FilePicker::setAcceptLabel(const QString &label)
{
    if (label == m_request.acceptLabel)
        return;
    m_request.acceptLabel = label;
    emit settingsChanged();
}

void FilePicker::setMode(Mode mode)
{
    if (mode == m_request.mode)
        return;
    m_request.mode = mode;
    emit settingsChanged();
}

void FilePicker::setNameFilters(const QStringList &filters)
{
    if (filters == m_request.nameFilters)
        return;
    m_request.nameFilters = filters;
    emit settingsChanged();
}

void FilePicker::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void FilePicker::open()
{
    if (m_open)
        return;
    run();
}

QCoro::Task<void> FilePicker::run()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_open = true;
    emit isOpenChanged();
    // The request is passed by value, so settings changed while the dialog is up apply to the next
    // one only.
    const Result result = co_await choose(m_request);
    // The screen that asked may be gone by the time the person chooses.
    if (!*alive)
        co_return;
    m_open = false;
    emit isOpenChanged();
    // A failure sets the error and emits neither `chosen` nor `cancelled`.
    if (!result) {
        setError(result.error());
        co_return;
    }
    setError({});
    if (result->isEmpty()) {
        emit cancelled();
        co_return;
    }
    QList<QUrl> urls;
    for (const QString &path : *result)
        urls.append(QUrl::fromLocalFile(path));
    emit chosen(urls);
}

} // namespace quimo
