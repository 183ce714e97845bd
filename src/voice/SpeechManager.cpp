/*
 * Turns speech from an audio input into text, first over a streaming socket and, when that cannot
 * be set up, by recording a WAV file and uploading it. startListening replaces a running capture,
 * awaits runCapture and publishes the result unless its capture ID is no longer current. In
 * streaming, the tap fills a queue, runSender empties it into the socket and decides when to
 * finish, and the receive loop in streamingCapture assembles the transcript; the two share
 * StreamState under its lock. Cancelling goes through both the CaptureControl and the token, since
 * the two paths watch different ones.
 */
#include "SpeechManager.h"

#include "SpeechSocket.h"
#include "TempWavFile.h"
#include "TranscriptAssembly.h"
#include "VADState.h"

#include "service/ProxyClient.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QPointer>
#include <QWebSocket>

#include <chrono>
#include <cmath>
#include <limits>

namespace quimo {

namespace {

const QString kSpeechLog = QStringLiteral("SpeechManager");

// Fractions survive: 0.25 becomes 250000000 ns, where a cast to whole seconds would make it zero.
std::chrono::nanoseconds seconds(double s)
{
    return std::chrono::nanoseconds(qint64(s * 1e9));
}

// The state the socket sender and the receive loop share.
struct StreamState {
    std::mutex lock;
    bool ended = false;
    // Set under the lock before the message is sent, so that the end of audio is announced at most
    // once.
    bool audioDoneSent = false;
    double audioDoneSentAt = 0;
    bool hasSpeech = false;
    // Boot-clock seconds at which the transcript last grew; before hasSpeech is true it is only a
    // starting value.
    double lastGrowthAt = 0;
};

// The plain auto return type copies the result out from under the lock. f must not call locked()
// on the same state, since the mutex is not recursive.
template <typename F>
auto locked(StreamState &state, F f)
{
    std::lock_guard guard(state.lock);
    return f(state);
}

// What the sender needs, kept alive by both sides.
struct StreamShared {
    std::shared_ptr<CaptureControl> control;
    SpeechManager::Callbacks callbacks;
    CaptureLimits limits;
    StreamState state;
    PcmByteQueue queue{98304};
    VADState vad;
    QPointer<QWebSocket> socket;
    // Separate from the capture's own token: streamingCapture cancels it to wake the sender from
    // its sleep once receiving has ended.
    CancellationToken senderToken;
    // Resumed when runSender leaves its loop; streamingCapture waits for it before it lets go of
    // the socket.
    OneShotSignal senderDone;

    void closeSocket()
    {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeNormal);
    }
};

// Sends the last audio and the end-of-audio message; false when the stream ended.
bool sendAudioDone(StreamShared &s)
{
    s.control->logTiming(QStringLiteral("audio_done_begin"));
    if (s.callbacks.onCountdown)
        s.callbacks.onCountdown(std::nullopt);
    // Audio queued since the last pass has to go out before audio.done, otherwise the final words
    // would be missing from the stream.
    if (auto bytes = s.queue.drain(); bytes && s.socket)
        s.socket->sendBinaryMessage(*bytes);
    const qint64 sent = s.socket ? s.socket->sendTextMessage(QStringLiteral("{\"type\":\"audio.done\"}")) : -1;
    // A missing socket counts as -1 and so takes the same way out. With no audio.done sent there
    // is no transcript.done to wait for, so the stream is ended at once.
    if (sent <= 0) {
        Log::info(kSpeechLog, QStringLiteral("audio.done send failed — force closing: %1")
                                  .arg(s.socket ? s.socket->errorString() : QStringLiteral("the socket is gone")));
        locked(s.state, [](StreamState &st) { st.ended = true; });
        s.closeSocket();
        return false;
    }
    return true;
}

QCoro::Task<void> runSender(std::shared_ptr<StreamShared> s)
{
    // Elapsed time counts from here, after the socket has answered and the device has started, so
    // connecting does not use up noTranscript or softCap.
    const double started = CaptureControl::uptimeSeconds();
    const auto &limits = s->limits;
    while (true) {
        if (s->senderToken.isCancelled() || locked(s->state, [](StreamState &st) { return st.ended; }))
            break;
        if (s->control->cancelRequested()) {
            Log::info(kSpeechLog, QStringLiteral("stt-stream cancelled — discarding"));
            if (s->callbacks.onCountdown)
                s->callbacks.onCountdown(std::nullopt);
            locked(s->state, [](StreamState &st) { st.ended = true; });
            s->closeSocket();
            break;
        }
        const bool audioDone = locked(s->state, [](StreamState &st) { return st.audioDoneSent; });
        // After audio.done nothing more is drained; the server has been told that the audio is
        // over.
        std::optional<QByteArray> bytes = audioDone ? std::nullopt : s->queue.drain();
        if (bytes && s->socket) {
            s->socket->sendBinaryMessage(*bytes);
            // Let the socket write before the next pass.
            co_await Clock::system().sleep(std::chrono::milliseconds(1), s->senderToken);
        } else {
            co_await Clock::system().sleep(seconds(limits.senderIdle), s->senderToken);
        }
        if (s->senderToken.isCancelled())
            break;

        // The checks.
        const double now = CaptureControl::uptimeSeconds();
        const double elapsed = now - started;
        // The four values are copied under one lock so that they belong to the same moment.
        const auto [hasSpeech, lastGrowthAt, doneSent, doneAt] = locked(s->state, [](StreamState &st) {
            return std::tuple{st.hasSpeech, st.lastGrowthAt, st.audioDoneSent, st.audioDoneSentAt};
        });
        // Before the first words there is nothing to be quiet after, so the value is 0 and the
        // noTranscript limit applies instead.
        const double quiet = hasSpeech ? now - lastGrowthAt : 0.0;
        if (s->callbacks.onQuiet)
            s->callbacks.onQuiet(quiet);
        if (doneSent) {
            if (now - doneAt > limits.doneAfterAudioDone) {
                Log::info(kSpeechLog, QStringLiteral("no transcript.done %1s after audio.done — force closing")
                                          .arg(limits.doneAfterAudioDone, 0, 'f', 0));
                locked(s->state, [](StreamState &st) { st.ended = true; });
                s->closeSocket();
                break;
            }
            continue;
        }
        if (!hasSpeech && elapsed > limits.noTranscript) {
            Log::info(kSpeechLog,
                      QStringLiteral("stt-stream no speech in %1s — abandoning").arg(limits.noTranscript, 0, 'f', 0));
            if (s->callbacks.onCountdown)
                s->callbacks.onCountdown(std::nullopt);
            locked(s->state, [](StreamState &st) { st.ended = true; });
            s->closeSocket();
            break;
        }
        bool stalled = false;
        std::optional<double> countdown;
        if (s->control->mode() == CaptureControl::Mode::automatic && hasSpeech) {
            // Voice times come from VADState's own clock, so their age is taken with that clock
            // and not with now, which is boot time. No voice yet gives infinity, which leaves the
            // decision to the transcript.
            const auto last = s->vad.snapshot().lastVoiceTime;
            const double voiceAge = last ? VADState::wallClockNow() - *last : std::numeric_limits<double>::infinity();
            // Both the transcript and the voice must have been still long enough, but stallHard
            // ends the wait whatever the voice level does. With limits of 3, 2 and 8 s, for
            // example, quiet 4 and voiceAge 0.5 give min(max(-1, 1.5), 4) = 1.5 s left; at quiet 8
            // the last term is 0 and the stream counts as stalled.
            const double remaining = std::min(std::max(limits.stallAfterGrowth - quiet, limits.stallVoiceSilence - voiceAge),
                                              limits.stallHard - quiet);
            if (remaining <= 0)
                stalled = true;
            else if (remaining <= limits.countdownShown)
                countdown = remaining;
        }
        // Sent on each pass that gets here, so a countdown disappears with nullopt as soon as new
        // words or voice push the limit away.
        if (s->callbacks.onCountdown)
            s->callbacks.onCountdown(countdown);

        const bool finish = s->control->finishRequested();
        if (finish || elapsed > limits.softCap) {
            const bool first = locked(s->state, [](StreamState &st) {
                if (st.audioDoneSent)
                    return false;
                st.audioDoneSent = true;
                st.audioDoneSentAt = CaptureControl::uptimeSeconds();
                return true;
            });
            if (!first)
                continue;
            if (elapsed > limits.softCap && !finish)
                Log::info(kSpeechLog, QStringLiteral("soft cap %1s — finalizing before server ceiling").arg(limits.softCap, 0, 'f', 0));
            if (!sendAudioDone(*s))
                break;
            continue;
        }
        if (stalled) {
            // The stall was judged on a copy, and the transcript may have grown since. Without
            // growth, fresh - lastGrowthAt is at least quiet and the test passes; after growth it
            // is small, for example 0.1 against a quiet of 3, and the stream goes on.
            const bool go = locked(s->state, [quiet, &limits](StreamState &st) {
                const double fresh = CaptureControl::uptimeSeconds();
                if (st.audioDoneSent || !st.hasSpeech || std::min(quiet, limits.stallHard) > fresh - st.lastGrowthAt)
                    return false;
                st.audioDoneSent = true;
                st.audioDoneSentAt = fresh;
                return true;
            });
            if (!go)
                continue;
            Log::info(kSpeechLog, QStringLiteral("transcript stall %1s — finishing").arg(quiet, 0, 'f', 2));
            if (!sendAudioDone(*s))
                break;
        }
    }
    // Each way out of the loop is a break that leads here; a return would leave streamingCapture
    // waiting for the signal.
    s->senderDone.resume({});
}

} // namespace

SpeechManager::SpeechManager(QObject *parent) : SpeechManager(AudioInputProvider::device(), parent) {}

SpeechManager::SpeechManager(AudioInputProvider input, QObject *parent) : QObject(parent), m_input(std::move(input)) {}

// A running capture may outlive this object: its coroutines hold copies of what they need, and
// startListening checks self before touching members.
SpeechManager::~SpeechManager()
{
    if (m_activeControl)
        m_activeControl->cancel();
    if (m_activeCaptureTask)
        m_activeCaptureTask->cancel();
}

bool SpeechManager::microphoneAvailable() const
{
    // An empty std::function would throw when called, so a provider without available counts as no
    // microphone.
    return m_input.available && m_input.available();
}

void SpeechManager::reportMicrophoneAtStartup(const AudioInputProvider &input)
{
    if (input.available && input.available())
        return;
    Log::info(kSpeechLog, QStringLiteral("launch — no input device; speaking works once one is connected, input modes kept"));
}

QCoro::Task<std::optional<QString>> SpeechManager::startListening(CaptureControl::Mode mode)
{
    if (!microphoneAvailable()) {
        Log::info(kSpeechLog, QStringLiteral("BAILING — no input device"));
        co_return std::nullopt;
    }
    // Both cancels are needed: the stream's sender polls the control, while the batch loop and its
    // upload are given the token.
    if (m_activeControl)
        m_activeControl->cancel();
    if (m_activeCaptureTask)
        m_activeCaptureTask->cancel();
    const QUuid captureID = QUuid::createUuid();
    // From here on, callbacks still queued from an earlier capture fail the ID test and cannot
    // overwrite the values reset below.
    m_activeCaptureID = captureID;
    setPartial(QString());
    setLevel(0);
    setQuiet(0);
    setCountdown(std::nullopt);
    setListening(true);
    auto control = std::make_shared<CaptureControl>(mode);
    m_activeControl = control;
    CancellationToken task;
    m_activeCaptureTask = task;

    // Each callback hops to the main thread and writes only while its capture is current.
    QPointer<SpeechManager> self(this);
    auto current = [self, captureID] { return self && self->m_activeCaptureID == captureID; };
    auto post = [self](std::function<void()> f) {
        if (self)
            QMetaObject::invokeMethod(self.data(), std::move(f), Qt::QueuedConnection);
    };
    Callbacks callbacks;
    // The ID is tested inside the posted function, at delivery, because a capture can be replaced
    // while its update waits in the queue.
    callbacks.onLevel = [=](float v) { post([=] { if (current()) self->setLevel(v); }); };
    callbacks.onQuiet = [=](double v) { post([=] { if (current()) self->setQuiet(v); }); };
    callbacks.onPartial = [=](QString v) { post([=] { if (current()) self->setPartial(v); }); };
    callbacks.onCountdown = [=](std::optional<double> v) { post([=] { if (current()) self->setCountdown(v); }); };

    const std::optional<QString> result = co_await runCapture(control, m_input, callbacks, m_limits, task);

    // The manager may have been destroyed, stopped or restarted during the await; then the state
    // is no longer this capture's and is left alone, while the caller still gets the result.
    if (self && self->m_activeCaptureID == captureID) {
        self->m_activeCaptureTask.reset();
        self->m_activeCaptureID.reset();
        self->setListening(false);
        self->setLevel(0);
        self->setCountdown(std::nullopt);
        if (result)
            self->setPartial(*result);
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> SpeechManager::runCapture(std::shared_ptr<CaptureControl> control,
                                                              AudioInputProvider input, Callbacks callbacks,
                                                              CaptureLimits limits, CancellationToken token)
{
    const StreamOutcome outcome = co_await streamingCapture(control, input, callbacks, limits, token);
    // Unavailable means that streaming never got going. An available stream without text was
    // cancelled or heard nothing, and a batch recording must not follow it.
    if (!outcome.unavailable)
        co_return outcome.text;
    Log::info(kSpeechLog, QStringLiteral("streaming unavailable — falling back to batch"));
    co_return co_await captureAndTranscribe(control, input, callbacks.onLevel, callbacks.onQuiet, limits, token);
}

void SpeechManager::stopListening()
{
    setListening(false);
    setCountdown(std::nullopt);
    if (m_activeControl)
        m_activeControl->cancel();
    if (m_activeCaptureTask)
        m_activeCaptureTask->cancel();
    m_activeControl.reset();
    // Without an ID, late callbacks and the end of startListening write nothing, so the state set
    // above stays.
    m_activeCaptureID.reset();
}

void SpeechManager::requestFinish()
{
    if (m_activeControl)
        m_activeControl->requestFinish();
}

// Waits for the socket first and opens the device only after it has answered. A failure up to the
// start of the device returns unavailable, so that runCapture records a batch instead; a stream
// that breaks off later keeps the text received so far.
QCoro::Task<SpeechManager::StreamOutcome> SpeechManager::streamingCapture(std::shared_ptr<CaptureControl> control,
                                                                          AudioInputProvider input, Callbacks callbacks,
                                                                          CaptureLimits limits, CancellationToken token)
{
    const StreamOutcome unavailable{true, std::nullopt};
    auto made = ProxyClient::makeSttStreamTask();
    if (!made) {
        Log::info(kSpeechLog, QStringLiteral("stt-stream signing failed: %1").arg(made.error().description()));
        co_return unavailable;
    }
    if (!*made)
        co_return unavailable;
    SttStreamTask task = std::move((*made)->first);
    QWebSocket *socket = task.socket.get();
    SpeechSocketInbox inbox(socket);
    auto closeSocket = [socket] { socket->close(QWebSocketProtocol::CloseCodeNormal); };

    task.resume();
    CancellationToken readyTimer;
    // A lambda without captures, because a coroutine's captures live in the lambda object, which
    // is gone after this statement; parameters are copied into the coroutine frame.
    [](QPointer<QWebSocket> socket, CancellationToken timer, double timeout) -> QCoro::Task<void> {
        const bool slept = co_await Clock::system().sleep(seconds(timeout), timer);
        if (!slept || timer.isCancelled() || !socket)
            co_return;
        Log::info(kSpeechLog, QStringLiteral("stt-stream ready timeout — cancelling upgrade"));
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        socket->abort();
    }(QPointer<QWebSocket>(socket), readyTimer, limits.readyTimeout);

    const SpeechSocketMessage first = co_await inbox.next();
    if (first.kind == SpeechSocketMessage::Kind::closed) {
        Log::info(kSpeechLog, QStringLiteral("stt-stream upgrade failed: %1").arg(first.text));
        closeSocket();
        readyTimer.cancel();
        co_return unavailable;
    }
    // An answer has come, so the timer must not close a stream that is now in use.
    readyTimer.cancel();
    // Only an error text refuses the stream; another first message is accepted, and it is not
    // handed to the transcript.
    if (first.kind == SpeechSocketMessage::Kind::text && !first.text.contains(QLatin1String("transcript.created")) &&
        first.text.contains(QLatin1String("\"error\""))) {
        closeSocket();
        co_return unavailable;
    }
    // Cancelled while connecting: reported as available with no text, which keeps runCapture from
    // starting a batch recording.
    if (token.isCancelled() || control->cancelRequested()) {
        closeSocket();
        co_return StreamOutcome{false, std::nullopt};
    }

    // Audio set-up.
    auto shared = std::make_shared<StreamShared>();
    shared->control = control;
    shared->callbacks = callbacks;
    shared->limits = limits;
    shared->socket = socket;
    std::unique_ptr<AudioInput> device = input.make ? input.make() : nullptr;
    if (!device) {
        closeSocket();
        co_return unavailable;
    }
    const auto format = device->open();
    if (!format) {
        closeSocket();
        co_return unavailable;
    }
    CaptureBlocks::Sinks sinks;
    sinks.onLevel = callbacks.onLevel;
    // The sinks share ownership of the state, so a late block still finds the detector and the
    // queue alive.
    sinks.onBlockLevel = [shared](float level) { shared->vad.process(level); };
    sinks.onAudio = [shared](std::span<const float> mono) {
        QByteArray bytes;
        appendPcm16(bytes, mono);
        shared->queue.append(bytes);
    };
    auto blocks = CaptureBlocks::make(*format, sinks);
    if (!blocks) {
        closeSocket();
        co_return unavailable;
    }
    std::shared_ptr<CaptureBlocks> tap(std::move(*blocks));
    if (auto started = device->start([tap](const float *data, qsizetype frames) { tap->push(data, frames); }); !started) {
        closeSocket();
        co_return unavailable;
    }
    Log::info(kSpeechLog, QStringLiteral("stt-stream listening"));
    shared->state.lastGrowthAt = CaptureControl::uptimeSeconds();
    // Not awaited: the sender runs alongside the loop below and signals senderDone when it ends.
    runSender(shared);

    TranscriptAssembly transcript;
    while (!locked(shared->state, [](StreamState &st) { return st.ended; })) {
        // The ended flag is read only between messages, which is why the sender also closes the
        // socket when it ends the stream.
        const SpeechSocketMessage message = co_await inbox.next();
        if (message.kind == SpeechSocketMessage::Kind::closed)
            break;
        if (message.kind != SpeechSocketMessage::Kind::text)
            continue;
        // With exceptions off, bad JSON gives a discarded value, which fails is_object() and is
        // skipped.
        const json parsed = json::parse(message.text.toStdString(), nullptr, false);
        if (!parsed.is_object() || !parsed.contains("type") || !parsed["type"].is_string())
            continue;
        const std::string type = parsed["type"].get<std::string>();
        if (type == "transcript.partial") {
            const auto text = parsed.find("text");
            const auto final = parsed.find("speech_final");
            const QString x = text != parsed.end() && text->is_string() ? QString::fromStdString(text->get<std::string>())
                                                                        : QString();
            const bool speechFinal = final != parsed.end() && final->is_boolean() && final->get<bool>();
            const auto update = transcript.apply(x, speechFinal);
            if (update.grew)
                locked(shared->state, [](StreamState &st) {
                    st.hasSpeech = true;
                    st.lastGrowthAt = CaptureControl::uptimeSeconds();
                });
            if (update.displayChanged && callbacks.onPartial)
                callbacks.onPartial(transcript.displayed());
        } else if (type == "transcript.done") {
            control->logTiming(QStringLiteral("transcript_done"));
            locked(shared->state, [](StreamState &st) { st.ended = true; });
        } else if (type == "error") {
            Log::info(kSpeechLog, QStringLiteral("stt-stream error event: %1").arg(message.text));
            locked(shared->state, [](StreamState &st) { st.ended = true; });
        }
    }

    // Finishing.
    locked(shared->state, [](StreamState &st) { st.ended = true; });
    shared->senderToken.cancel();
    device->stop();
    closeSocket();
    // The sender may still be inside its sleep; waiting here keeps the socket alive until the
    // sender is done with it.
    co_await shared->senderDone;
    shared->socket = nullptr;
    const QString text = transcript.finish();
    readyTimer.cancel();
    if (control->cancelRequested())
        co_return StreamOutcome{false, std::nullopt};
    co_return StreamOutcome{false, text.isEmpty() ? std::nullopt : std::optional<QString>(text)};
}

// Records into a temporary WAV file, judging speech by block levels alone, then uploads it once. A
// missing device, silence, cancellation and a failed upload all give nullopt; the log tells most
// of them apart.
QCoro::Task<std::optional<QString>> SpeechManager::captureAndTranscribe(std::shared_ptr<CaptureControl> control,
                                                                        AudioInputProvider input,
                                                                        std::function<void(float)> onLevel,
                                                                        std::function<void(double)> onQuiet,
                                                                        CaptureLimits limits, CancellationToken token)
{
    auto level = [&onLevel](float v) {
        if (onLevel)
            onLevel(v);
    };
    std::unique_ptr<AudioInput> device = input.make ? input.make() : nullptr;
    // A missing device is turned into an error, so one test covers both cases, and channels is
    // read only when a format exists.
    const auto format = device ? device->open() : std::expected<AudioInputFormat, QString>(std::unexpected(QString()));
    if (!format || format->channels <= 0) {
        Log::info(kSpeechLog, QStringLiteral("BAILING — no input channels"));
        co_return std::nullopt;
    }
    auto created = TempWavFile::create();
    if (!created) {
        Log::info(kSpeechLog, QStringLiteral("BAILING — couldn't create audio file: %1").arg(created.error()));
        level(0);
        co_return std::nullopt;
    }
    std::shared_ptr<TempWavFile> file(std::move(*created)); // deleted on every way out
    auto vad = std::make_shared<VADState>();
    CaptureBlocks::Sinks sinks;
    sinks.onLevel = onLevel;
    sinks.onBlockLevel = [vad](float v) { vad->process(v); };
    sinks.onAudio = [file](std::span<const float> mono) { file->append(mono); };
    sinks.onConverterError = [] { Log::info(kSpeechLog, QStringLiteral("converter error: unknown")); };
    auto blocks = CaptureBlocks::make(*format, sinks);
    if (!blocks) {
        Log::info(kSpeechLog, QStringLiteral("BAILING — couldn't construct the resampler"));
        level(0);
        co_return std::nullopt;
    }
    std::shared_ptr<CaptureBlocks> tap(std::move(*blocks));
    if (auto started = device->start([tap](const float *data, qsizetype frames) { tap->push(data, frames); }); !started) {
        Log::info(kSpeechLog, QStringLiteral("BAILING — audio engine failed: %1").arg(started.error()));
        level(0);
        co_return std::nullopt;
    }
    Log::info(kSpeechLog, QStringLiteral("audio tap installed + engine started"));
    Log::info(kSpeechLog, QStringLiteral("listening"));
    const double start = VADState::wallClockNow();
    const auto mode = control->mode();
    const bool automatic = mode == CaptureControl::Mode::automatic;

    // Stops the device before removing the file, as the tap appends to it while audio is
    // delivered.
    auto abandon = [&] {
        device->stop();
        level(0);
        file->remove();
    };

    while (!token.isCancelled()) {
        co_await Clock::system().sleep(seconds(limits.poll), token);
        if (token.isCancelled())
            break;
        const auto snap = vad->snapshot();
        const double now = VADState::wallClockNow();
        const double voiceAge = snap.lastVoiceTime ? now - *snap.lastVoiceTime : std::numeric_limits<double>::infinity();
        const double elapsed = now - start;
        if (onQuiet)
            onQuiet(snap.detected && std::isfinite(voiceAge) ? voiceAge : 0.0);
        if (control->finishRequested()) {
            if (snap.detected) {
                Log::info(kSpeechLog, QStringLiteral("manual finish — ending capture"));
                break;
            }
            Log::info(kSpeechLog, QStringLiteral("manual finish before speech — cancelling"));
            abandon();
            co_return std::nullopt;
        }
        if (snap.detected) {
            // Only automatic mode ends on silence; in manual mode a pause is kept until finishing
            // is requested or longestManual is passed.
            if (automatic && voiceAge > limits.silenceAfterSpeech) {
                Log::info(kSpeechLog, QStringLiteral("silence timeout (%1s) — ending capture").arg(voiceAge, 0, 'f', 2));
                break;
            }
            const double longest = automatic ? limits.longestAutomatic : limits.longestManual;
            if (elapsed > longest) {
                Log::info(kSpeechLog, QStringLiteral("max capture (%1s) reached — ending capture (noisy room?)")
                                          .arg(longest, 0, 'f', 0));
                break;
            }
        } else {
            const double limit = automatic ? limits.noSpeechAutomatic : limits.noSpeechManual;
            if (elapsed > limit) {
                Log::info(kSpeechLog, QStringLiteral("no speech in %1s — finishing").arg(limit, 0, 'f', 0));
                abandon();
                co_return std::nullopt;
            }
        }
    }

    device->stop();
    // After stop(), once the device has been told to end delivery, and before finishAndRead(), so
    // that what the flush yields still gets into the file.
    tap->flush();
    level(0);
    // Cancellation leaves the loop just as a normal end does, so it is told apart here, before
    // anything is uploaded.
    if (token.isCancelled()) {
        file->remove();
        co_return std::nullopt;
    }
    const auto data = file->finishAndRead();
    file->remove();
    if (!data) {
        Log::info(kSpeechLog, QStringLiteral("couldn't read captured audio: %1").arg(data.error()));
        co_return std::nullopt;
    }
    if (data->size() <= 44) {
        Log::info(kSpeechLog, QStringLiteral("captured 0 bytes — no upload"));
        co_return std::nullopt;
    }
    Log::info(kSpeechLog, QStringLiteral("uploading %1 bytes to /v2/stt").arg(data->size()));
    const auto answer = co_await ProxyClient::sendStt(*data, QStringLiteral("audio/wav"), ActionType::voice, token);
    if (!answer) {
        Log::info(kSpeechLog, QStringLiteral("STT upload failed: %1").arg(answer.error().description()));
        co_return std::nullopt;
    }
    const json parsed = json::parse(answer->body.toStdString(), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("text") || !parsed["text"].is_string()) {
        Log::info(kSpeechLog, QStringLiteral("malformed STT response"));
        co_return std::nullopt;
    }
    // Trimmed first, so that an answer of only spaces counts as no text.
    const QString text = QString::fromStdString(parsed["text"].get<std::string>()).trimmed();
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// Stores the value and emits only on a change, as the setters below do: setting true twice gives
// one signal.
void SpeechManager::setListening(bool value)
{
    if (std::exchange(m_isListening, value) != value)
        emit isListeningChanged();
}

void SpeechManager::setPartial(const QString &value)
{
    if (std::exchange(m_partialTranscript, value) != value)
        emit partialTranscriptChanged();
}

void SpeechManager::setLevel(float value)
{
    if (std::exchange(m_audioLevel, value) != value)
        emit audioLevelChanged();
}

void SpeechManager::setQuiet(double value)
{
    if (std::exchange(m_quietSeconds, value) != value)
        emit quietSecondsChanged();
}

// Two empty optionals compare equal, so the sender's repeated nullopt on each pass causes no
// signal.
void SpeechManager::setCountdown(std::optional<double> value)
{
    if (std::exchange(m_finishCountdown, value) != value)
        emit finishCountdownChanged();
}

} // namespace quimo
