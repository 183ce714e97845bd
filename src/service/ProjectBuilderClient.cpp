#include "ProjectBuilderClient.h"

#include "ProxyClient.h"

#include <QStringDecoder>

namespace quimo {

QString ProjectBuilderClientError::description() const
{
    switch (kind) {
    case Kind::httpError:
        return QStringLiteral("ProjectBuilderClientError.httpError(%1)").arg(status);
    case Kind::decodeFailure:
        return QStringLiteral("ProjectBuilderClientError.decodeFailure(%1)").arg(wire ? wire->text() : QString());
    case Kind::notSigned:
        return QStringLiteral("ProjectBuilderClientError.notSigned");
    case Kind::invalidResponse:
        return QStringLiteral("ProjectBuilderClientError.invalidResponse");
    case Kind::transport:
        return session ? session->description() : QStringLiteral("transport error");
    case Kind::encoding:
        return QStringLiteral("encoding error: %1").arg(wire ? wire->text() : QString());
    }
    return {};
}

namespace ProjectBuilderClient {
namespace {

using Error = ProjectBuilderClientError;

Error fromSession(const ProxyError &error)
{
    Error e;
    e.kind = Error::Kind::transport;
    e.session = error;
    return e;
}

Error ofKind(Error::Kind kind)
{
    Error e;
    e.kind = kind;
    return e;
}

template <typename Request, typename Reply>
QCoro::Task<std::expected<Reply, Error>> call(QString endpoint, QString actionType, Request request,
                                              CancellationToken token)
{
    const auto body = request.encode();
    if (!body) {
        Error e = ofKind(Error::Kind::encoding);
        e.wire = body.error();
        co_return std::unexpected(e);
    }
    auto answer = co_await postJSON(std::move(endpoint), *body, std::move(actionType), std::move(token));
    if (!answer)
        co_return std::unexpected(answer.error());
    auto reply = Reply::decode(answer->data);
    if (!reply) {
        Error e = ofKind(Error::Kind::decodeFailure);
        e.wire = reply.error();
        co_return std::unexpected(e);
    }
    co_return std::move(*reply);
}

} // namespace

QString folderPassEndpoint()
{
    return ProxyClient::endpoint(QStringLiteral("/v2/project-builder/folder_pass"));
}
QString rulesPassEndpoint()
{
    return ProxyClient::endpoint(QStringLiteral("/v2/project-builder/rules_pass"));
}
QString reviseEndpoint()
{
    return ProxyClient::endpoint(QStringLiteral("/v2/project-builder/revise"));
}
QString applyEndpoint()
{
    return ProxyClient::endpoint(QStringLiteral("/v2/project-builder/apply"));
}
QString addendumEndpoint()
{
    return ProxyClient::endpoint(QStringLiteral("/v2/project-builder/addendum"));
}

QCoro::Task<std::expected<Bytes, ProjectBuilderClientError>> postJSON(QString endpoint, QByteArray payload,
                                                                      QString actionType, CancellationToken token)
{
    if (token.isCancelled())
        co_return std::unexpected(fromSession(ProxyError::cancelled()));
    const QUrl url(endpoint);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return std::unexpected(
            fromSession(ProxyError::noServiceAddress(QStringLiteral("no hosted service address is configured"))));

    HttpRequestSpec spec;
    spec.url = url;
    spec.method = "POST";
    spec.body = payload;
    spec.idleTimeout = std::chrono::seconds(240);
    spec.maxBodyBytes = AnswerLimits::forPath(url.path());
    spec.headers = {{"Content-Type", "application/json"},
                    {"User-Agent", "Quimo/1.0.0"},
                    {"X-Quimo-Bundle", "app.quimo.Quimo"},
                    {"X-Quimo-Action-Type", actionType.toUtf8()}};
    // Without a credential nothing is sent; the session's error says why.
    if (auto signedOk = ProxyClient::addAuthHeaders(spec, payload, ProxyClient::readCredential()); !signedOk) {
        Error e = ofKind(Error::Kind::notSigned);
        e.session = signedOk.error();
        co_return std::unexpected(e);
    }

    auto response = co_await PinnedSession::fetch(std::move(spec), std::move(token));
    if (!response)
        co_return std::unexpected(fromSession(response.error()));
    if (!response->head.isHttp)
        co_return std::unexpected(ofKind(Error::Kind::invalidResponse));
    const int status = response->head.status;
    if (status >= 200 && status <= 299)
        co_return Bytes{std::move(response->body)};
    Error e = ofKind(Error::Kind::httpError);
    e.status = status;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(response->body);
    if (!decoder.hasError())
        e.body = text;
    co_return std::unexpected(e);
}

QCoro::Task<std::expected<FolderPassResponse, ProjectBuilderClientError>> folderPass(QString idea,
                                                                                     CancellationToken token)
{
    FolderPassRequest request;
    request.idea = std::move(idea);
    co_return co_await call<FolderPassRequest, FolderPassResponse>(
        folderPassEndpoint(), QStringLiteral("project_builder_folder_pass"), std::move(request), std::move(token));
}

QCoro::Task<std::expected<RulesPassResponse, ProjectBuilderClientError>>
rulesPass(QString idea, JSONValue folderPass, StringMap folderAnswers, CancellationToken token)
{
    RulesPassRequest request;
    request.idea = std::move(idea);
    request.folder_pass = std::move(folderPass);
    request.folder_answers = std::move(folderAnswers);
    co_return co_await call<RulesPassRequest, RulesPassResponse>(
        rulesPassEndpoint(), QStringLiteral("project_builder_rules_pass"), std::move(request), std::move(token));
}

QCoro::Task<std::expected<ReviseResponse, ProjectBuilderClientError>> revise(JSONValue currentDraft, QString message,
                                                                             CancellationToken token)
{
    ReviseRequest request;
    request.current_draft = std::move(currentDraft);
    request.message = std::move(message);
    co_return co_await call<ReviseRequest, ReviseResponse>(reviseEndpoint(), QStringLiteral("project_builder_revise"),
                                                           std::move(request), std::move(token));
}

QCoro::Task<std::expected<ApplyResponse, ProjectBuilderClientError>> apply(ApplyRequest request, CancellationToken token)
{
    co_return co_await call<ApplyRequest, ApplyResponse>(applyEndpoint(), QStringLiteral("project_builder_apply"), std::move(request),
                                                         std::move(token));
}

QCoro::Task<std::expected<AddendumResponse, ProjectBuilderClientError>> addendum(AddendumRequest request, CancellationToken token)
{
    co_return co_await call<AddendumRequest, AddendumResponse>(addendumEndpoint(), QStringLiteral("project_builder_addendum"),
                                                               std::move(request), std::move(token));
}

} // namespace ProjectBuilderClient
} // namespace quimo
