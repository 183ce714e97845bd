/*
 * Drives the chat screen: it holds the state of composer, panels and surface and turns what the
 * user does into engine requests. setServices connects engine, dictation and hand-offs, and
 * changed() tells the screen to read its state again. A message goes from sendMessage or
 * sendSuggestion through sendAndRecord into the runSend coroutine, which holds weak pointers
 * because the screen can go while a turn runs. Requests from elsewhere wait in the services until
 * handlePendingRequest can take them, and it is run again when a turn or summary ends. Guided
 * flows keep their choices in m_panels and are compiled into a message at sending.
 */
#include "ChatScreenModel.h"

#include "ui/design/NameDisplay.h"
#include "ui/transcript/TranscriptMessage.h"

#include "AttachGate.h"
#include "ChatFlows.h"
#include "ChatScreenRules.h"

#include "chat/ChatEngine.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "tools/ToolExecutor.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace quimo::chatui {

namespace R = ChatScreenRules;

namespace {

const QString kLog = QStringLiteral("ChatView");

// The send runs to its end even when the screen goes away; only the
// history record and nothing of the screen is touched afterwards.
QCoro::Task<void> runSend(QPointer<chat::ChatEngine> engine, QPointer<ChatScreenServices> services,
                          chat::ChatEngine::SendRequest request, QPointer<ChatScreenModel> screen = {},
                          std::function<void(std::optional<agent::CreatedProject>)> created = {},
                          std::function<QString(const std::vector<ProjectSnapshot> &)> compose = {})
{
    if (!engine)
        co_return;
    if (services && services->projects) {
        auto reading = services->projects();
        // The wait can outlast the engine, so its pointer is tested again before anything is sent.
        request.projects = co_await reading;
        if (!engine)
            co_return;
    }
    // The compose function needs the projects read above, so its text can be made only now; it
    // replaces the one in the request.
    if (compose)
        request.text = compose(request.projects);
    // The engine records the turn's moves in history before it answers.
    co_await engine->send(std::move(request));
    // A project the turn made is offered by the screen that sent it, when
    // that screen is still there; otherwise the next send drops it.
    if (engine && screen && created)
        created(engine->takeLastCreatedProject());
}

// The guided sort: the send and its history record as for any message, and
// the guide hears of the end whatever became of the send.
QCoro::Task<void> runGuidedSort(QPointer<chat::ChatEngine> engine, QPointer<ChatScreenServices> services,
                                std::shared_ptr<FirstChatGuidance> guide, chat::ChatEngine::SendRequest request,
                                std::optional<QString> threadId)
{
    co_await runSend(engine, services, std::move(request));
    // The shared pointer held by this coroutine keeps the guide alive up to this call, even when
    // the screen that started the sort is gone.
    guide->sortFinished(threadId);
}

QCoro::Task<void> countFolder(QPointer<ChatScreenModel> screen, QString path,
                              std::function<void(const QString &, qint64)> apply)
{
    // The walk blocks, so it runs on a worker, and the approved folders are read there as well.
    // The path is copied into the lambda, which runs on another thread.
    auto task = runOnWorker([path] { return ChatFolders::recursiveCounts(path, ToolExecutor::loadApprovedExpandedPaths()); });
    const ChatFolders::Counts counts = co_await task;
    // The callers' apply functions hold a bare pointer to the screen, so they may run only while
    // it exists. A walk that gave up delivers the largest int as its count.
    if (screen)
        apply(path, counts.files);
}

QCoro::Task<void> runSummary(QPointer<chat::ChatEngine> engine, QPointer<ChatScreenModel> screen,
                             std::function<void(bool)> done)
{
    if (!engine)
        co_return;
    const auto summary = co_await engine->summarizeAndContinue();
    // The done function uses the screen through a bare pointer as well, hence the test after the
    // wait.
    if (screen)
        done(summary.has_value());
}

// The exchanges a hotkey hand-off brings along: its thread, else the one
// question and its answer, else none.
QList<ChatExchange> hotkeyExchanges(const ChatRequest &request)
{
    QList<ChatExchange> out;
    // A thread that is not empty decides alone: the single question below is not consulted, even
    // when the thread's entries turn out to hold nothing.
    if (request.hotkeyThread && !request.hotkeyThread->isEmpty()) {
        for (const auto &exchange : *request.hotkeyThread)
            if (exchange)
                out << *exchange;
        return out;
    }
    // Both halves are needed; an answer without its question makes no exchange.
    if (request.hotkeyResult && request.voiceText) {
        ChatExchange one;
        one.userMessage = *request.voiceText;
        one.result = *request.hotkeyResult;
        out << one;
    }
    return out;
}

QCoro::Task<void> readProjects(QPointer<ChatScreenServices> services, QPointer<ChatFlowPanels> panels)
{
    if (!services || !services->projects)
        co_return;
    auto reading = services->projects();
    std::vector<ProjectSnapshot> projects = co_await reading;
    // The panels are a member of the screen and go with it, which this weak pointer notices after
    // the wait.
    if (panels)
        panels->setProjects(std::move(projects));
}

} // namespace

ChatScreenModel::ChatScreenModel(QObject *parent)
    : QObject(parent)
    , m_pending(new TranscriptMessage(this))
{
    m_pending->setPending(true);
    // The quip for a count of zero stands until setServices supplies the real number.
    m_quip = R::greetingQuip(0);
    connect(&m_panels, &ChatFlowPanels::changed, this, [this] { changed(); });
    // The counts arrive later, one folder at a time as its walk ends, and find their entry by the
    // path.
    connect(&m_panels, &ChatFlowPanels::cleanFoldersAdded, this, [this](const QStringList &paths) {
        for (const QString &path : paths)
            countFolder(this, path, [this](const QString &p, qint64 files) { m_panels.setCleanFolderCount(p, files); });
    });
    // The approved folders are read each time the factory is asked, so a new admitter knows the
    // present ones; the list it captured stays the same for as long as it is used.
    m_panels.setAdmitterFactory([this]() -> std::function<bool(const QString &)> {
        if (m_services && m_services->folderAdmitted)
            return m_services->folderAdmitted;
        const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
        return [roots](const QString &path) { return FileAccessPolicy::allows(path, roots); };
    });
}

ChatScreenModel::~ChatScreenModel()
{
    // A dictation started here must not go on listening once the screen is gone.
    stopDictation();
}

chat::ChatEngine *ChatScreenModel::engine() const
{
    // Null without services, so the result is tested before use. The other way round, an engine
    // that is not null means that m_services is set, and several methods below rely on that.
    return m_services ? m_services->engine.data() : nullptr;
}

void ChatScreenModel::setServices(ChatScreenServices *services)
{
    if (m_services == services)
        return;
    // The connections to the former engine and services are cut first, or their signals would go
    // on changing a screen that follows others now.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_services = services;
    m_dictation = services && services->dictation ? services->dictation() : nullptr;
    // This is a plain callback and not a Qt connection, so it does not end with the screen; the
    // weak pointer makes a late call do nothing.
    if (m_dictation)
        m_dictation->onLiveChange([self = QPointer<ChatScreenModel>(this)] {
            if (self)
                emit self->dictationLiveChanged();
        });
    // Without a counter of its own the service leaves it to inboxCountFromDefaults, which lists
    // the approved folders on the calling thread.
    if (services)
        m_quip = R::greetingQuip(services->inboxFileCount ? services->inboxFileCount()
                                                          : ChatFolders::inboxCountFromDefaults());
    // Replaces the model's default row objects by TranscriptMessage. The hooks are set before
    // follow(), so that they are in place when a view first asks for a row of the new transcript.
    m_messages.setRowObjects({
        [this](const agent::ChatMessage &message, QObject *owner) -> QObject * {
            auto *row = new TranscriptMessage(owner);
            row->setMessage(message);
            // The screen sends a chip's prompt, so the newest answer shows its chips.
            row->setSuggestionsEnabled(true);
            if (m_services)
                row->setUndo(m_services->moveUndo);
            connect(row, &TranscriptMessage::suggestionChosen, this, &ChatScreenModel::sendSuggestion);
            connect(row, &TranscriptMessage::referenceRequested, this, &ChatScreenModel::referenceFile);
            return row;
        },
        [](QObject *object, const agent::ChatMessage &message) {
            if (auto *row = qobject_cast<TranscriptMessage *>(object))
                row->setMessage(message);
        },
    });
    m_messages.follow(engine());
    if (auto *e = engine()) {
        // Starting values for the two end-of-work tests below. Without them a turn that was
        // already running when the services were set would end unnoticed, and a waiting request
        // would not be taken then.
        m_wasLoading = e->isLoading();
        m_wasSummarizing = e->isSummarizing();
        auto refresh = [this] { changed(); };
        // The pending bubble is refreshed before changed() goes out, so whoever reads it in answer
        // to the signal finds the live text.
        auto live = [this] {
            followLive();
            changed();
        };
        // The engine may be in the middle of a turn already, in which case the bubble needs its
        // text without waiting for a signal.
        followLive();
        m_connections << connect(e, &chat::ChatEngine::messagesChanged, this, refresh)
                      << connect(e, &chat::ChatEngine::liveThinkingChanged, this, live)
                      << connect(e, &chat::ChatEngine::liveToolNameChanged, this, live)
                      << connect(e, &chat::ChatEngine::isLoadingChanged, this, [this] {
                             // Only the step from loading to idle counts as an end. It retries a
                             // request that handlePendingRequest left waiting, and it does so
                             // after changed(), so the screen already shows the ended turn.
                             const bool loading = engine() && engine()->isLoading();
                             const bool ended = m_wasLoading && !loading;
                             m_wasLoading = loading;
                             changed();
                             if (ended)
                                 handlePendingRequest();
                         })
                      << connect(e, &chat::ChatEngine::isSummarizingChanged, this, [this] {
                             // The same test for the summary: a hand-off that was refused while
                             // the thread rolled over gets its next chance here.
                             const bool summarizing = engine() && engine()->isSummarizing();
                             const bool ended = m_wasSummarizing && !summarizing;
                             m_wasSummarizing = summarizing;
                             changed();
                             if (ended)
                                 handlePendingRequest();
                         });
    }
    if (services) {
        m_connections << connect(services, &ChatScreenServices::pendingRequestChanged, this,
                                 [this] { handlePendingRequest(); })
                      << connect(services, &ChatScreenServices::firstChatChanged, this, [this] { changed(); })
                      << connect(services, &ChatScreenServices::folderSortRequested, this,
                                 [this](const QVariantMap &info) { handleFolderSortHandoff(info); });
    }
    emit servicesChanged();
    changed();
}

// --- What the screen shows -------------------------------------------------

bool ChatScreenModel::guideActive() const
{
    return m_services && m_services->firstChat && m_services->firstChat->active();
}

bool ChatScreenModel::showsEmptyState() const
{
    return m_messages.count() == 0 && m_activeFlow.isEmpty() && !guideActive();
}

// Only over the empty surface: the conversation has its own header row, and
// both at once would draw the thread controls twice.
bool ChatScreenModel::showsEmptyHeader() const
{
    return m_surfaceMode == ChatSurfaceMode::emptyChat && showsEmptyState();
}

void ChatScreenModel::setSurfaceMode(const QString &raw)
{
    const std::optional<ChatSurfaceMode> mode = chatSurfaceModeFromRaw(raw);
    // An unknown name leaves the mode as it is. The present mode is passed over too, so a value
    // bound back from the window causes no further signal.
    if (!mode || *mode == m_surfaceMode)
        return;
    m_surfaceMode = *mode;
    emit surfaceModeChanged();
    changed();
}

QString ChatScreenModel::greeting() const
{
    return R::greeting(m_services && m_services->userName ? m_services->userName() : QString());
}

QString ChatScreenModel::seedContext() const
{
    auto *e = engine();
    return e && e->pendingSeedContext() ? *e->pendingSeedContext() : QString();
}

bool ChatScreenModel::showsContinuationCard() const
{
    // Blanks count as nothing typed, so the card stays until there is visible text in the
    // composer.
    return R::trimSpacesAndTabs(m_text).isEmpty() && !seedContext().isEmpty();
}

void ChatScreenModel::setMessageText(const QString &text)
{
    const QString cut = R::limited(text);
    if (cut == m_text) {
        if (cut != text)
            changed(); // the field shows more than it may: give it the cut text back
        return;
    }
    m_text = cut;
    changed();
}

int ChatScreenModel::typeText(const QString &text, int cursor)
{
    // keptEdit may drop part of an edit, so the cursor is handed back to the field along with it.
    // The signal goes out only when the kept text differs from the held one.
    const R::KeptEdit kept = R::keptEdit(m_text, text, cursor);
    if (kept.text != m_text) {
        m_text = kept.text;
        changed();
    }
    return kept.cursor;
}

bool ChatScreenModel::atTextLimit() const
{
    return R::atLimit(m_text);
}

QString ChatScreenModel::placeholderText() const
{
    if (!m_activeFlow.isEmpty())
        return ChatFlows::placeholder(m_activeFlow);
    return R::placeholder(m_messages.count() == 0);
}

bool ChatScreenModel::canSend() const
{
    // An open flow has its own rule, which looks at the panel's choices too. With no flow open the
    // name is empty, flowOf finds nothing and the plain rule below decides.
    if (const auto flow = ChatFlows::flowOf(m_activeFlow))
        return !isLoading() && m_panels.canSend(*flow, m_text, !m_attached.isEmpty());
    return R::canSend(isLoading(), m_text, !m_attached.isEmpty());
}

bool ChatScreenModel::isLoading() const
{
    return engine() && engine()->isLoading();
}

bool ChatScreenModel::isSummarizing() const
{
    return engine() && engine()->isSummarizing();
}

QStringList ChatScreenModel::liveThinking() const
{
    return engine() ? engine()->liveThinking() : QStringList();
}

QString ChatScreenModel::liveToolName() const
{
    return engine() ? engine()->liveToolNameText() : QString();
}

void ChatScreenModel::followLive()
{
    m_pending->setLiveThinking(liveThinking());
    m_pending->setLiveToolName(liveToolName());
}

bool ChatScreenModel::showsPendingBubble() const
{
    auto *e = engine();
    // Stands for an answer still to come: shown while a turn runs and the last message is the
    // user's, gone as soon as the engine has added another message behind it.
    return e && e->isLoading() && !e->messages().isEmpty() && e->messages().constLast().role == agent::ChatRole::user;
}

QString ChatScreenModel::scrollKey() const
{
    // Changes when the number of rows does and when a turn starts or ends, for example from
    // "4-true" to "4-false". An answer that grows within its row leaves the key as it is.
    return QStringLiteral("%1-%2").arg(m_messages.count()).arg(isLoading() ? u"true" : u"false");
}

// --- Threads -----------------------------------------------------------------

// A running turn does not hold the threads: switching stops it.
bool ChatScreenModel::threadChangeAllowed() const
{
    return !isSummarizing();
}

bool ChatScreenModel::canStop() const
{
    return isLoading();
}

void ChatScreenModel::stopTurn()
{
    if (auto *e = engine(); e && e->isLoading())
        e->cancelTurn();
}

bool ChatScreenModel::headerNewThreadEnabled() const
{
    // Stricter than the rule for threads in general: the guide needs its own thread, and a
    // dictation would deliver its text into the wrong one.
    return !guideActive() && threadChangeAllowed() && !m_dictating;
}

void ChatScreenModel::setShowSessionsPanel(bool show)
{
    if (m_showSessions == show)
        return;
    m_showSessions = show;
    changed();
}

QVariantList ChatScreenModel::sessionEntries() const
{
    QVariantList out;
    auto *e = engine();
    if (!e)
        return out;
    // m_services needs no test here, since engine() gives null without it and that case has
    // returned above.
    const QDateTime now = m_services->clock();
    const auto current = e->store().currentStub();
    std::vector<chat::ThreadStub> others = e->store().recentStubs();
    // The current thread has a row of its own at the top, so it is taken out here to keep it from
    // being listed twice.
    if (current)
        std::erase_if(others, [&](const chat::ThreadStub &s) { return s.id == current->id; });
    if (current)
        out << QVariantMap{{"kind", "row"},
                           {"title", current->title},
                           {"subtitle", R::currentSubtitle(e->messages().size())},
                           {"icon", "circle.fill"},
                           {"emphasized", true},
                           {"disabled", true},
                           {"id", QString()}};
    if (others.empty() && !current)
        out << QVariantMap{{"kind", "notice"}, {"title", QStringLiteral("No saved sessions yet.")}};
    // The days are compared in local time: at 00:10 a thread last used at 23:50 stands under
    // "Earlier", although it is twenty minutes old.
    const QDate today = now.toLocalTime().date();
    // Goes over the list once for each group. The label is added with the first row that matches,
    // so a group without threads has no heading.
    auto group = [&](bool wantToday, const QString &label) {
        bool first = true;
        for (const auto &stub : others) {
            if ((stub.lastActivityAt.toLocalTime().date() == today) != wantToday)
                continue;
            if (first)
                out << QVariantMap{{"kind", "label"}, {"title", label}};
            first = false;
            // An unsupported thread stays in the list but cannot be chosen; while a summary runs
            // that goes for each stored thread.
            out << QVariantMap{{"kind", "row"},
                               {"title", stub.title},
                               {"subtitle", R::storedSubtitle(stub.lastActivityAt, stub.messageCount, now)},
                               {"icon", "clock"},
                               {"emphasized", false},
                               {"disabled", stub.isUnsupported() || !threadChangeAllowed()},
                               {"id", stub.id.toString(QUuid::WithoutBraces)}};
        }
    };
    group(true, QStringLiteral("Today"));
    group(false, QStringLiteral("Earlier"));
    return out;
}

std::optional<chat::ThreadStub> ChatScreenModel::resumableThread() const
{
    auto *e = engine();
    if (!e)
        return std::nullopt;
    // The newest thread that can be opened, found without sorting the whole
    // list: the chip is read again at each change of the screen's state.
    const auto &index = e->store().index();
    // Points into the store's index, which nothing changes during the loop; the caller gets a
    // copy.
    const chat::ThreadStub *newest = nullptr;
    qint64 newestWhen = 0;
    for (const auto &stub : index.stubs) {
        if (stub.isUnsupported() || (index.currentThreadId && stub.id == *index.currentThreadId))
            continue;
        const qint64 when = stub.lastActivityAt.toMSecsSinceEpoch();
        // The first candidate is taken whatever its time, so the starting 0 is never compared
        // with. After that only a later time wins, and of two equal ones the first in the index
        // stays.
        if (!newest || when > newestWhen) {
            newest = &stub;
            newestWhen = when;
        }
    }
    if (!newest)
        return std::nullopt;
    return *newest;
}

QVariantMap ChatScreenModel::resumeChip() const
{
    // The open sessions panel offers stored threads itself, so the chip steps back.
    if (m_showSessions)
        return {};
    const auto stub = resumableThread();
    if (!stub)
        return {};
    const QString age = R::relativeAge(stub->lastActivityAt, m_services->clock());
    return {{"id", stub->id.toString(QUuid::WithoutBraces)},
            {"text", NameDisplay::text(stub->title) + QStringLiteral(" · ") + age},
            {"tooltip", QStringLiteral("Pick up where you left off — %1 messages").arg(stub->messageCount)},
            {"accessibleName", QStringLiteral("Pick up where you left off — ") + NameDisplay::text(stub->title) + QStringLiteral(", ") + age},
            {"enabled", threadChangeAllowed()}};
}

void ChatScreenModel::beginNewThread()
{
    // The panel closes with the choice. The composer's text and attachments are not touched, so
    // they go along into the new thread.
    m_showSessions = false;
    if (auto *e = engine())
        e->startNewThread();
    changed();
}

void ChatScreenModel::resumeThread(const QString &id)
{
    m_showSessions = false;
    if (auto *e = engine())
        e->resumeThread(QUuid::fromString(id));
    changed();
}

int ChatScreenModel::userMessageCount() const
{
    return engine() ? engine()->userMessageCount() : 0;
}

QString ChatScreenModel::countText() const
{
    return R::countText(userMessageCount());
}

bool ChatScreenModel::showsComposer() const
{
    // The composer and the cap card share this test and then answer the cap question in opposite
    // ways, so they are not shown together, and during the guide both can be hidden.
    if (guideActive() && !m_services->firstChat->composerVisible())
        return false;
    return !R::atCap(userMessageCount());
}

bool ChatScreenModel::showsCapCard() const
{
    if (guideActive() && !m_services->firstChat->composerVisible())
        return false;
    return R::atCap(userMessageCount());
}

QString ChatScreenModel::capExplanation() const
{
    return isLoading() ? QStringLiteral("Finishing this turn…")
                       : QStringLiteral("Long threads burn through usage. Start clean, or carry a summary over.");
}

QString ChatScreenModel::summaryChipTitle() const
{
    return isSummarizing() ? QStringLiteral("Summarizing…") : QStringLiteral("Summarize & continue");
}

void ChatScreenModel::startFresh()
{
    if (auto *e = engine())
        e->startNewThread();
    changed();
}

void ChatScreenModel::summarizeAndContinue()
{
    // An earlier failure is forgotten before the new attempt starts, so its notice does not stand
    // beside the running one.
    m_summarizeFailed = false;
    changed();
    // The lambda may use this freely because runSummary calls it only while the screen exists.
    runSummary(engine(), QPointer<ChatScreenModel>(this), [this](bool ok) {
        if (!ok) {
            m_summarizeFailed = true;
            changed();
        }
    });
}

// --- Composer and sending ----------------------------------------------------

void ChatScreenModel::sendMessage()
{
    // The steps that can refuse come before the composer is emptied, so a send that does not
    // happen leaves the text where it was. A change here has to keep that order.
    if (!canSend())
        return;
    if (guideActive()) {
        // During the walkthrough typed text answers the guide's question.
        const auto folder = m_services->firstChat->preferenceFolder();
        // trimmed() takes line breaks off as well, so an answer made of blank lines is not passed
        // to the guide.
        const QString answer = m_text.trimmed();
        if (!folder || answer.isEmpty())
            return;
        m_text.clear();
        changed();
        m_services->firstChat->inspect(*folder, answer);
        return;
    }
    if (!attachmentsStillSendable())
        return;
    std::optional<FlowSend> flow;
    QString text = m_text;
    if (!m_activeFlow.isEmpty()) {
        auto compiled = compileFlow();
        if (!compiled) {
            changed(); // a warning of the panel; the composer keeps everything
            return;
        }
        // What is sent is the message compiled from the panel's choices and the composer's text,
        // not the typed text alone.
        text = compiled->first;
        flow = std::move(compiled->second);
    }
    // Copied now because clearAttachments empties the member before the send below uses the list.
    const QStringList files = m_attached;
    m_text.clear();
    clearAttachments();
    // A null id marks a warning shown without a timer, which would otherwise stay. A timed warning
    // is left to its own timer.
    if (m_attachWarningId.isNull())
        m_attachWarning.clear(); // an earlier send's refusal is answered by this one
    // The flow ends with its message; its panel's choices stay until the
    // next flow is entered.
    m_activeFlow.clear();
    changed();
    sendAndRecord(text, files, std::move(flow));
}

std::optional<std::pair<QString, ChatScreenModel::FlowSend>> ChatScreenModel::compileFlow()
{
    const auto flow = ChatFlows::flowOf(m_activeFlow);
    if (!flow)
        return std::nullopt;
    // The panel's choices and the typed text go in together; on a refusal the caller stops before
    // anything is cleared.
    auto compiled = m_panels.compile(*flow, m_text);
    if (!compiled)
        return std::nullopt;
    return std::pair{compiled->message,
                     FlowSend{compiled->flowId, std::move(compiled->display), std::move(compiled->projectDraft),
                              std::move(compiled->composeWithProjects)}};
}

void ChatScreenModel::sendSuggestion(const QString &text)
{
    // Goes past the composer, so text and files that the user has prepared there stay for a later
    // message.
    sendAndRecord(text, {});
}

void ChatScreenModel::sendAndRecord(const QString &text, const QStringList &files, std::optional<FlowSend> flow)
{
    chat::ChatEngine::SendRequest request;
    request.text = text;
    request.attachedFiles = files;
    // composeWithProjects is not part of the request; it stays in flow and is moved out in the
    // runSend call below.
    if (flow) {
        request.flowId = flow->flowId;
        request.flowDisplay = std::move(flow->display);
        request.projectDraft = std::move(flow->projectDraft);
    }
    // An earlier turn's project is no longer offered once the next one goes.
    if (m_viewInProjectsTarget) {
        m_viewInProjectsTarget.reset();
        changed();
    }
    QPointer<ChatScreenModel> self(this);
    // The task is not awaited: the coroutine holds its own copies of the request and the pointers
    // and goes on after this method has returned. Without an engine it ends at once.
    runSend(
        engine(), m_services, std::move(request), self,
        [self](std::optional<agent::CreatedProject> project) {
            if (self)
                self->offerCreatedProject(std::move(project));
        },
        flow ? std::move(flow->composeWithProjects) : nullptr);
}

void ChatScreenModel::offerCreatedProject(std::optional<agent::CreatedProject> project)
{
    if (!project)
        return;
    m_viewInProjectsTarget = std::move(project);
    changed();
}

QVariantMap ChatScreenModel::viewInProjectsTarget() const
{
    if (!m_viewInProjectsTarget)
        return {};
    return {{QStringLiteral("id"), m_viewInProjectsTarget->id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), m_viewInProjectsTarget->name}};
}

void ChatScreenModel::openCreatedProject()
{
    if (!m_viewInProjectsTarget)
        return;
    // The id is copied because the offer is withdrawn before the notice goes out, so whoever
    // reacts to the notice finds the offer gone.
    const QUuid id = m_viewInProjectsTarget->id;
    m_viewInProjectsTarget.reset();
    changed();
    // The main window shows the Projects tab on this notice.
    NotificationCenter::instance().post(kOpenProject, {{QStringLiteral("projectId"), id}});
}

void ChatScreenModel::referenceFile(const QString &filename)
{
    // Replaces what stands in the composer instead of adding to it.
    m_text = R::limited(R::referenceText(filename));
    changed();
    emit focusComposer();
}

void ChatScreenModel::attachFiles(const QList<QUrl> &urls)
{
    QStringList paths;
    // Addresses that are not local files are passed over; the rest go through the gate together.
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    attachPaths(paths);
}

void ChatScreenModel::attachPaths(const QStringList &given)
{
    // A drag copy goes in as the file it stands for; the gate judges that
    // file, and refuses everything else in the data folder as before.
    QStringList paths;
    for (const QString &path : given) {
        const auto original = m_services && m_services->dragCopyOriginal ? m_services->dragCopyOriginal(path) : std::nullopt;
        paths << original.value_or(path);
    }
    // The gate is given the present attachments as well as the new paths. One outcome can hold
    // both accepted files and a warning, so the two are handled separately.
    const auto outcome = AttachGate::current().admit(paths, m_attached);
    if (!outcome.accepted.isEmpty()) {
        // What the gate sees of the file now is kept under its path, and attachmentsStillSendable
        // holds it against the file at sending.
        for (const QString &path : outcome.accepted)
            m_attachedAs.insert(path, AttachGate::seen(path));
        m_attached << outcome.accepted;
        changed();
    }
    if (!outcome.warning.isEmpty())
        showAttachWarning(outcome.warning);
}

bool ChatScreenModel::attachmentsStillSendable()
{
    QStringList off;
    QString first;
    // The changed files are gathered first and removed afterwards, because the list must not
    // change while it is walked.
    for (const QString &path : std::as_const(m_attached)) {
        const auto why = AttachGate::unsendable(path, m_attachedAs.value(path));
        if (!why)
            continue;
        // The first reason is given in full in the warning; later ones are only counted.
        if (off.isEmpty())
            first = *why;
        off << path;
    }
    if (off.isEmpty())
        return true;
    for (const QString &path : std::as_const(off)) {
        m_attached.removeAll(path);
        m_attachedAs.remove(path);
    }
    Log::info(kLog, QStringLiteral("send refused: %1 attached file(s) changed since they were attached").arg(off.size()));
    // One changed file gives "It is off the message now". Three give the first reason followed by
    // "and 2 more attached files changed too", since the first is not counted again; with two the
    // word is "file".
    const QString more = off.size() == 1 ? QStringLiteral(". It is off the message now")
                                         : QStringLiteral(", and %1 more attached %2 changed too. They are off the message now")
                                               .arg(off.size() - 1)
                                               .arg(off.size() == 2 ? QStringLiteral("file") : QStringLiteral("files"));
    // Shown without a timer, so it stays until a send goes through or another warning replaces it.
    // The changed() inside showAttachWarning also announces the shortened list.
    showAttachWarning(QStringLiteral("Nothing was sent: ") + first + more
                          + QStringLiteral("; check the message and send it again."),
                      false);
    // Refuses this send even when some attachments are left, so the user sees the shorter list
    // before it goes.
    return false;
}

void ChatScreenModel::clearAttachments()
{
    // m_attachedAs is keyed by the paths in m_attached, so the two are changed together wherever a
    // file comes or goes.
    m_attached.clear();
    m_attachedAs.clear();
}

void ChatScreenModel::showAttachWarning(const QString &message, bool timed)
{
    // Each timed warning has its own id, and its timer clears only that one. With 4000 ms, a
    // warning at 0 and another at 3000: the first timer finds a different id at 4000 and does
    // nothing, and the second warning goes at 7000. The null id keeps an untimed warning clear of
    // older timers too.
    const QUuid id = timed ? QUuid::createUuid() : QUuid();
    m_attachWarningId = id;
    m_attachWarning = message;
    changed();
    if (!timed)
        return;
    QTimer::singleShot(m_services ? m_services->attachWarningMs : 4000, this, [this, id] {
        if (m_attachWarningId != id)
            return; // a newer warning keeps its own time
        m_attachWarning.clear();
        changed();
    });
}

void ChatScreenModel::removeAttachment(const QString &path)
{
    m_attachedAs.remove(path);
    // removeAll gives the number removed, so a path that was not attached causes no signal.
    if (m_attached.removeAll(path) > 0)
        changed();
}

// Handed-over files skip the gate: the sender already checked them.
void ChatScreenModel::attachExternal(const QList<QUrl> &urls)
{
    QStringList kept;
    for (const QUrl &url : urls) {
        // An address that is not a local file is reduced to its path, which then has to exist on
        // disk like the others.
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
        // The test against kept catches a file given twice in one hand-over, before either copy is
        // attached.
        if (path.isEmpty() || m_attached.contains(path) || kept.contains(path) || !QFileInfo::exists(path))
            continue;
        kept << path;
    }
    if (kept.isEmpty())
        return;
    // Recorded through handedOver instead of seen, because these files did not pass through admit
    // here. sendMessage checks them like the others before they go.
    for (const QString &path : std::as_const(kept))
        m_attachedAs.insert(path, AttachGate::handedOver(path));
    m_attached << kept;
    changed();
}

// --- Dictation ---------------------------------------------------------------

void ChatScreenModel::startDictation()
{
    if (!m_dictation || m_dictating)
        return;
    // The flag and the generation are set before start(), because the result handler tests both; a
    // result delivered from within start() would otherwise be taken for a stale one.
    m_dictating = true;
    const QUuid generation = QUuid::createUuid();
    m_dictationGeneration = generation;
    changed();
    QPointer<ChatScreenModel> self(this);
    m_dictation->start([self, generation](std::optional<QString> text) {
        if (!self || self->m_dictationGeneration != generation || !self->m_dictating)
            return; // cancelled or superseded: the composer is left alone
        const QString final = text.value_or(QString()).trimmed();
        self->m_dictating = false;
        // A dictation that brought no text leaves the composer as it was; otherwise the result
        // replaces what stood there.
        if (!final.isEmpty())
            self->m_text = R::limited(final);
        self->changed();
    });
}

void ChatScreenModel::cancelDictation()
{
    if (!m_dictating)
        return;
    stopDictation();
    changed();
}

void ChatScreenModel::stopDictation()
{
    // The generation changes first, so that a late result finds it changed.
    m_dictationGeneration = QUuid::createUuid();
    // The service is asked as well as the flag, so a session that still listens is stopped even
    // when this screen no longer counts itself as dictating.
    if (m_dictation && (m_dictating || m_dictation->isListening()))
        m_dictation->stop();
    m_dictating = false;
}

void ChatScreenModel::confirmDictation()
{
    // The flag stays set: the text arrives in the handler given to start(), which takes it only
    // while the screen is still dictating and then clears the flag itself.
    if (m_dictating && m_dictation)
        m_dictation->finish();
}

void ChatScreenModel::exitWalkthrough()
{
    if (m_services && m_services->firstChat)
        m_services->firstChat->finish();
    changed();
    emit focusComposer();
}

// --- Lifecycle, rotation and hand-offs -----------------------------------------

// The project tools' store is handed to the engine by the start-up when the
// store opens, not by this screen: the tools work before the chat is shown.
// The guided first chat is attached first: a guide owed since onboarding
// starts in its own thread, and an active one takes its thread back, so the
// chat opened in the middle of the guide shows the guide where it was.
void ChatScreenModel::appeared()
{
    if (m_services && m_services->firstChat)
        m_services->firstChat->attach();
    // An active guide has its own thread, which a rotation would put away.
    if (!guideActive())
        maybeRotateForFreshStart();
    // Comes after the rotation, which takes a pending request into account and so has to look
    // before the request is cleared.
    handlePendingRequest();
    // A folder-sorter surface asks for a clean-up of the window's draft: the
    // surface goes back to the empty chat and the Clean-up flow opens with
    // the draft's folders.
    const bool sorterSurface = isFolderSorterMode(m_surfaceMode);
    // While the engine is busy the request stays pending, because handleFolderSortHandoff drops
    // what reaches it during a turn; the next appearance tries again.
    if (m_services && (m_services->folderSorterPending || sorterSurface) && !busy()) {
        // The draft is read, never changed; the hand-off runs once per request.
        m_services->folderSorterPending = false;
        // The surface goes back first, so the flow opens over the empty chat and a later
        // appearance does not find a sorter surface again.
        if (sorterSurface)
            setSurfaceMode(rawValue(ChatSurfaceMode::emptyChat));
        handleFolderSortHandoff(m_services->folderSorterDraft.handoff());
    }
}

void ChatScreenModel::disappeared()
{
    // Sets the time anew at each departure from the screen, whereas losing the application's focus
    // keeps an earlier one.
    if (auto *e = engine())
        e->chatSurfaceLeftAt = m_services->clock();
    stopDictation();
}

void ChatScreenModel::applicationActiveChanged(bool active)
{
    auto *e = engine();
    if (!e)
        return;
    if (!active) {
        // Someone who leaves the chat at 10:00 and the application at 10:05 has been away since
        // 10:00, so a time already noted is kept.
        if (!e->chatSurfaceLeftAt)
            e->chatSurfaceLeftAt = m_services->clock();
        return;
    }
    maybeRotateForFreshStart();
}

void ChatScreenModel::maybeRotateForFreshStart()
{
    auto *e = engine();
    if (!e || !e->chatSurfaceLeftAt)
        return;
    // Gathers what the rule judges by; the decision itself lies in shouldRotate.
    R::RotationState state;
    // Copied before the engine's value is reset, since both the rule and the log line below still
    // need it.
    state.leftAt = e->chatSurfaceLeftAt;
    e->chatSurfaceLeftAt.reset(); // one departure is judged once
    state.now = m_services->clock();
    state.requestPending = m_services->requests && m_services->requests->pending().has_value();
    state.threadEmpty = e->messages().isEmpty();
    state.busy = e->isLoading() || e->isSummarizing();
    state.composerText = m_text;
    state.filesAttached = !m_attached.isEmpty();
    state.flowOpen = !m_activeFlow.isEmpty();
    if (!R::shouldRotate(state))
        return;
    e->startNewThread();
    // Logged in whole seconds: 90400 ms become "90s".
    Log::info(kLog, QStringLiteral("fresh-start rotation after %1s away")
                        .arg(double(state.leftAt->msecsTo(m_services->clock())) / 1000.0, 0, 'f', 0));
    changed();
}

void ChatScreenModel::handlePendingRequest()
{
    // A request leaves the queue through clear() only on a path that takes it. The early returns
    // for a busy guide or a refused thread leave it there, and the end of the turn or summary
    // calls this method again.
    auto *e = engine();
    if (!e || !m_services->requests)
        return;
    // Held as a copy, so its fields can still be read after clear() has emptied the queue.
    const auto request = m_services->requests->pending();
    if (!request)
        return;
    // A hand-off is what the user comes back to: the departure before it is
    // consumed as it is while the request waits, so the return that follows
    // cannot put the handed-over thread away for a fresh start.
    e->chatSurfaceLeftAt.reset();
    if (guideActive()) {
        if (e->isLoading() || m_services->firstChat->sorting())
            return; // waits for the turn or the guide's sort
        // An idle guide ends here, because the request is about to take the screen over.
        m_services->firstChat->finish();
    }
    // Files come first: a request that brings some is finished with them, and whatever else it
    // holds is not looked at.
    if (request->attachmentURLs && !request->attachmentURLs->isEmpty()) {
        m_services->requests->clear();
        attachExternal(*request->attachmentURLs);
        emit focusComposer();
        return;
    }
    const QList<ChatExchange> exchanges = hotkeyExchanges(*request);
    // Without a conversation to take over, the request becomes an opening question in the
    // composer, where it waits for the user to send it.
    if (exchanges.isEmpty()) {
        m_services->requests->clear();
        m_text = R::limited(R::openingQuestion(request->filename, request->autoSortReply));
        changed();
        return;
    }
    // The response id goes along only when the request asks to be continued by itself; the
    // snapshot and the creation time are passed in either case.
    const auto [adopted, canAutoSend] =
        e->adoptHotkeyThread(exchanges, request->autoContinue ? request->continuationResponseId : std::nullopt,
                             request->continuationSnapshot, request->continuationResponseCreatedAt);
    if (!adopted)
        return; // refused while a turn or roll-over runs: taken when it ends
    // Done after the thread was adopted, so a refused request does not cost the user the text and
    // files in the composer.
    if (request->isFileNotification) {
        m_text.clear();
        clearAttachments();
        emit focusComposer();
    }
    m_services->requests->clear();
    changed();
    // The request has to ask for it and the engine has to allow it. The send comes last, after
    // clear(), so a signal it causes cannot find the same request still pending and take it twice.
    if (request->autoContinue && canAutoSend)
        sendAndRecord(request->suggestionPrompt.value_or(
                          QStringLiteral("Continue — finish the operation you started from the hotkey.")),
                      {});
}

// --- First-chat controls -------------------------------------------------------

QVariantMap ChatScreenModel::firstChatControls() const
{
    const auto guide = m_services ? m_services->firstChat : nullptr;
    if (!guide || !guide->active())
        return {};
    const R::FirstChatControls controls = R::firstChatControls(guide->busy(), guide->step());
    QVariantList rows;
    for (const auto &row : controls.rows) {
        QVariantList pills;
        for (const auto &pill : row)
            pills << QVariantMap{{QStringLiteral("title"), pill.title}};
        // Wrapped in a QVariant because appending one QVariantList to another would add its
        // elements singly and lose the division into rows.
        rows << QVariant(pills);
    }
    return {{QStringLiteral("busyText"), controls.busyText},
            {QStringLiteral("ready"), controls.ready},
            {QStringLiteral("rows"), rows}};
}

void ChatScreenModel::firstChatPill(const QString &title)
{
    const auto guide = m_services ? m_services->firstChat : nullptr;
    if (!guide || !guide->active())
        return;
    // The pill is looked up in what the guide shows now: a tap on a row that
    // went stale does nothing.
    std::optional<R::FirstChatAction> action;
    // The title alone identifies the pill, so it must be unique among the rows shown; if two
    // shared one, the later would decide.
    for (const auto &row : R::firstChatControls(guide->busy(), guide->step()).rows)
        for (const auto &pill : row)
            if (pill.title == title)
                action = pill.action;
    if (!action)
        return;
    switch (*action) {
    case R::FirstChatAction::answer:
        // The pill's title is itself the answer given to the guide.
        guide->answer(title);
        break;
    case R::FirstChatAction::inspectHomeFolder:
        // The title doubles as the folder's name: "Downloads" with a home of /home/u gives
        // /home/u/Downloads.
        guide->inspect(QDir::homePath() + u'/' + title, QString());
        break;
    case R::FirstChatAction::pickFolder:
        // Nothing is chosen here; the screen asks for the folder, and the choice comes in through
        // firstChatFolderPicked.
        emit pickFirstChatFolder();
        break;
    case R::FirstChatAction::runSort:
        runFirstChatSort();
        break;
    case R::FirstChatAction::backToWork:
        if (guide->finishAndStartNewChat())
            emit hideApplication();
        break;
    }
    changed();
}

void ChatScreenModel::firstChatFolderPicked(const QUrl &folder)
{
    const auto guide = m_services ? m_services->firstChat : nullptr;
    if (!guide || !folder.isLocalFile())
        return;
    // The text is empty at this point; sendMessage calls inspect again with what the user types,
    // for the folder the guide then names.
    guide->inspect(folder.toLocalFile(), QString());
}

void ChatScreenModel::runFirstChatSort()
{
    const auto guide = m_services ? m_services->firstChat : nullptr;
    // The engine is tested before beginSort, so the guide is not put into a sort that nothing
    // would carry out.
    if (!guide || !engine())
        return;
    auto sort = guide->beginSort();
    if (!sort)
        return;
    chat::ChatEngine::SendRequest request;
    request.text = sort->instruction;
    request.firstChatScope = sort->scope;
    // The instruction is what goes to the engine; "Sounds good" travels with it as the display
    // text.
    request.flowDisplay = chat::FlowDisplay{QStringLiteral("Sounds good"), {}};
    // The thread id is read now and carried along, so the guide is told of the thread the sort
    // began in, even if it has another by the time the send ends.
    runGuidedSort(engine(), m_services, guide, std::move(request), guide->threadId());
}

// --- Guided flows and the clean-up hand-off --------------------------------------

bool ChatScreenModel::busy() const
{
    const auto *e = engine();
    return e && (e->isLoading() || e->isSummarizing());
}

void ChatScreenModel::enterFlow(const QString &flow)
{
    auto *e = engine();
    if (!e || busy())
        return;
    // Tested before anything changes, so an unknown name leaves thread, flow and panels alone.
    if (!ChatFlows::flowOf(flow))
        return;
    // A flow begins in an empty thread. An empty one is used as it is, so opening flows in turn
    // does not start a thread each time.
    if (!e->messages().isEmpty())
        e->startNewThread();
    m_activeFlow = flow;
    // The choices of the previous flow are cleared here at the latest, since sending and exitFlow
    // both leave them in the panels.
    resetFlowPanels();
    // Does not wait: the panels open at once and get the project list when the reading ends.
    if (flow == ChatFlows::kSetUpProject)
        refreshProjects();
    changed();
    emit focusComposer();
}

void ChatScreenModel::resetFlowPanels()
{
    m_panels.reset();
    m_showProjectDraftSheet = false;
}

void ChatScreenModel::refreshProjects()
{
    readProjects(m_services, &m_panels);
}

QString ChatScreenModel::flowSubtitle(const QString &flow) const
{
    return ChatFlows::subtitle(flow);
}

bool ChatScreenModel::canDesignProject() const
{
    if (!m_services || !m_services->projectBuilder || busy() || m_activeFlow != ChatFlows::kSetUpProject)
        return false;
    // An existing project is already laid out; the builder designs new ones.
    const auto &target = m_panels.projectTarget();
    // No target and a drafted project both allow the builder; an existing project does not.
    return !target || !std::holds_alternative<chat::ExistingProjectTarget>(*target);
}

void ChatScreenModel::designProjectWithBuilder()
{
    if (!canDesignProject())
        return;
    // The chat module does not link the builder's: its controller is reached
    // by its properties and methods, as the screen's QML reaches it.
    QObject *builder = m_services->projectBuilder;
    // Set before open is called, so the builder has the idea when it opens. A blank composer
    // leaves the property as it is.
    if (!m_text.trimmed().isEmpty())
        builder->setProperty("idea", m_text);
    // invokeMethod gives false when there is no such method. Text and flow are cleared only after
    // it has worked, so a failed hand-off leaves the user where they were.
    if (!QMetaObject::invokeMethod(builder, "open")) {
        Log::error(kLog, QStringLiteral("project builder hand-off failed — the builder has no open()"));
        return;
    }
    m_text.clear();
    m_activeFlow.clear();
    resetFlowPanels();
    changed();
}

void ChatScreenModel::exitFlow()
{
    if (m_activeFlow.isEmpty())
        return;
    // The typed text stays in the composer, and so do the panel's choices in m_panels until the
    // next flow is entered.
    m_activeFlow.clear();
    m_showProjectDraftSheet = false;
    changed();
}

QString ChatScreenModel::activeFlowTitle() const
{
    return ChatFlows::title(m_activeFlow);
}

QVariantList ChatScreenModel::offeredFlows() const
{
    QVariantList out;
    for (const QString &flow : ChatFlows::offered())
        out << QVariantMap{{QStringLiteral("flow"), flow},
                           {QStringLiteral("title"), ChatFlows::title(flow)},
                           {QStringLiteral("subtitle"), ChatFlows::subtitle(flow)},
                           {QStringLiteral("icon"), ChatFlows::icon(flow)}};
    return out;
}

namespace {

// Serves both the chosen target and the starting values of the sheet, so the two have the same
// keys. A missing import path becomes an empty text, which continueProjectDraft reads back as
// none.
QVariantMap draftMap(const agent::ProjectFlowDraft &draft)
{
    return {{QStringLiteral("kind"), QStringLiteral("draft")},
            {QStringLiteral("name"), draft.name},
            {QStringLiteral("colorHex"), draft.colorHex},
            {QStringLiteral("parentLocation"), draft.parentLocation},
            {QStringLiteral("importPath"), draft.importPath.value_or(QString())},
            {QStringLiteral("notes"), draft.notes}};
}

} // namespace

QStringList ChatScreenModel::projectPalette() const
{
    return R::projectPalette();
}

QVariantMap ChatScreenModel::projectFlowTarget() const
{
    const auto &target = m_panels.projectTarget();
    if (!target)
        return {};
    if (const auto *draft = std::get_if<agent::ProjectFlowDraft>(&*target))
        return draftMap(*draft);
    // The draft case has returned above, so the target is an existing project here. The "kind"
    // entry tells the reader of the map which of the other keys are there.
    const auto &existing = std::get<chat::ExistingProjectTarget>(*target);
    return {{QStringLiteral("kind"), QStringLiteral("existing")},
            {QStringLiteral("id"), existing.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), existing.name},
            {QStringLiteral("rootPath"), existing.rootPath},
            {QStringLiteral("colorHex"), existing.colorHex}};
}

void ChatScreenModel::setShowProjectDraftSheet(bool show)
{
    if (m_showProjectDraftSheet == show)
        return;
    // Outside the project flow a request to open leaves the flag false. changed() goes out even
    // then, so a view that has already switched its own state reads the value that holds.
    m_showProjectDraftSheet = show && m_activeFlow == ChatFlows::kSetUpProject;
    changed();
}

QVariantMap ChatScreenModel::projectDraftStart() const
{
    const auto &target = m_panels.projectTarget();
    // A draft made before opens again with its values; otherwise the sheet starts blank except for
    // the location.
    if (target && std::holds_alternative<agent::ProjectFlowDraft>(*target))
        return draftMap(std::get<agent::ProjectFlowDraft>(*target));
    // Asks for the root of a nameless project and cuts its last component off, as finishedDraft
    // does: /a/b/Name gives /a/b.
    const QString root = R::defaultProjectRootPath(QString(), QDir::homePath());
    return draftMap(agent::ProjectFlowDraft{QString(), QString(), root.left(root.lastIndexOf(u'/')), std::nullopt, QString()});
}

bool ChatScreenModel::continueProjectDraft(const QVariantMap &draft)
{
    if (m_activeFlow != ChatFlows::kSetUpProject)
        return false;
    // A missing key reads as an empty text. finishedDraft then fills in the colour and the
    // location, but refuses an empty name.
    agent::ProjectFlowDraft d;
    d.name = draft.value(QStringLiteral("name")).toString();
    d.colorHex = draft.value(QStringLiteral("colorHex")).toString();
    d.parentLocation = draft.value(QStringLiteral("parentLocation")).toString();
    // The adopted folder is what the sheet was given: it is read as the disk
    // knows it here, where it comes in.
    if (const QString adopted = draft.value(QStringLiteral("importPath")).toString(); !adopted.isEmpty())
        d.importPath = CanonicalPath::fromScreen(adopted).value_or(adopted);
    d.notes = draft.value(QStringLiteral("notes")).toString();
    auto finished = ChatFlows::finishedDraft(std::move(d), QDir::homePath());
    // On a refusal the sheet stays open and the former target is kept, because neither has been
    // touched yet.
    if (!finished)
        return false;
    // Lowered before the target is set, so a change signal from the panels finds the sheet already
    // closed.
    m_showProjectDraftSheet = false;
    m_panels.setProjectTarget(chat::ProjectFlowTarget(std::move(*finished)));
    return true;
}

void ChatScreenModel::handleFolderSortHandoff(const QVariantMap &userInfo)
{
    if (!engine() || busy())
        return; // a hand-off during a turn is dropped
    // Has to come first: it resets the panels and may start a new thread, so folders set before it
    // would be lost.
    enterFlow(ChatFlows::kCleanFolder);
    std::function<bool(const QString &)> admitted = m_services->folderAdmitted;
    if (!admitted) {
        // The anchors are worked out once for the whole list and copied into the test. A root
        // without an anchor is left out and so admits nothing; a folder has to pass the policy and
        // lie within an anchor.
        QStringList anchors;
        for (const QString &root : ToolExecutor::loadApprovedExpandedPaths())
            if (const auto a = ApprovedPath::anchor(root, UserDefaults::standard()))
                anchors << *a;
        admitted = [anchors](const QString &path) {
            return FileAccessPolicy::permits(path) && ApprovedPath::contains(path, anchors);
        };
    }
    m_panels.setCleanFolders(ChatFolders::keptFolders(userInfo.value(QStringLiteral("folderPaths")), admitted));
    const QVariant prose = userInfo.value(QStringLiteral("prose"));
    // The composer's text is replaced in either case: prose of another type counts as none and
    // leaves it empty.
    m_text = prose.typeId() == QMetaType::QString ? R::limited(prose.toString()) : QString();
    changed();
    const auto apply = [this](const QString &path, qint64 files) { m_panels.setCleanFolderCount(path, files); };
    // Goes by the paths the panels hold now, not by those handed over, so refused folders are not
    // walked. The counts come in one by one after this method has returned.
    for (const QString &path : m_panels.cleanFolderPaths())
        countFolder(this, path, apply);
}

QString ChatScreenModel::projectColor(const QString &seed) const
{
    return R::projectColor(seed);
}

QString ChatScreenModel::defaultProjectRootPath(const QString &name) const
{
    return R::defaultProjectRootPath(name, QDir::homePath());
}

} // namespace quimo::chatui
