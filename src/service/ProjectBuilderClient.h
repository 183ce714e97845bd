#pragma once

#include "JSONValue.h"
#include "PinnedSession.h"
#include "ProjectBuilderWire.h"
#include "ProxyError.h"
#include "WireError.h"

#include "core/Async.h"

#include <expected>
#include <optional>

namespace quimo {

// Failures of the Project Builder's requests. Errors of the session itself
// (no connection, time-out, refused certificate, cancellation) stay as they
// were raised, in `transport`; a body that cannot be written is `encoding`.
struct ProjectBuilderClientError {
    enum class Kind { httpError, decodeFailure, notSigned, invalidResponse, transport, encoding };
    Kind kind = Kind::invalidResponse;
    int status = 0;                 // httpError
    std::optional<QString> body;    // httpError: the body as UTF-8 text, absent when it is not UTF-8
    std::optional<WireError> wire;  // decodeFailure, encoding
    std::optional<ProxyError> session; // transport; notSigned: why nothing was signed

    QString description() const;
};

// The service client of the Project Builder: one signed JSON POST per call
// through the pinned session, no retries, a 240-second idle time-out.
namespace ProjectBuilderClient {

QString folderPassEndpoint();
QString rulesPassEndpoint();
QString reviseEndpoint();
QString applyEndpoint();
QString addendumEndpoint();

// The body of a 2xx answer, unchanged.
QCoro::Task<std::expected<Bytes, ProjectBuilderClientError>> postJSON(QString endpoint, QByteArray payload,
                                                                      QString actionType, CancellationToken token = {});

QCoro::Task<std::expected<FolderPassResponse, ProjectBuilderClientError>> folderPass(QString idea,
                                                                                     CancellationToken token = {});
QCoro::Task<std::expected<RulesPassResponse, ProjectBuilderClientError>>
rulesPass(QString idea, JSONValue folderPass, StringMap folderAnswers, CancellationToken token = {});
QCoro::Task<std::expected<ReviseResponse, ProjectBuilderClientError>> revise(JSONValue currentDraft, QString message,
                                                                             CancellationToken token = {});
// The apply and addendum requests, encoded, posted and decoded the same way.
QCoro::Task<std::expected<ApplyResponse, ProjectBuilderClientError>> apply(ApplyRequest request, CancellationToken token = {});
QCoro::Task<std::expected<AddendumResponse, ProjectBuilderClientError>> addendum(AddendumRequest request,
                                                                                 CancellationToken token = {});

} // namespace ProjectBuilderClient
} // namespace quimo
