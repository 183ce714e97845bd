#pragma once

// What the whole-application tests share: the application started as the
// program starts it, the service's answers to a sort, in both of its forms,
// and the first-run flow answered as its screens do.

#include "../voice/SpeechFixtures.h"
#include "support/fakeservice/FakeHostedService.h"

#include "app/QuimoApplication.h"
#include "model/ContainerFactory.h"

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FilesFixture.h"
#include "store/SettingsManager.h"

#include "ui/onboarding/OnboardingFlow.h"

#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace quimo::test {

// What the application listens to: the machine's own input, or a stand-in
// microphone (a room with a little noise in it) that no device backs.
enum class Microphone { system, standIn };

// The application over the test's home as the program makes it: the
// window's loading begun before the store opens and handed to it; returned
// once its start-up work (after the first frame) is done. None, the test
// failed, where it could not start.
inline std::unique_ptr<QuimoApplication> startApplication(Microphone microphone = Microphone::system)
{
    std::unique_ptr<QQmlApplicationEngine> window = QuimoApplication::beginLoadingWindow();
    auto container = ContainerFactory::makeContainer();
    if (!container) {
        QTest::qFail("the store did not open", __FILE__, __LINE__);
        return nullptr;
    }
    auto app = std::make_unique<QuimoApplication>(std::move(container), std::move(window));
    if (microphone == Microphone::standIn)
        app->speech().setAudioInput(providerOf(Recording{}.silence(2.0, 0.002f)));
    QSignalSpy started(app.get(), &QuimoApplication::started);
    if (!app->start() || !app->mainWindow() || !started.wait(5000)) {
        QTest::qFail("the application did not start", __FILE__, __LINE__);
        return nullptr;
    }
    return app;
}

inline json moveCall(const QString &id, const QString &source, const QString &destination)
{
    const json arguments{{"source", source.toStdString()}, {"destination", destination.toStdString()}};
    return json{{"id", id.toStdString()}, {"type", "function"},
                {"function", {{"name", "move_file"}, {"arguments", arguments.dump()}}}};
}

inline json respondCall(const QString &voice)
{
    const json arguments{{"voice", voice.toStdString()}};
    return json{{"id", "respond-1"}, {"type", "function"},
                {"function", {{"name", "respond"}, {"arguments", arguments.dump()}}}};
}

// One round of the service's answer in the plain form, and the same calls
// as finished items of the streamed form.
inline std::pair<FakeReply, FakeReply> serviceRound(const json &call)
{
    const json message = {{"role", "assistant"}, {"tool_calls", json::array({call})}};
    const FakeReply plain = FakeReply::json(200, json{{"choices", json::array({json{{"message", message}}})}});
    const json item{{"type", "function_call"},
                    {"call_id", call["id"]},
                    {"name", call["function"]["name"]},
                    {"arguments", call["function"]["arguments"]}};
    const FakeReply streamed = FakeReply::events(
        {QByteArray::fromStdString(json{{"type", "response.created"}, {"response", {{"id", "r1"}}}}.dump()),
         QByteArray::fromStdString(json{{"type", "response.output_item.done"}, {"item", item}}.dump()),
         QByteArray::fromStdString(
             json{{"type", "response.completed"}, {"response", {{"id", "r1"}, {"usage", json::object()}}}}.dump())});
    return {plain, streamed};
}

// The service answers the next sort with these rounds, one per request.
inline void scriptSort(FakeHostedService &service, const QList<std::pair<FakeReply, FakeReply>> &rounds)
{
    QList<FakeReply> plain;
    QList<FakeReply> streamed;
    for (const auto &[p, s] : rounds) {
        plain << p;
        streamed << s;
    }
    service.clearScripts();
    service.clearRecord();
    service.script(QStringLiteral("/v2/sort"), plain);
    service.script(QStringLiteral("/v2/sort/stream"), streamed);
}

// A home as onboarding leaves it: ~/Documents and ~/Downloads approved with
// their references stored, ~/Downloads the inbox, arrivals taken in `arrivalMode`
// and the banner silent.
inline void prepareOnboardedDefaults(const QString &home, const QString &arrivalMode)
{
    mkdirs(home + QStringLiteral("/Downloads"));
    mkdirs(home + QStringLiteral("/Documents"));
    approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    BookmarkManager::saveBookmark(QStringLiteral("~/Downloads"));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("inboxPath"), QByteArray(R"(["~/Downloads"])"));
    defaults.setValue(SettingsManager::kOnboardingCompleteKey, true);
    defaults.setValue(SettingsManager::kAlphaContinuationSeenKey, true);
    defaults.setValue(QStringLiteral("quimo.arrival.mode"), arrivalMode);
    defaults.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
}

// The first-run flow answered as its screens answer it: ~/Documents approved,
// ~/Downloads the inbox, content access off, a week's Stash.
inline void answerFirstRun(onboarding::OnboardingFlow &flow, const QString &home)
{
    flow.setInputDeviceCheck([] { return true; }); // no sound hardware here
    flow.advance(QStringLiteral("welcome"));
    flow.submitProfile(QStringLiteral("Ada"), QString());
    flow.chooseContentAccess(false);
    flow.approveFolder(home + QStringLiteral("/Documents"));
    flow.chooseFolderAccess(false, flow.approvedFolderPaths());
    flow.confirmInboxes({QStringLiteral("~/Downloads")});
    flow.chooseStash(7);
    flow.setOtherChecksPass(true);
    flow.advance(QStringLiteral("hotkey"));
    QTRY_COMPARE(flow.currentStep(), QStringLiteral("done"));
    flow.advance(QStringLiteral("done"));
}

} // namespace quimo::test
