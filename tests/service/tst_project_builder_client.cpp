// The Project Builder's requests against the fake service.

#include "support/fakeservice/ServiceTestBed.h"

#include "service/ProjectBuilderClient.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

// Every test builds its own ServiceTestBed, so the requests it counts are its own. QCoro::waitFor
// runs the event loop until the client's coroutine has ended.
class TestProjectBuilderClient : public QObject
{
    Q_OBJECT

private slots:
    void folderPassIsSignedAndDecoded()
    {
        ServiceTestBed bed;
        auto reply = QCoro::waitFor(ProjectBuilderClient::folderPass(QStringLiteral("photo studio")));
        // error() may only be asked for when there is no value, so the message checks first.
        QVERIFY2(reply, qPrintable(reply ? QString() : reply.error().description()));
        QCOMPARE(reply->model, QStringLiteral("fake-model"));
        const RecordedRequest request = bed.service->requests().first();
        QCOMPARE(request.path, QStringLiteral("/v2/project-builder/folder_pass"));
        QCOMPARE(request.header("X-Quimo-Action-Type"), QByteArray("project_builder_folder_pass"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Quimo/1.0.0"));
        QVERIFY(request.signatureValid);
        // Both sides are compared as parsed JSON, so spacing in the body doesn't matter.
        QVERIFY(json::parse(request.body.toStdString()) == json({{"idea", "photo studio"}}));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        const QByteArray valid = R"({"draft":{},"elapsed_ms":3,"model":"m"})";
        QTest::newRow("201 decodes like 200") << 201 << valid << "ok";
        // A success status alone isn't enough: an empty body has no model to decode.
        QTest::newRow("204 empty") << 204 << QByteArray() << "decodeFailure";
        QTest::newRow("missing model") << 200 << QByteArray(R"({"draft":{},"elapsed_ms":3})") << "decodeFailure";
        QTest::newRow("500 with text") << 500 << QByteArray("upstream broke") << "httpError(500) upstream broke";
        QTest::newRow("400 not UTF-8") << 400 << QByteArray("\xff\xfe") << "httpError(400) <none>";
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v2/project-builder/revise"), {FakeReply::text(status, body, "application/json")});
        auto reply = QCoro::waitFor(ProjectBuilderClient::revise(JSONValue(), QStringLiteral("fewer folders")));
        // Each result is flattened to one string, so a single column can hold success, a decoding
        // failure or a status with its body. An unexpected kind shows its description in the
        // failed comparison.
        QString got = QStringLiteral("ok");
        if (!reply) {
            const auto &e = reply.error();
            if (e.kind == ProjectBuilderClientError::Kind::decodeFailure)
                got = QStringLiteral("decodeFailure");
            else if (e.kind == ProjectBuilderClientError::Kind::httpError)
                got = QStringLiteral("httpError(%1) %2").arg(e.status).arg(e.body.value_or(QStringLiteral("<none>")));
            else
                got = e.description();
        }
        QCOMPARE(got, outcome);
        // One request and no wait on the clock mean that nothing is retried, not even after the
        // 500.
        QCOMPARE(bed.service->requests().size(), 1);
        QVERIFY(bed.clock.waits().isEmpty());
    }

    void noCredentialSendsNothing()
    {
        ServiceTestBed bed;
        // An empty stored credential counts as none.
        KeychainWrapper::save(KeychainKey::serviceCredential, QString());
        auto reply = QCoro::waitFor(ProjectBuilderClient::folderPass(QStringLiteral("x")));
        QCOMPARE(reply.error().kind, ProjectBuilderClientError::Kind::notSigned);
        // Now the keychain read itself fails; the caller gets the same notSigned, and still
        // nothing is sent.
        bed.keychain->setFailure(MemoryKeychainBackend::Operation::copyMatching, -25293);
        auto unreadable = QCoro::waitFor(ProjectBuilderClient::folderPass(QStringLiteral("x")));
        QCOMPARE(unreadable.error().kind, ProjectBuilderClientError::Kind::notSigned);
        QVERIFY(bed.service->requests().isEmpty());
    }

    void stalledAnswerEndsWithTheSessionsTimeOut()
    {
        ServiceTestBed bed;
        ManualClock idle;
        PinnedSession::setIdleClock(&idle);
        bed.service->script(QStringLiteral("/v2/project-builder/folder_pass"), {FakeReply::stall()});
        // Stays empty until the call ends, which tells "still waiting" from "ended with an error".
        std::optional<std::expected<FolderPassResponse, ProjectBuilderClientError>> reply;
        // The lambda has a name because the coroutine reaches its captures through the lambda
        // object, which must outlive the suspended call.
        auto run = [&]() -> QCoro::Task<void> { reply = co_await ProjectBuilderClient::folderPass(QStringLiteral("x")); };
        auto task = run();
        // The clock may only move once the request has arrived, or the time wouldn't count against
        // the waiting answer.
        QTRY_COMPARE(bed.service->requests().size(), 1);
        idle.advance(std::chrono::seconds(200));
        // Lets the event loop deliver a time-out, had one fired at 200 seconds.
        QTest::qWait(20);
        QVERIFY(!reply);
        // 200 + 41 = 241 seconds of silence must end the call, so the limit lies above 200 and at
        // most at 241.
        idle.advance(std::chrono::seconds(41));
        QTRY_VERIFY(reply.has_value());
        QCOMPARE(reply->error().kind, ProjectBuilderClientError::Kind::transport);
        QCOMPARE(reply->error().session->transportCode, QNetworkReply::TimeoutError);
    }
};

QTEST_GUILESS_MAIN(TestProjectBuilderClient)
#include "tst_project_builder_client.moc"
