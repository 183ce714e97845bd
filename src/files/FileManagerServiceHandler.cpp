/*
 * Judges files sent to Quimo from outside and hands the engine either all of them as attachments
 * or none. AskQuimo is the bus entry and turns a refusal into an error reply; askQuimo does the
 * work and can be called directly. Each path's verdict is collected in a ServicesRefusal, which is
 * passed on only if something failed. The engine is a borrowed pointer set through setEngine;
 * without one, acceptable files end in NotConfigured.
 */
#include "FileManagerServiceHandler.h"

#include "ApprovedRoots.h"
#include "FileAccessPolicy.h"
#include "FileContentSnapshot.h"
#include "CanonicalPath.h"
#include "FileManagerSortRequest.h"

#include "core/AppPaths.h"
#include "core/Log.h"

#include <QFileInfo>

namespace quimo {
namespace {

const QString kComponent = QStringLiteral("FinderServiceHandler");

} // namespace

FileManagerServiceHandler::FileManagerServiceHandler(QObject *parent)
    : FileManagerServiceHandler(QStringList{AppPaths::dataDir()}, parent)
{
}

FileManagerServiceHandler::FileManagerServiceHandler(const QStringList &forbiddenRoots, QObject *parent)
    : QObject(parent)
    , m_forbiddenRoots(forbiddenRoots)
{
}

bool FileManagerServiceHandler::registerOn(QDBusConnection connection)
{
    // Only slots marked Q_SCRIPTABLE are exported, so the activation signal stays off the bus. The
    // result is false when the registration fails, for example because the object path is taken.
    return connection.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
}

FileManagerServiceHandler::Outcome FileManagerServiceHandler::askQuimo(const QStringList &paths)
{
    if (paths.isEmpty()) {
        Log::info(kComponent, QStringLiteral("no URLs on pasteboard — no-op"));
        return Outcome::NoFiles;
    }

    // Nothing is attached unless every path passes; each one is judged, so
    // that the window can say which files were refused and why.
    ServicesRefusal refusal;
    // With 101 paths the whole call is refused: the first 100 are still listed for the window,
    // each with an empty reason, and none is validated.
    if (paths.size() > kMaxPaths)
        refusal.reason = QStringLiteral("More than %1 files were sent at once.").arg(kMaxPaths);
    QStringList attachments;
    // The list and the roots are read once, before the loop, so that every path of a call is
    // judged by the same settings.
    const FileContentSnapshot content = FileContentSnapshot::current();
    const QStringList roots = ApprovedRoots::expandedPaths();
    bool refused = !refusal.reason.isEmpty();
    for (const QString &entry : paths.mid(0, kMaxPaths)) {
        const auto path = CanonicalPath::fromOutside(entry);
        refusal.paths << path.value_or(entry);
        if (!refusal.reason.isEmpty()) {
            // Keeps reasons the same length as paths, since the two are matched by position.
            refusal.reasons << QString();
            continue;
        }
        const auto valid = path ? FileManagerSortRequest::validatedPath(*path, m_forbiddenRoots)
                                : std::unexpected(FileManagerSortRequest::kNotOneFile);
        // Outside the folders Quimo works in a file would show as attached
        // and then be left out of the message: it is refused here, by the
        // same test the chat's send makes.
        QString why;
        // The first failing test supplies the reason, so a file that is both listed and outside
        // the approved folders is reported as listed.
        if (!valid)
            why = valid.error();
        else if (content.isListedDoNotRead(*valid))
            why = QStringLiteral("A file is on your \u201CDo not read\u201D list.");
        else if (!FileAccessPolicy::allows(*valid, roots))
            why = QStringLiteral("A file is outside the folders you approved for Quimo.");
        else
            attachments.append(*valid);
        refused = refused || !why.isEmpty();
        refusal.reasons << why;
    }
    if (refused) {
        Log::info(kComponent, QStringLiteral("refused unavailable or protected files — dropping invocation"));
        emit activationRequested();
        // Without an engine the outcome is still Refused, so a bus caller gets the error even when
        // no window can show the files.
        if (m_engine)
            m_engine->handleRefusedServicesRequest(refusal);
        return Outcome::Refused;
    }

    emit activationRequested();
    if (!m_engine) {
        Log::info(kComponent, QStringLiteral("engine not configured — dropping invocation"));
        return Outcome::NotConfigured;
    }
    // constFirst needs a non-empty list: the call had at least one path, and reaching this point
    // means each of them was appended.
    m_engine->handleServicesRequest(
        ServicesRequest{QUuid::createUuid(), QFileInfo(attachments.constFirst()).fileName(), attachments});
    return Outcome::Posted;
}

void FileManagerServiceHandler::AskQuimo(const QStringList &paths)
{
    // An in-process call has no bus message to answer, hence the calledFromDBus test. NoFiles and
    // NotConfigured count as normal replies to the caller.
    if (askQuimo(paths) == Outcome::Refused && calledFromDBus()) {
        sendErrorReply(kRefusedError, FileManagerSortRequest::kRefusedMessage);
    }
}

} // namespace quimo
