/*
 * Runs a scripted chat as a state machine whose record, a step plus the sentences still to be
 * written, is saved as JSON in the user defaults. User actions move the step, mostly through
 * queue(), which saves the record and calls deliver() to write the sentences into the engine's
 * current thread, one per timer tick or all in one pass. A folder inspection runs as a coroutine
 * beside this and puts its result back into the same record. Two markers make late work harmless:
 * m_generation names the run of the guide, and m_delivery names the delivery that owns the
 * m_delivering flag.
 */
#include "FirstChatGuide.h"

#include "ChatEngine.h"
#include "FirstChatOverview.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "tools/ToolExecutor.h"

#include <QTimer>

namespace quimo::chat {

namespace {

const QString kGuideLog = QStringLiteral("FirstChatGuide");

struct StepName {
    FirstChatGuide::Step step;
    const char *raw;
};
// Read in both directions by rawValue() and stepFromRaw(). The strings end up in the stored
// record, so changing one makes fromJson() reject records saved under the old spelling. A step
// without an entry here would be saved as an empty string and could not be read back.
constexpr StepName kSteps[] = {
    {FirstChatGuide::Step::organization, "organization"}, {FirstChatGuide::Step::direction, "direction"},
    {FirstChatGuide::Step::folder, "folder"},             {FirstChatGuide::Step::inspecting, "inspecting"},
    {FirstChatGuide::Step::suggestion, "suggestion"},     {FirstChatGuide::Step::preference, "preference"},
    {FirstChatGuide::Step::sorting, "sorting"},           {FirstChatGuide::Step::interrupted, "interrupted"},
    {FirstChatGuide::Step::lesson, "lesson"},             {FirstChatGuide::Step::finished, "finished"},
    {FirstChatGuide::Step::complete, "complete"},
};

// QUuid parses text without braces and in either letter case, so uuidFrom() reads this form back
// to the same id.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// QUuid::fromString() gives a null id for malformed text, so one null test covers both bad text
// and a stored null id.
std::optional<QUuid> uuidFrom(const json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QUuid id = QUuid::fromString(fromStd(value.get<std::string>()));
    return id.isNull() ? std::nullopt : std::optional(id);
}

// Trailing slashes go first, or the name after the last slash would be empty: "/data/Scans//"
// becomes "/data/Scans" and gives "Scans". The size test keeps a lone "/" from being chopped, and
// that path gives an empty name. Without a slash lastIndexOf() is -1, so mid(0) returns the whole
// text.
QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

} // namespace

QString FirstChatGuide::rawValue(Step step)
{
    for (const StepName &s : kSteps)
        if (s.step == step)
            return QString::fromLatin1(s.raw);
    return {};
}

std::optional<FirstChatGuide::Step> FirstChatGuide::stepFromRaw(const QString &raw)
{
    for (const StepName &s : kSteps)
        if (raw == QLatin1StringView(s.raw))
            return s.step;
    return std::nullopt;
}

// Unset optionals are left out rather than written as null, because fromJson() rejects the whole
// record when an optional key is present with the wrong type.
json FirstChatGuide::Record::toJson() const
{
    json out = json::object();
    out["version"] = version;
    if (thread)
        out["thread"] = toStd(uuidText(*thread));
    if (account)
        out["account"] = toStd(*account);
    out["step"] = toStd(rawValue(step));
    json queued = json::array();
    for (const QString &p : pending)
        queued.push_back(toStd(p));
    out["pending"] = queued;
    if (arrivalMessage)
        out["arrivalMessage"] = toStd(uuidText(*arrivalMessage));
    if (inventory)
        out["inventory"] = inventory->toJson();
    if (proposal)
        out["proposal"] = toStd(*proposal);
    return out;
}

std::optional<FirstChatGuide::Record> FirstChatGuide::Record::fromJson(const json &value)
{
    // The contains() tests must come before the lookups: indexing a const json object with a
    // missing key is undefined behaviour.
    if (!value.is_object() || !value.contains("version") || !value["version"].is_number_integer()
        || !value.contains("step") || !value["step"].is_string() || !value.contains("pending")
        || !value["pending"].is_array())
        return std::nullopt;
    Record r;
    // Any integer passes here; it is the constructor that accepts only version 1.
    r.version = value["version"].get<int>();
    const auto step = stepFromRaw(fromStd(value["step"].get<std::string>()));
    if (!step)
        return std::nullopt;
    r.step = *step;
    for (const json &p : value["pending"]) {
        if (!p.is_string())
            return std::nullopt;
        r.pending << fromStd(p.get<std::string>());
    }
    // The assignment inside the condition separates two cases: an absent key leaves the field
    // unset, while a present but unreadable one discards the whole record.
    if (value.contains("thread") && !(r.thread = uuidFrom(value["thread"])))
        return std::nullopt;
    if (value.contains("arrivalMessage") && !(r.arrivalMessage = uuidFrom(value["arrivalMessage"])))
        return std::nullopt;
    if (value.contains("account")) {
        if (!value["account"].is_string())
            return std::nullopt;
        r.account = fromStd(value["account"].get<std::string>());
    }
    if (value.contains("proposal")) {
        if (!value["proposal"].is_string())
            return std::nullopt;
        r.proposal = fromStd(value["proposal"].get<std::string>());
    }
    if (value.contains("inventory") && !(r.inventory = FirstChatInventory::fromJson(value["inventory"])))
        return std::nullopt;
    return r;
}

QString FirstChatGuide::seedSummary()
{
    return QStringLiteral(
        "The user just finished Quimo’s first-chat introduction. They learned that incoming files show Speak, Type, "
        "Auto, and Stash. Auto files using available information; Speak or Type supplies direction; Stash temporarily "
        "holds files then moves expired items to Trash. They chose to ask another question. Explain app controls or "
        "files naturally; no action has been authorized by this summary.");
}

// The file names come from the sample, joined with commas after the plan. beginSort() builds the
// scope from the same inventory, so the text and the scope start from one list.
QString FirstChatGuide::sortInstruction(const FirstChatInventory &inventory, const QString &proposal)
{
    return QStringLiteral("Organize only these direct-child files in ") + inventory.path
         + QStringLiteral(", using subfolders within that folder. Keep existing folders and all other files in place. "
                          "My accepted plan: ")
         + proposal + QStringLiteral("\nFiles: ") + inventory.files.join(QStringLiteral(", "));
}

// Paths are reduced to their last component before joining. For three or more, the last name is
// taken out first so that it isn't listed twice: "/u/Desktop", "/u/Downloads" and "/u/Scans" give
// "Desktop, Downloads, or Scans".
QString FirstChatGuide::inboxList(const QStringList &inboxFolders)
{
    QStringList names;
    for (const QString &path : inboxFolders)
        names << lastComponent(path);
    if (names.isEmpty())
        return QStringLiteral("your inbox");
    if (names.size() == 1)
        return names.first();
    if (names.size() == 2)
        return names.first() + QStringLiteral(" or ") + names.last();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(", or ") + last;
}

// Fills in defaults for the missing services, then restores a stored record if it is readable.
// Steps that can't be continued are changed in memory only; the stored copy keeps the old step
// until the next save().
FirstChatGuide::FirstChatGuide(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Must be set before the default overview below, which captures this pointer.
    if (!m_services.accounts)
        m_services.accounts = std::make_shared<const agent::AccountSource>();
    if (!m_services.roots)
        m_services.roots = [] { return ToolExecutor::loadApprovedExpandedPaths(); };
    if (!m_services.overview)
        m_services.overview = [accounts = m_services.accounts](FirstChatInventory inventory, QString preference,
                                                               CancellationToken cancel) {
            return FirstChatOverview::request(std::move(inventory), std::move(preference), accounts, cancel);
        };
    // From here on m_services.defaults is never null, which save(), attach() and finish() rely on.
    UserDefaults &defaults = m_services.defaults ? *m_services.defaults : UserDefaults::standard();
    m_services.defaults = &defaults;
    const QByteArray stored = defaults.dataValue(kRecordKey);
    if (stored.isEmpty())
        return;
    // With exceptions turned off, broken JSON parses to a discarded value, which is not an object,
    // so fromJson() returns nothing and the guide starts without a record.
    auto record = Record::fromJson(json::parse(stored.toStdString(), nullptr, false));
    if (!record || record->version != 1)
        return;
    // A step that needs what a restart lost starts over from a safe place.
    switch (record->step) {
    // The proposal's access epoch is not part of the record, so beginSort() would refuse a
    // restored proposal anyway.
    case Step::suggestion:
    case Step::preference:
        record->step = Step::folder;
        record->inventory.reset();
        record->proposal.reset();
        break;
    // No coroutine is running after a restart, so keeping this step would leave busy() true with
    // nothing to end it.
    case Step::inspecting:
        record->step = Step::folder;
        record->inventory.reset();
        break;
    // Kept as sorting, the step would hold busy() true and make restart() refuse.
    case Step::sorting: record->step = Step::interrupted; break;
    default: break;
    }
    m_record = std::move(record);
}

// A running inspection holds the guide through a QPointer, so it also stops by itself when it
// resumes and finds the pointer null.
FirstChatGuide::~FirstChatGuide()
{
    m_inspection.cancel();
}

bool FirstChatGuide::active() const
{
    return m_record && (m_record->step != Step::complete || !m_record->pending.isEmpty());
}

// While this is true, answer(), inspect(), beginSort() and finishAndStartNewChat() do nothing, so
// a tap can't change the step under a running delivery, inspection or sort.
bool FirstChatGuide::busy() const
{
    return m_delivering || (m_record && (m_record->step == Step::inspecting || m_record->step == Step::sorting));
}

// The guide is otherwise steered by choices; the preference step is the one that needs typed text.
bool FirstChatGuide::composerVisible() const
{
    return !active() || m_record->step == Step::preference;
}

// Without a record nothing is written, and a value stored earlier stays as it is.
void FirstChatGuide::save()
{
    if (!m_record)
        return;
    m_services.defaults->setValue(kRecordKey, QByteArray::fromStdString(m_record->toJson().dump()));
}

bool FirstChatGuide::accountMatches() const
{
    return m_record && m_record->account == m_services.accounts->accountID();
}

// Compares optionals, so a record without a thread matches only when the engine has no current
// thread either.
bool FirstChatGuide::threadCurrent(ChatEngine *engine) const
{
    if (!m_record || !engine)
        return false;
    const auto stub = engine->store().currentStub();
    const std::optional<QUuid> current = stub ? std::optional(stub->id) : std::nullopt;
    return m_record->thread == current;
}

// The new generation makes deliverOne() and a running inspection see themselves as outdated, and
// the raised delivery number makes a waiting timer return without touching the flag. The flag must
// therefore be cleared here, since endDelivery() ignores older numbers. The cancelled token is
// replaced so that later work doesn't begin cancelled.
void FirstChatGuide::cancelWork()
{
    m_generation = QUuid::createUuid();
    ++m_delivery;
    m_inspection.cancel();
    m_inspection = CancellationToken();
    m_delivering = false;
}

// --- Lifecycle ----------------------------------------------------------------

void FirstChatGuide::attach(ChatEngine *engine, const QString &name, bool reduced)
{
    if (!engine)
        return;
    // An owed guide takes precedence over a stored one. The key is removed only after a successful
    // restart, so a refused start is tried again at the next attach().
    if (m_services.defaults->boolValue(kPendingKey)) {
        if (restart(engine, name, reduced))
            m_services.defaults->remove(kPendingKey);
        return;
    }
    if (!active())
        return;
    if (!accountMatches()) {
        // Only the copy in memory is dropped. The stored record remains, so a guide created later
        // under the matching account can still pick it up.
        m_record.reset(); // another credential: the guide is not shown
        emit changed();
        return;
    }
    if (!m_record->thread || threadCurrent(engine)) {
        deliver(engine, reduced);
        return;
    }
    // The thread has to be current before delivery, because deliverOne() writes nothing into any
    // other thread.
    if (engine->resumeThread(*m_record->thread))
        deliver(engine, reduced);
}

// Refuses while the engine is loading or summarizing or a guided sort is under way. A running
// inspection or delivery is no obstacle: cancelWork() ends it.
bool FirstChatGuide::restart(ChatEngine *engine, const QString &name, bool reduced)
{
    if (!engine || engine->isLoading() || engine->isSummarizing() || (m_record && m_record->step == Step::sorting))
        return false;
    cancelWork();
    if (!engine->startFirstChatThread()) {
        // The old record is kept when no thread could be started, but its delivery has already
        // been stopped, so listeners still need the signal.
        emit changed();
        return false;
    }
    Record record;
    // Read after startFirstChatThread(), so that the id is that of the new thread.
    if (const auto stub = engine->store().currentStub())
        record.thread = stub->id;
    record.account = m_services.accounts->accountID();
    // Only the first word of the name is used: "Ada Lovelace" gives "Thanks for setting up, Ada."
    // An empty or blank name gives the sentence without a name.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    const QString first = words.isEmpty() ? QString() : words.first().trimmed();
    record.pending = {first.isEmpty() ? QStringLiteral("Thanks for setting up.")
                                      : QStringLiteral("Thanks for setting up, ") + first + u'.',
                      QStringLiteral("I’ll help you get organized, then keep things in order as new files arrive."),
                      QStringLiteral("How’s your current organization?")};
    m_record = std::move(record);
    // The epoch belongs to the replaced record's proposal and must not vouch for a later one.
    m_proposalEpoch.reset();
    save();
    emit changed();
    deliver(engine, reduced);
    return true;
}

// Clearing the pending sentences matters as much as the step, since active() stays true while any
// are left. Removing the key keeps attach() from starting the guide again.
void FirstChatGuide::finish()
{
    cancelWork();
    if (m_record) {
        m_record->step = Step::complete;
        m_record->pending.clear();
    }
    save();
    m_services.defaults->remove(kPendingKey);
    emit changed();
}

// The new thread is started before finish(), so if the engine refuses, the guide stays at its last
// step and the call can be repeated.
bool FirstChatGuide::finishAndStartNewChat(ChatEngine *engine)
{
    if (!engine || !m_record || m_record->step != Step::finished || busy() || !accountMatches()
        || !threadCurrent(engine))
        return false;
    if (!engine->startNewThread())
        return false;
    finish();
    return true;
}

// --- The scripted conversation ------------------------------------------------------

void FirstChatGuide::addMessage(ChatEngine *engine, bool user, const QString &text, bool arrival)
{
    agent::ChatMessage message;
    message.role = user ? agent::ChatRole::user : agent::ChatRole::assistant;
    message.content = text;
    if (arrival)
        message.guideArtifact = QStringLiteral("arrival");
    // The id is read before the message is moved into the engine. For an arrival message it is
    // then kept in the record, which also tells deliverOne() that the lesson already has one.
    const QUuid id = message.id;
    engine->appendGuideMessage(std::move(message));
    if (arrival && m_record)
        m_record->arrivalMessage = id;
}

// Replaces whatever was still pending and saves before anything is written, so a restart can
// continue from here. If a delivery is already running, deliver() returns at once and that
// delivery goes on with the new sentences, because it reads the list afresh for each one. The
// record must exist.
void FirstChatGuide::queue(Step step, QStringList sentences, ChatEngine *engine, bool reduced)
{
    m_record->step = step;
    m_record->pending = std::move(sentences);
    save();
    emit changed();
    deliver(engine, reduced);
}

// Choices are matched by their exact text, so a label offered to the user must be changed here
// too. The choice is written as the user's message first, so that the reply follows it.
void FirstChatGuide::answer(const QString &choice, ChatEngine *engine, bool reduced)
{
    if (!engine || !m_record || busy() || !accountMatches() || !threadCurrent(engine))
        return;
    addMessage(engine, true, choice);
    if (choice == u"Non-existent") {
        queue(Step::direction,
              {QStringLiteral("No problem. Want to organize what’s already there, or make today a fresh start?")}, engine,
              reduced);
    } else if (choice == u"Somewhat there") {
        queue(Step::direction, {QStringLiteral("Let’s keep what works. Want to tidy the rest, or start fresh today?")},
              engine, reduced);
    } else if (choice == u"Meticulous" || choice == u"Start fresh today" || choice == u"Show me how new files work") {
        lesson(engine, reduced);
    } else if (choice == u"Organize existing files" || choice == u"Choose another folder") {
        // Drops the earlier sample and plan so that neither can be used for the next folder.
        m_record->inventory.reset();
        m_record->proposal.reset();
        queue(Step::folder, {QStringLiteral("One folder is enough to get started. Where should we look?")}, engine,
              reduced);
    } else if (choice == u"I have a preference") {
        queue(Step::preference,
              {QStringLiteral(
                  "Tell me how you’d like these files grouped. I’ll show you the plan before moving anything.")},
              engine, reduced);
    } else if (choice == u"All right, sounds good") {
        queue(Step::finished,
              {QStringLiteral("Great. Go do your thing. I’ll be right here when you need a file or a hand.")}, engine,
              reduced);
    } else if (choice == u"I have another question") {
        // The summary is seeded before the closing line is queued. Once that line is written,
        // active() becomes false and the guide no longer holds the composer back.
        engine->seedCurrentThread(seedSummary());
        queue(Step::complete,
              {QStringLiteral("Type away. Ask about your files, how Quimo works, or where to find a button.")}, engine,
              reduced);
    } else {
        // Unknown text leaves the step unchanged; only the user's message has been added.
        save();
        emit changed();
    }
}

void FirstChatGuide::lesson(ChatEngine *engine, bool reduced)
{
    if (!m_record)
        return;
    // Cleared so that the first sentence of this lesson is marked as the arrival message, even
    // when the lesson is shown a second time.
    m_record->arrivalMessage.reset();
    // The service is optional; without it the list is empty and the sentence says "your inbox".
    const QStringList inboxes = m_services.inboxFolders ? m_services.inboxFolders() : QStringList();
    queue(Step::lesson,
          {QStringLiteral("Good. When a file lands in ") + inboxList(inboxes)
               + QStringLiteral(", you’ll see this notification."),
           QStringLiteral("Enough information in the file? Click Auto and I’ll find its place. Need something specific? "
                          "Speak or Type a little direction."),
           QStringLiteral("Only need it for a little bit—or not worth sorting? Hit Stash. I’ll move it to Trash when "
                          "its time is up.")},
          engine, reduced);
}

// Starts at most one delivery at a time. The number taken here goes with every later tick, so a
// delivery that was cancelled can be told from the one now running.
void FirstChatGuide::deliver(ChatEngine *engine, bool reduced)
{
    if (m_delivering || !m_record || m_record->pending.isEmpty() || !engine)
        return;
    m_delivering = true;
    const quint64 delivery = ++m_delivery;
    emit changed();
    if (reduced) {
        // No pauses: every queued sentence is written in one pass.
        while (m_record && !m_record->pending.isEmpty() && deliverOne(engine, m_generation)) {
        }
        endDelivery(delivery);
        return;
    }
    scheduleDelivery(engine, m_generation, delivery, reduced);
}

// Each tick writes one sentence and plans the next. With a pause of 420 ms, two sentences appear
// after about 420 and 840 ms, and the flag is cleared right after the second. The engine may be
// destroyed during a pause, hence the QPointer; passing this as the context drops the timer call
// if the guide itself is gone.
void FirstChatGuide::scheduleDelivery(QPointer<ChatEngine> engine, QUuid generation, quint64 delivery, bool reduced)
{
    // The pause comes before each sentence, so the lines read as typed.
    QTimer::singleShot(m_services.pause, this, [this, engine, generation, delivery, reduced] {
        if (delivery != m_delivery)
            return; // cancelled: finish or restart took the flag
        // A changed thread or account ends the delivery but leaves the remaining sentences in the
        // record, so attach() can go on with them later.
        if (!engine || !m_record || m_record->pending.isEmpty() || !deliverOne(engine, generation)) {
            endDelivery(delivery);
            return;
        }
        if (m_record && !m_record->pending.isEmpty())
            scheduleDelivery(engine, generation, delivery, reduced);
        else
            endDelivery(delivery);
    });
}

// Callers must make sure a sentence is pending. Generation, thread and account are checked for
// each sentence, because all three can change during a pause.
bool FirstChatGuide::deliverOne(ChatEngine *engine, const QUuid &generation)
{
    if (generation != m_generation || !threadCurrent(engine) || !accountMatches())
        return false;
    const QString sentence = m_record->pending.first();
    // True for the first lesson sentence only: addMessage() then stores the id, so the following
    // ones are written unmarked.
    const bool arrival = m_record->step == Step::lesson && !m_record->arrivalMessage;
    addMessage(engine, false, sentence, arrival);
    // The thread is written before the record: a crash between the two
    // repeats one sentence, never loses one.
    m_record->pending.removeFirst();
    save();
    emit changed();
    return true;
}

// An outdated delivery must not clear the flag, which may already belong to a newer one.
void FirstChatGuide::endDelivery(quint64 delivery)
{
    if (delivery != m_delivery)
        return;
    m_delivering = false;
    emit changed();
}

// --- Inspection, proposal and the guided sort ---------------------------------------------

void FirstChatGuide::inspect(const QString &path, const QString &preference, ChatEngine *engine, bool reduced)
{
    if (!engine || !m_record || busy() || engine->isLoading() || !accountMatches())
        return;
    // The user's line is the preference if there is one, otherwise the folder's name:
    // "/data/Downloads" shows as "Downloads".
    addMessage(engine, true, preference.isEmpty() ? lastComponent(path) : preference);
    m_record->inventory.reset();
    m_record->proposal.reset();
    // This step keeps busy() true until the coroutine moves on to another one.
    m_record->step = Step::inspecting;
    save();
    addMessage(engine, false, QStringLiteral("Taking a quick look at the loose files…"));
    emit changed();
    m_inspection.cancel();
    m_inspection = CancellationToken();
    // Generation, epoch, account and folders are taken now, so the coroutine can later compare the
    // state it started with against the current one. A QCoro task starts at once and keeps running
    // when the returned Task is dropped.
    runInspection(this, engine, path, preference, reduced, m_generation, ContentAccessEpoch::current(),
                  m_services.accounts->accountID(), m_services.roots(), m_inspection);
}

// Needs a record and emits nothing; callers send changed() themselves.
void FirstChatGuide::backToFolder()
{
    m_record->step = Step::folder;
    m_record->inventory.reset();
    m_record->proposal.reset();
    save();
}

// More than a test: when the work is outdated but the guide is still the same run, the record goes
// back to the folder step, so it doesn't remain at inspecting. With another generation the record
// belongs to a newer run and is left alone.
bool FirstChatGuide::isCurrent(const QUuid &generation, quint64 epoch, const std::optional<QString> &account,
                               ChatEngine *engine, const CancellationToken &token)
{
    const bool current = !token.isCancelled() && generation == m_generation && ContentAccessEpoch::isCurrent(epoch)
                      && account == m_services.accounts->accountID() && threadCurrent(engine);
    if (!current && generation == m_generation && m_record) {
        // Settings, account or thread moved on: back to the folder choice.
        backToFolder();
        emit changed();
    }
    return current;
}

// An older generation says nothing, since its message would land in a newer run of the guide.
void FirstChatGuide::inspectionFailed(ChatEngine *engine, bool reduced, const QUuid &generation)
{
    if (generation != m_generation || !m_record || !accountMatches())
        return;
    queue(Step::folder,
          {QStringLiteral(
              "I couldn’t finish that preview. Nothing moved. Choose another folder, or learn how new files work.")},
          engine, reduced);
}

// Static, with parameters taken by value, because the guide and the engine can both be destroyed
// while it waits. After each co_await the pointers are checked first, then failure, then
// isCurrent(), and only then is the record changed.
QCoro::Task<void> FirstChatGuide::runInspection(QPointer<FirstChatGuide> guide, QPointer<ChatEngine> engine, QString path,
                                                QString preference, bool reduced, QUuid generation, quint64 epoch,
                                                std::optional<QString> account, QStringList roots,
                                                CancellationToken token)
{
    // The worker gets copies of the path and folders and never touches the guide.
    auto sampling = runOnWorker([path, roots] { return FirstChatInventory::inspect(path, roots); });
    const auto sampled = co_await sampling;
    if (!guide || !engine)
        co_return;
    if (!sampled) {
        Log::info(kGuideLog, QStringLiteral("sampling failed"));
        guide->inspectionFailed(engine, reduced, generation);
        co_return;
    }
    if (!guide->isCurrent(generation, epoch, account, engine, token))
        co_return;
    guide->m_record->inventory = *sampled;
    // With no files there is nothing to plan, so the service isn't asked. The sampled flag picks
    // the wording: a quick sample found nothing, or the folder has no loose files.
    if (sampled->files.isEmpty()) {
        guide->queue(Step::folder,
                     {sampled->sampled
                          ? QStringLiteral("No loose files in this quick sample. We can try another folder.")
                          : QStringLiteral(
                                "No loose files to organize here. Your existing folders can stay as they are.")},
                     engine, reduced);
        co_return;
    }
    auto asking = guide->m_services.overview(*sampled, preference, token);
    const auto overview = co_await asking;
    if (!guide || !engine)
        co_return;
    if (!overview) {
        Log::info(kGuideLog, QStringLiteral("overview failed"));
        guide->inspectionFailed(engine, reduced, generation);
        co_return;
    }
    // Checked again because the request may have taken long enough for access, account or thread
    // to change.
    if (!guide->isCurrent(generation, epoch, account, engine, token))
        co_return;
    // The epoch from the start of the inspection is kept, not the present one, so beginSort()
    // notices any access change since the files were sampled.
    guide->m_proposalEpoch = epoch;
    guide->m_record->proposal = *overview;
    guide->queue(Step::suggestion,
                 {*overview, QStringLiteral("I’ll start with these ") + QString::number(sampled->files.size())
                                 + QStringLiteral(" loose files, inside ") + lastComponent(sampled->path)
                                 + QStringLiteral(". Existing folders stay put. Ready?")},
                 engine, reduced);
}

// Hands the caller the instruction and its scope, and marks the sort as running. The caller has to
// report the end through sortFinished(), as the sorting step blocks the guide's other actions.
std::optional<FirstChatGuide::Sort> FirstChatGuide::beginSort(ChatEngine *engine)
{
    if (!engine || busy() || engine->isLoading() || !m_record || m_record->step != Step::suggestion
        || !accountMatches() || !threadCurrent(engine) || !m_record->inventory || !m_record->proposal)
        return std::nullopt;
    // The plan was made under older folder access, so it is dropped and the folder has to be
    // inspected again.
    if (!m_proposalEpoch || !ContentAccessEpoch::isCurrent(*m_proposalEpoch)) {
        backToFolder();
        addMessage(engine, false, QStringLiteral("Your folder access changed. Let’s take a fresh look before sorting."));
        emit changed();
        return std::nullopt;
    }
    // Saved before the sort is handed out, so a restart in the middle of it loads as interrupted.
    m_record->step = Step::sorting;
    save();
    emit changed();
    return Sort{sortInstruction(*m_record->inventory, *m_record->proposal),
                std::make_shared<const FirstChatScope>(*m_record->inventory, ContentAccessEpoch::current(),
                                                       m_services.accounts->accountID(), m_services.accounts)};
}

// Ignores the end of work in any other thread. It is told no outcome, so every guided sort that
// ends here moves to the interrupted step.
void FirstChatGuide::sortFinished(const std::optional<QUuid> &threadId)
{
    if (!m_record || m_record->step != Step::sorting || m_record->thread != threadId)
        return;
    m_record->step = Step::interrupted;
    save();
    emit changed();
}

} // namespace quimo::chat
