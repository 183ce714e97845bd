/*
 * Picks the body cap for an endpoint path. Matches are exact, so "/v2/sort" does not catch
 * "/v2/sort/stream"; only the project-builder paths match by prefix, and unknown paths get
 * kOtherReply.
 */
#include "AnswerLimits.h"

namespace quimo::AnswerLimits {

qint64 forPath(const QString &path)
{
    if (path == QLatin1String("/v2/sort/stream") || path == QLatin1String("/v2/chat/stream"))
        return kEventStream;
    if (path == QLatin1String("/v2/sort"))
        return kSortReply;
    if (path == QLatin1String("/v2/thread/title") || path == QLatin1String("/v2/thread/handoff")
        || path == QLatin1String("/v2/voice-cleanup") || path == QLatin1String("/v2/stt"))
        return kTextReply;
    // The trailing slash is part of the prefix.
    if (path.startsWith(QLatin1String("/v2/project-builder/")))
        return kProjectBuilderReply;
    if (path == QLatin1String("/v1/version") || path == QLatin1String("/v1/bug-report")
        || path == QLatin1String("/v2/file-insight"))
        return kSmallReply;
    return kOtherReply;
}

} // namespace quimo::AnswerLimits
