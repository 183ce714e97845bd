/*
 * Checks how a raw transcript becomes an instruction through the /v2/voice-cleanup service: what
 * is sent with it, how the answer is read, and what is returned when there is no usable answer.
 * The tests script the fake service, run VoiceCleanup::clean to its end and compare the result and
 * the request body. The content-access epoch is a counter shared by the whole process, so a test
 * reads its current value and never assumes a number. Folder preparation is tested against the
 * same counter.
 */
#include "support/LogCapture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "voice/VoiceCleanup.h"

#include "files/ContentAccessEpoch.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// Input with flaws on purpose: a padded target, two variants that differ only in case, and an
// entry with a blank target. Of all this the request should carry just the target "Quimo" with the
// variant "Kimo".
std::vector<VocabularyEntry> vocabulary()
{
    return {VocabularyEntry{QUuid::createUuid(), QStringLiteral(" Quimo "), {QStringLiteral("Kimo"), QStringLiteral("kimo")}},
            VocabularyEntry{QUuid::createUuid(), QStringLiteral("   "), {QStringLiteral("x")}}};
}

} // namespace

class VoiceCleanupTest : public QObject
{
    Q_OBJECT

private slots:
    // What the service answers, and what the caller gets.
    void answersBecomeTheInstruction_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("result"); // "<none>": nothing to act on
        QTest::newRow("trimmed text") << FakeReply::json(200, json{{"text", "\n  Move it to Taxes  \n"}}) << "Move it to Taxes";
        // The verdict counts only in capitals, and only when the answer is not marked as
        // transcript only; otherwise the same word is passed on as dictated text.
        QTest::newRow("ignore verdict") << FakeReply::json(200, json{{"text", "IGNORE"}}) << "<none>";
        QTest::newRow("ignore, transcript only") << FakeReply::json(200, json{{"text", "IGNORE"}, {"transcriptOnly", true}})
                                                 << "IGNORE";
        QTest::newRow("ignore in lower case is text") << FakeReply::json(200, json{{"text", "ignore"}}) << "ignore";
        // From here on the answer holds no usable text. The caller gets its own transcript back,
        // so a failing service does not lose what was said.
        QTest::newRow("blank text: the raw transcript") << FakeReply::json(200, json{{"text", " \n "}}) << "raw";
        QTest::newRow("no text: the raw transcript") << FakeReply::json(200, json{{"cleaned", "x"}}) << "raw";
        QTest::newRow("an array: the raw transcript") << FakeReply::json(200, json::array({"x"})) << "raw";
        QTest::newRow("a failed request: the raw transcript") << FakeReply::json(400, json::object()) << "raw";
    }

    void answersBecomeTheInstruction()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, result);
        ServiceTestBed bed;
        LogCapture log;
        bed.service->script(QStringLiteral("/v2/voice-cleanup"), {reply});
        const auto cleaned = QCoro::waitFor(VoiceCleanup::clean(QStringLiteral("raw"), {QStringLiteral("Taxes")}, {},
                                                                vocabulary(), std::nullopt));
        // The marker separates an empty optional, meaning that nothing is to be done, from any
        // text the service could return.
        QCOMPARE(cleaned.value_or(QStringLiteral("<none>")), result);
        // This holds for each row, so the round trip is timed even when the request fails.
        QVERIFY(log.contains(QStringLiteral("[QuimoTiming] phase=voice_cleanup_roundtrip ms=")));
        const auto requests = bed.service->requests(QStringLiteral("/v2/voice-cleanup"));
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().header("X-Quimo-Action-Type"), QByteArray("voice"));
        QVERIFY(requests.first().signatureValid);
    }

    // Names gathered under older content-access settings are never sent; the
    // vocabulary and the transcript always are.
    void sendsNamesOnlyUnderTheCurrentEpoch_data()
    {
        QTest::addColumn<int>("epochAge"); // -1: no epoch given
        QTest::addColumn<bool>("namesSent");
        QTest::newRow("current epoch") << 0 << true;
        QTest::newRow("older epoch") << 1 << false;
        QTest::newRow("no epoch") << -1 << true;
    }

    void sendsNamesOnlyUnderTheCurrentEpoch()
    {
        QFETCH(int, epochAge);
        QFETCH(bool, namesSent);
        ServiceTestBed bed;
        bed.service->script(QStringLiteral("/v2/voice-cleanup"), {FakeReply::json(200, json{{"text", "ok"}})});
        // Read before the epoch may advance, so the row with age 1 passes a number that is already
        // out of date when clean() starts.
        const quint64 before = ContentAccessEpoch::current();
        if (epochAge > 0)
            ContentAccessEpoch::advance();
        // A negative age passes no epoch at all; there is then nothing to compare, and the names
        // are sent.
        const std::optional<quint64> epoch = epochAge < 0 ? std::nullopt : std::optional<quint64>(before);
        QCOMPARE(QCoro::waitFor(VoiceCleanup::clean(QStringLiteral("put it in kimo taxes"), {QStringLiteral("Taxes")},
                                                    {QStringLiteral("Quimo Site")}, vocabulary(), epoch))
                     .value_or(QString()),
                 QStringLiteral("ok"));
        const json body = json::parse(bed.service->requests(QStringLiteral("/v2/voice-cleanup")).value(0).body.toStdString());
        QCOMPARE(QString::fromStdString(body["rawTranscript"].get<std::string>()), QStringLiteral("put it in kimo taxes"));
        // Withheld names leave an empty array in the body, not a missing member. The comparison is
        // with the exact compact form that dump() writes.
        QCOMPARE(body["folderNames"].dump(), std::string(namesSent ? R"(["Taxes"])" : "[]"));
        QCOMPARE(body["projectNames"].dump(), std::string(namesSent ? R"(["Quimo Site"])" : "[]"));
        QCOMPARE(body["vocabulary"].dump(), std::string(R"([{"target":"Quimo","variants":["Kimo"]}])"));
    }

    void aCancelledCallerSendsNothing()
    {
        ServiceTestBed bed;
        CancellationToken token;
        // Cancelled before the call, so no request may start. The result is still the raw
        // transcript and not an empty optional, which would read as a verdict to ignore it.
        token.cancel();
        QCOMPARE(QCoro::waitFor(VoiceCleanup::clean(QStringLiteral("raw"), {}, {}, {}, std::nullopt, token)).value_or(QString()),
                 QStringLiteral("raw"));
        QCOMPARE(bed.service->requestCount(QStringLiteral("/v2/voice-cleanup")), 0);
    }

    // Folder names gathered while the settings changed are not published.
    void preparationPublishesOnlyUnderItsEpoch()
    {
        TempHome home;
        // The path is split into its folder names, sorted and without the "~".
        VoiceCleanup::FolderPreparation fresh([] { return QStringList{QStringLiteral("~/Work/Taxes")}; });
        QCoro::waitFor(fresh.finished());
        QCOMPARE(fresh.ready().value_or(VoiceCleanup::FolderContext{}).names,
                 (QStringList{QStringLiteral("Taxes"), QStringLiteral("Work")}));

        // The semaphore starts at zero and holds the gathering back until the epoch has advanced;
        // without it the work could finish first and count as current. The gathering has to run on
        // another thread, as this one does the release. The gate is declared first so that it
        // outlives the preparation.
        QSemaphore gate;
        VoiceCleanup::FolderPreparation stale([&gate] {
            gate.acquire();
            return QStringList{QStringLiteral("~/Secret")};
        });
        ContentAccessEpoch::advance();
        gate.release();
        QCoro::waitFor(stale.finished());
        // A stale result is withheld, yet contextOrEmpty() still gives a usable value: no names,
        // marked with the epoch under which the preparation began.
        QVERIFY(!stale.ready());
        QCOMPARE(stale.contextOrEmpty().epoch, stale.epoch());
        QVERIFY(stale.contextOrEmpty().names.isEmpty());
    }
};

QTEST_GUILESS_MAIN(VoiceCleanupTest)
#include "tst_voicecleanup.moc"
