/*
 * Runs a made-up arrival queue in memory and shows it through the banner and tray models.
 * ArrivalQueueMockState holds the data and the rules for changing it; ArrivalQueueMockModel owns
 * one such state and changes it through edit(), which applies the change and then calls publish().
 * publish() rebuilds the tray rows, sends the banner a new update while a file is active, and
 * emits changed() last. Controls on the tray and the banner come back as callbacks that mostly
 * call edit() again, so the display follows the state.
 */
#include "ArrivalQueueMockModel.h"

#include "arrival/ArrivalQueueTray.h"
#include "arrival/BannerBindingState.h"
#include "arrival/BannerPresentation.h"

#include <algorithm>

namespace quimo::devui {

namespace {

using Preset = ArrivalQueueMockState::Preset;

struct PresetInfo {
    Preset preset;
    const char *label;
};
// presets() and the labels offered to QML follow this order. A label is also the key by which
// presetLabelled() finds its preset, so no two may be equal. A preset without a row here would not
// be listed and would have an empty label.
constexpr PresetInfo kPresets[] = {
    {Preset::waitOne, "Wait · 1 waiting"},
    {Preset::waitThree, "Wait · 3 waiting"},
    {Preset::burst, "Burst · auto-grouped"},
    {Preset::mixed, "Group + singles"},
    {Preset::picking, "Picking a group"},
    {Preset::listeningGroup, "Listening on a group"},
    {Preset::processingGroup, "Routing a group"},
    {Preset::doneGroup, "Group receipt"},
    {Preset::overflow, "Overflow · 14 waiting"},
};

// The names serve both ways: phaseName() returns them and phaseNamed() looks them up by exact,
// case-sensitive match.
constexpr std::pair<MockBannerPhase, const char *> kPhases[] = {
    {MockBannerPhase::wait, "Wait"},
    {MockBannerPhase::listening, "Listening"},
    {MockBannerPhase::processing, "Processing"},
    {MockBannerPhase::done, "Done"},
};

QStringList namesOf(const QList<MockArrival> &files)
{
    QStringList names;
    for (const MockArrival &f : files)
        names << f.filename;
    return names;
}

} // namespace

QList<Preset> ArrivalQueueMockState::presets()
{
    QList<Preset> out;
    for (const PresetInfo &p : kPresets)
        out << p.preset;
    return out;
}

QString ArrivalQueueMockState::label(Preset preset)
{
    for (const PresetInfo &p : kPresets)
        if (p.preset == preset)
            return QString::fromUtf8(p.label);
    return {};
}

std::optional<Preset> ArrivalQueueMockState::presetLabelled(const QString &label)
{
    for (const PresetInfo &p : kPresets)
        if (QString::fromUtf8(p.label) == label)
            return p.preset;
    return std::nullopt;
}

QString ArrivalQueueMockState::phaseName(MockBannerPhase phase)
{
    for (const auto &[p, name] : kPhases)
        if (p == phase)
            return QString::fromLatin1(name);
    return {};
}

std::optional<MockBannerPhase> ArrivalQueueMockState::phaseNamed(const QString &name)
{
    for (const auto &[p, text] : kPhases)
        if (QString::fromLatin1(text) == name)
            return p;
    return std::nullopt;
}

QString ArrivalQueueMockState::extensionOf(const QString &filename)
{
    const qsizetype dot = filename.lastIndexOf(u'.');
    // The first test covers a name without a dot (−1) and one that only starts with a dot, such as
    // ".profile"; the second covers a trailing dot. "archive.tar.GZ" has its last dot at 11 and
    // gives "gz".
    if (dot <= 0 || dot == filename.size() - 1)
        return QStringLiteral("file");
    return filename.mid(dot + 1).toLower();
}

ArrivalQueueMockState ArrivalQueueMockState::preset(Preset preset)
{
    // One id for the whole call: files made by grouped() share it, and equal ids are all that
    // makes them a group.
    const QUuid group = QUuid::createUuid();
    auto single = [](const char *name, bool downloading = false) {
        return MockArrival{QUuid::createUuid(), QString::fromUtf8(name), downloading, std::nullopt};
    };
    auto grouped = [&](const char *name) { return MockArrival{QUuid::createUuid(), QString::fromUtf8(name), false, group}; };
    auto deck = [&] { return QList<MockArrival>{grouped("Q3_deck_v4.key"), grouped("Q3_deck_notes.docx"), grouped("Q3_budget.xlsx")}; };

    ArrivalQueueMockState s;
    // A preset without a case of its own would come back as the empty state, with nothing active
    // and nothing waiting.
    switch (preset) {
    case Preset::waitOne:
        s.active = {single("Chase_stmt_March.pdf")};
        s.queue = {single("IMG_4408.heic", true)};
        break;
    case Preset::waitThree:
        s.active = {single("Chase_stmt_March.pdf")};
        s.queue = {single("IMG_4408.heic"), single("export.csv", true), single("1418_Maple_Avenue_lease.pdf")};
        break;
    case Preset::burst:
        s.active = {grouped("shoot_day2_001.cr2"), grouped("shoot_day2_002.cr2"), grouped("shoot_day2_003.cr2"),
                    grouped("shoot_day2_contact.pdf")};
        s.queue = {single("Discover-STMT-2026-03.pdf")};
        break;
    case Preset::mixed:
        s.active = {single("Chase_stmt_March.pdf")};
        // The group waits at the head, so one advance() brings both of its files to the banner and
        // leaves the two singles waiting.
        s.queue = {grouped("Q3_deck_v4.key"), grouped("Q3_deck_notes.docx"), single("IMG_4408.heic"), single("export.csv")};
        break;
    case Preset::picking:
        s.active = {single("Chase_stmt_March.pdf")};
        s.queue = {single("Q3_deck_v4.key"), single("Q3_deck_notes.docx"), single("IMG_4408.heic"), single("export.csv")};
        // The pick names a waiting file by its id, so the queue has to be filled first.
        s.picking = QSet<QUuid>{s.queue.first().id};
        break;
    case Preset::listeningGroup:
        s.active = deck();
        s.phase = MockBannerPhase::listening;
        s.queue = {single("IMG_4408.heic")};
        break;
    case Preset::processingGroup:
        s.active = deck();
        s.phase = MockBannerPhase::processing;
        s.queue = {single("IMG_4408.heic"), single("export.csv")};
        break;
    case Preset::doneGroup:
        s.active = deck();
        s.phase = MockBannerPhase::done;
        s.queue = {single("IMG_4408.heic")};
        break;
    case Preset::overflow:
        s.active = {single("Chase_stmt_March.pdf")};
        // The number is padded to two digits: n = 1 gives IMG_4401.heic and n = 14 gives
        // IMG_4414.heic.
        for (int n = 1; n <= 14; ++n)
            s.queue << MockArrival{QUuid::createUuid(), QStringLiteral("IMG_44%1.heic").arg(n, 2, 10, QLatin1Char('0')),
                                   false, std::nullopt};
        break;
    }
    return s;
}

void ArrivalQueueMockState::arriveSingle()
{
    static const char *const names[] = {"receipt_0912.pdf", "Screenshot 2026-09-09.png", "invoice_4471.pdf", "notes.md",
                                        "song_demo.wav"};
    // The queue length picks the name: with 7 waiting, 7 % 5 = 2 gives invoice_4471.pdf. Names can
    // repeat, so files are told apart by id.
    const qsizetype n = queue.size();
    queue << MockArrival{QUuid::createUuid(), QString::fromUtf8(names[n % 5]), true, std::nullopt};
}

void ArrivalQueueMockState::arriveBurst()
{
    const QUuid group = QUuid::createUuid();
    // Taken before the loop, as the queue grows with each file. With 3 waiting, the burst starts
    // with batch_3_a.jpg and ends with batch_3_c.jpg.
    const QString n = QString::number(queue.size());
    for (const char *letter : {"a", "b", "c"})
        queue << MockArrival{QUuid::createUuid(), QStringLiteral("batch_") + n + u'_' + QLatin1String(letter) + QStringLiteral(".jpg"),
                             false, group};
}

void ArrivalQueueMockState::advance()
{
    // With nothing waiting the banner goes idle, and phase is left as it was.
    if (queue.isEmpty()) {
        active.clear();
        return;
    }
    // A copy, because the group id is still compared while elements are being removed from the
    // queue.
    const MockArrival head = queue.first();
    if (head.groupID) {
        active.clear();
        // The whole queue is searched, so members that are not next to each other still come on
        // together, in queue order.
        for (const MockArrival &f : queue)
            if (f.groupID == head.groupID)
                active << f;
        queue.removeIf([&](const MockArrival &f) { return f.groupID == head.groupID; });
    } else {
        active = {head};
        queue.removeFirst();
    }
    // The next banner starts at wait whatever phase the last one reached. A pick is dropped
    // because it may name files that have just left the queue.
    phase = MockBannerPhase::wait;
    picking.reset();
}

void ArrivalQueueMockState::sortFirst(const QUuid &id)
{
    const auto found = std::find_if(queue.begin(), queue.end(), [&](const MockArrival &f) { return f.id == id; });
    if (found == queue.end())
        return;
    const std::optional<QUuid> group = found->groupID;
    QList<MockArrival> moved;
    QList<MockArrival> rest;
    // Splits the queue while keeping the order within both parts: with A, B, C, D where B and D
    // share a group, sorting D first gives B, D, A, C. A single file is matched by id, because two
    // unset group ids compare equal and would move every ungrouped file.
    for (const MockArrival &f : queue)
        ((group ? f.groupID == group : f.id == id) ? moved : rest) << f;
    queue = moved + rest;
}

// Starts over with this one file if a pick is already in progress.
void ArrivalQueueMockState::beginPicking(const QUuid &id)
{
    picking = QSet<QUuid>{id};
}

void ArrivalQueueMockState::togglePick(const QUuid &id)
{
    if (!picking)
        return;
    // Taking out the last id leaves an empty set, which still counts as picking; only nullopt
    // means that no pick is in progress.
    if (picking->contains(id))
        picking->remove(id);
    else
        picking->insert(id);
}

void ArrivalQueueMockState::commitPicking()
{
    // One file makes no group, so a commit with fewer than two ids just ends the pick.
    if (!picking || picking->size() < 2) {
        picking.reset();
        return;
    }
    const QUuid group = QUuid::createUuid();
    QList<MockArrival> regrouped;
    qsizetype first = -1;
    // Collects the picked files in queue order, not in the order they were picked. A file that
    // belonged to another group changes over to the new one.
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (picking->contains(queue[i].id)) {
            if (first < 0)
                first = i;
            MockArrival f = queue[i];
            f.groupID = group;
            regrouped << f;
        }
    if (first < 0) {
        picking.reset();
        return;
    }
    const QSet<QUuid> picked = *picking;
    queue.removeIf([&](const MockArrival &f) { return picked.contains(f.id); });
    // The files before the first picked one all stay, so its old index still fits after the
    // removal. Picking B and D in A, B, C, D gives first = 1, leaves A, C and ends as A, B, D, C.
    const qsizetype at = std::min(first, queue.size());
    for (qsizetype i = 0; i < regrouped.size(); ++i)
        queue.insert(at + i, regrouped[i]);
    picking.reset();
}

// Existing groups are merged into the new one as well; files on the banner are not touched.
void ArrivalQueueMockState::groupAll()
{
    const QUuid group = QUuid::createUuid();
    for (MockArrival &f : queue)
        f.groupID = group;
    picking.reset();
}

// The files keep their places in the queue, but advance() now takes them one at a time.
void ArrivalQueueMockState::ungroup(const QUuid &groupID)
{
    for (MockArrival &f : queue)
        if (f.groupID == groupID)
            f.groupID.reset();
}

void ArrivalQueueMockState::ungroupActive()
{
    if (active.size() < 2)
        return;
    // The first file stays on the banner and the others go ahead of the queue. Their group id is
    // cleared, or the next advance() would bring them on together again. Active A, B, C with D
    // waiting becomes active A with B, C, D waiting.
    QList<MockArrival> back = active.mid(1);
    for (MockArrival &f : back)
        f.groupID.reset();
    active = {active.first()};
    queue = back + queue;
}

void ArrivalQueueMockState::remove(const QUuid &id)
{
    queue.removeIf([&](const MockArrival &f) { return f.id == id; });
    // Keeps commitPicking() from counting a file that is gone.
    if (picking)
        picking->remove(id);
}

// Empties only what is waiting; the banner keeps its file or group and its phase.
void ArrivalQueueMockState::clear()
{
    queue.clear();
    picking.reset();
}

NotificationState ArrivalQueueMockState::bannerState() const
{
    using namespace BannerState;
    // The number of files decides, not the group id: a group of one is shown through the
    // single-file states below.
    if (active.size() >= 2) {
        const int count = int(active.size());
        switch (phase) {
        case MockBannerPhase::wait:
            return groupAwaitingChoice{namesOf(active)};
        case MockBannerPhase::listening:
            return batchListening{namesOf(active)};
        case MockBannerPhase::processing:
            return batchProcessing{count, QString::fromUtf8("Reading the deck…")};
        case MockBannerPhase::done:
            return batchDone{count, QStringLiteral("Three files, one Q3 folder. Group therapy works.")};
        }
    }
    const MockArrival f = active.value(0);
    const QString ext = extensionOf(f.filename);
    switch (phase) {
    case MockBannerPhase::wait:
        return awaitingChoice{f.filename, ext, f.isDownloading};
    case MockBannerPhase::listening:
        return listening{f.filename, ext, f.isDownloading};
    case MockBannerPhase::processing:
        return processing{f.filename, ext, QString::fromUtf8("Reading metadata…")};
    case MockBannerPhase::done:
        break;
    }
    return done{f.filename, ext, QStringLiteral("~/Documents/Finance/Chase"),
                QStringLiteral("Chase statement. Filed with the other evidence.")};
}

// Members are initialised in the order of their declaration, so m_preset already holds waitThree
// when m_state is built from it, and m_tray exists when m_trayDrag takes a reference to it.
ArrivalQueueMockModel::ArrivalQueueMockModel(QObject *parent)
    : QObject(parent)
    , m_state(ArrivalQueueMockState::preset(m_preset))
    , m_live(new BannerBindingState(this))
    , m_banner(new BannerModel(this))
    , m_tray(new QueueTrayModel(this))
    // No drag copy is made here: the mock's files are not on disk.
    , m_trayDrag(new QueueDragSource(*m_tray, nullptr, this))
{
    m_banner->setLive(m_live);
    ArrivalQueueActions actions;
    actions.sortFirst = [this](QUuid id) { edit([&](auto &s) { s.sortFirst(id); }); };
    actions.beginPicking = [this](QUuid id) { edit([&](auto &s) { s.beginPicking(id); }); };
    actions.togglePick = [this](QUuid id) { edit([&](auto &s) { s.togglePick(id); }); };
    actions.commitPicking = [this] { edit([](auto &s) { s.commitPicking(); }); };
    actions.cancelPicking = [this] { edit([](auto &s) { s.cancelPicking(); }); };
    actions.groupAll = [this] { edit([](auto &s) { s.groupAll(); }); };
    actions.ungroup = [this](QUuid group) { edit([&](auto &s) { s.ungroup(group); }); };
    actions.remove = [this](QUuid id) { edit([&](auto &s) { s.remove(id); }); };
    actions.clear = [this] { edit([](auto &s) { s.clear(); }); };
    // Reordering by drag and joining the banner are the engine's; the mock declines.
    actions.reorder = [](QUuid, QUuid) { return false; };
    actions.addToCurrent = [](QUuid) { return false; };
    actions.dragChanged = [](bool) {};
    m_tray->setActions(std::move(actions));
    // Comes last because it reads m_live and fills the tray and the banner, which are then ready
    // before the first edit.
    publish();
}

ArrivalQueueMockModel::~ArrivalQueueMockModel() = default;

QStringList ArrivalQueueMockModel::presetLabels() const
{
    QStringList out;
    for (Preset p : ArrivalQueueMockState::presets())
        out << ArrivalQueueMockState::label(p);
    return out;
}

QStringList ArrivalQueueMockModel::phaseNames() const
{
    QStringList out;
    for (const auto &[phase, name] : kPhases)
        out << QString::fromLatin1(name);
    return out;
}

void ArrivalQueueMockModel::choosePreset(const QString &label)
{
    const auto preset = ArrivalQueueMockState::presetLabelled(label);
    if (!preset)
        return;
    // Set before edit(), which emits changed() and so makes QML read the preset label again. The
    // typing mode also has to end before it, since publish() copies that mode into the banner's
    // update. Choosing the same preset again rebuilds it with new ids.
    m_preset = *preset;
    // Typing mode ends; what was typed stays.
    m_live->setIsTypeMode(false);
    edit([&](auto &s) { s = ArrivalQueueMockState::preset(*preset); });
}

void ArrivalQueueMockModel::choosePhase(const QString &name)
{
    if (const auto phase = ArrivalQueueMockState::phaseNamed(name))
        edit([&](auto &s) { s.phase = *phase; });
}

// Arrivals only join the queue: an idle banner stays idle until advance() or a preset gives it a
// file.
void ArrivalQueueMockModel::arriveSingle() { edit([](auto &s) { s.arriveSingle(); }); }
void ArrivalQueueMockModel::arriveBurst() { edit([](auto &s) { s.arriveBurst(); }); }
void ArrivalQueueMockModel::advance() { edit([](auto &s) { s.advance(); }); }

void ArrivalQueueMockModel::publish()
{
    QList<ArrivalQueueRow> rows;
    for (const MockArrival &f : m_state.queue)
        rows << ArrivalQueueRow{f.id, f.filename, ArrivalQueueMockState::extensionOf(f.filename), f.isDownloading,
                                f.groupID, std::nullopt};
    m_tray->setQueue(rows, m_state.picking);

    // bannerState() needs an active file. Without one the banner is sent no update, and QML can
    // tell from the idle property.
    if (!m_state.active.isEmpty()) {
        BannerUpdate update;
        update.state = m_state.bannerState();
        // Read back from m_live, so an edit made during typing sends the current mode and text
        // instead of the defaults.
        update.isTypeMode = m_live->isTypeMode();
        update.typedText = m_live->typedText();
        BannerCallbacks &c = update.callbacks;
        c.onArrivalSpeak = [this] { edit([](auto &s) { s.phase = MockBannerPhase::listening; }); };
        c.onArrivalAuto = [this] { edit([](auto &s) { s.phase = MockBannerPhase::processing; }); };
        // Ungrouping is offered only while a group awaits its choice, the case in which
        // bannerState() returns groupAwaitingChoice.
        if (m_state.active.size() >= 2 && m_state.phase == MockBannerPhase::wait)
            c.onUngroup = [this] { edit([](auto &s) { s.ungroupActive(); }); };
        // "Type" opens the banner's own type row, as its typing mode is the mock's.
        c.onType = [this] { m_live->setIsTypeMode(true); };
        // Shown and pressable; they act on nothing here.
        for (auto member : {&BannerCallbacks::onSkip, &BannerCallbacks::onUndo, &BannerCallbacks::onFileManager,
                            &BannerCallbacks::onOpen, &BannerCallbacks::onFinishCapture, &BannerCallbacks::onArrivalType,
                            &BannerCallbacks::onStash})
            c.*member = [] {};
        m_banner->setUpdate(update);
    }
    // Emitted after the tray and the banner are filled, so whoever reacts to it finds them in step
    // with the state.
    emit changed();
}

} // namespace quimo::devui
