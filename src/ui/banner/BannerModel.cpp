/*
 * Turns the BannerUpdate last given to setUpdate into the words, flags and pill lists of one
 * banner card, and sends clicks and typing back to that update's callbacks. The getters keep no
 * results of their own: they work from m_update, and a few from m_live or a user default, so their
 * values move with changed(). The free functions in BannerText need nothing but their arguments. A
 * click travels as a pill's key through trigger(), which looks up the matching callback;
 * suggestions and typed text have their own entry points because they carry an argument. Pointers
 * taken into the state hold only until the next setUpdate.
 */
#include "BannerModel.h"

#include "arrival/DragCopyCoordinator.h"
#include "arrival/StructuredAnswer.h"
#include "core/AppPaths.h"
#include "core/UserDefaults.h"

#include "ui/answer/AnswerLayout.h"
#include "ui/answer/ReferencedFiles.h"
#include "ui/design/ActivitySymbol.h"
#include "ui/design/NameDisplay.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quimo {

namespace {

// Joins several lambdas into one visitor, so that std::visit picks the handler by the state's
// type. A visitor with one handler per state stops compiling when the variant gains a case; one
// that ends in a generic `const auto &` handler takes the new case silently, as an exact type wins
// over the generic one only where it is written.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduces the base list from the lambdas in the braces, as their types have no names to write out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// An empty list gives an empty name, since QStringList::first() must not be called on one.
QString firstOf(const QStringList &names) { return names.isEmpty() ? QString() : names.first(); }

QVariantMap pill(const char *key, const QString &label, const char *icon)
{
    // Key and icon are read as Latin-1, so they must stay plain identifiers; text that people read
    // belongs in the label.
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

// The service's words, drawn as written but never obeyed (direction controls,
// line breaks of other kinds).
QString quoted(const QString &text) { return QStringLiteral("\u201C%1\u201D").arg(NameDisplay::prose(text)); }

// The suggestion pill: its click hands the prompt, not the label, over. Its
// label and tooltip are the service's words, shown as written but never
// obeyed; the label keeps to its one line.
QVariantMap chipPill(const SuggestionChip &chip)
{
    // Line feeds that are still there after prose() become spaces, or the pill would grow past one
    // line.
    const QString label = NameDisplay::prose(chip.label).replace(u'\n', u' ');
    QVariantMap map = pill("chip", label, "arrow.turn.down.right");
    // Stored untouched, unlike the tooltip below: this is the string to hand to chipTap(), so it
    // must be what the service sent and not the form made for display.
    map.insert(QStringLiteral("prompt"), chip.prompt);
    map.insert(QStringLiteral("help"), NameDisplay::prose(chip.prompt));
    map.insert(QStringLiteral("accessibleName"), QStringLiteral("Suggestion: ") + label);
    map.insert(QStringLiteral("maxLabelWidth"), 220);
    return map;
}

// The structured answer of a hotkey answer state, if it has one.
const QuimoResponse *hotkeyAnswer(const NotificationState &state)
{
    // Null for the other states, so callers need no check of the state first. The pointer leads
    // into `state` itself and is valid only while that object lives unchanged.
    const auto *answer = std::get_if<BannerState::hotkeyResponse>(&state);
    return answer && answer->structured ? &answer->structured->response : nullptr;
}

// The answer card of a hotkey answer: its presentation's renderable answer.
std::optional<PresentationAnswer> renderableAnswer(const NotificationState &state)
{
    const QuimoResponse *answer = hotkeyAnswer(state);
    // Three cases end here alike: another state, a hotkey answer without a structured part, and a
    // structured answer without a presentation.
    if (!answer || !answer->presentation)
        return std::nullopt;
    return answer->presentation->renderableAnswer();
}

} // namespace

namespace BannerText {

// Two states with the same case and the same chosen field share an id, whatever else differs.
// Batch ids hold counts: five files being routed give "batch-processing-5", and a new run of five
// gives the same id again.
QString stateId(const NotificationState &state)
{
    using namespace BannerState;
    return std::visit(
        Overloaded{
            [](const listening &s) { return QStringLiteral("listening-") + s.filename; },
            [](const awaitingChoice &s) { return QStringLiteral("awaiting-") + s.filename; },
            [](const groupAwaitingChoice &s) {
                // The count goes in before the name: chained arg() calls scan the text again, so a
                // file name containing "%2" put in first would be taken for a place marker. Three
                // files starting with a.pdf give "group-awaiting-3-a.pdf".
                return QStringLiteral("group-awaiting-%1-%2").arg(s.filenames.size()).arg(firstOf(s.filenames));
            },
            [](const processing &s) { return QStringLiteral("processing-") + s.filename; },
            [](const done &s) { return QStringLiteral("done-") + s.filename; },
            [](const error &s) { return QStringLiteral("error-") + s.message; },
            [](const hotkeyProcessing &s) { return QStringLiteral("hotkey-processing-") + s.query; },
            [](const hotkeyResponse &s) { return QStringLiteral("hotkey-response-") + s.query; },
            [](const batchPrompt &s) {
                return QStringLiteral("batch-prompt-%1-%2").arg(s.filenames.size()).arg(firstOf(s.filenames));
            },
            [](const batchListening &s) { return QStringLiteral("batch-listening-%1").arg(s.filenames.size()); },
            [](const batchProcessing &s) { return QStringLiteral("batch-processing-%1").arg(s.fileCount); },
            [](const batchDone &s) { return QStringLiteral("batch-done-%1").arg(s.fileCount); },
            [](const dropRejected &s) { return QStringLiteral("drop-rejected-") + s.reason; },
            [](const hotkeyListening &) { return QStringLiteral("hotkey-listening"); },
        },
        state);
}

QString kindName(const NotificationState &state)
{
    // The entries must stand in the order of the variant's alternatives, because index() picks
    // them by position. The assertion below catches a missing or extra name but not two swapped
    // ones.
    static const char *const names[] = {"listening",       "awaitingChoice", "groupAwaitingChoice", "processing",
                                        "done",            "error",          "hotkeyProcessing",    "hotkeyResponse",
                                        "batchPrompt",     "batchListening", "batchProcessing",     "batchDone",
                                        "dropRejected",    "hotkeyListening"};
    static_assert(std::size(names) == std::variant_size_v<NotificationState>);
    return QString::fromLatin1(names[state.index()]);
}

QString shortenPath(const QString &path)
{
    // Empty pieces are skipped, so leading, trailing and doubled slashes do not count. "/a/b/c/d"
    // has four pieces and becomes "b/c/d"; "/a/b/c" has three and comes back whole, with its
    // slash. A leading "~" counts as a piece and is dropped the same way.
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() >= 4)
        return pieces.mid(pieces.size() - 3).join(QLatin1Char('/'));
    return path;
}

QString nameList(const QStringList &names) { return nameList(names, {}, 0, 0); }

QString nameList(const QStringList &names, const QFont &font, qreal width, int lines)
{
    // Five names give ", + 2 more" after the first three; with three or fewer there is no suffix.
    // It is passed separately from the names so that it can be fitted together with them.
    const QString more = names.size() >= 4 ? QStringLiteral(", + %1 more").arg(names.size() - 3) : QString();
    return NameDisplay::fittedList(names.mid(0, 3), QStringLiteral(", "), more, font, width, lines);
}

// QString::trimmed() would not do here, as it takes line breaks off too. "  hi\n " loses two
// spaces in front and one at the end, stops at the line break and gives "hi\n".
QString trimmedInstruction(const QString &text)
{
    // The category covers the plain space and its relatives such as the no-break space; the tab is
    // a control character in Unicode and has to be named.
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The bounds keep both loops inside the text. On a text of blanks alone this one runs up to
    // `end`, the second does nothing, and the result is empty, which send() takes as nothing to
    // send.
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isProcessing(const NotificationState &state)
{
    using namespace BannerState;
    return std::holds_alternative<processing>(state) || std::holds_alternative<hotkeyProcessing>(state)
        || std::holds_alternative<batchProcessing>(state);
}

namespace {
// Each bar's share of the level, highest in the middle and lower towards the edges. The length of
// this table also sets which indexes waveformBarHeight() accepts.
constexpr double kSensitivity[] = {0.5, 0.7, 0.9, 1.0, 0.85, 0.65, 0.45};
constexpr double kBarBase = 3.0;
// NaN is caught first because std::clamp would let it through: its comparisons are all false for
// NaN, and the bar height would become NaN too.
double clampedLevel(double level) { return std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0); }
} // namespace

// The threshold itself still counts as silence: 0.02 is not active, 0.03 is.
bool waveformActive(double level) { return clampedLevel(level) > 0.02; }

// At level 0.5 the middle bar (index 3) is 3 + 1.0 * 0.5 * 20 = 13 points high and the first bar 3
// + 0.5 * 0.5 * 20 = 8. Silence without the idle pulse leaves the bars at 3.
double waveformBarHeight(double level, int index, double t, bool idlePulse)
{
    // An index outside the table gets the resting height instead of a read past its end.
    if (index < 0 || index >= int(std::size(kSensitivity)))
        return kBarBase;
    // A share from 0 to 1. The idle pulse swings between 0.14 and 0.24, which moves the middle bar
    // between 5.8 and 7.8 points; the step of 0.82 per index shifts each bar's phase, so the pulse
    // runs along the bars instead of lifting them together.
    double effective = 0.0;
    if (waveformActive(level))
        effective = clampedLevel(level);
    else if (idlePulse)
        effective = 0.14 + 0.05 * (1.0 + std::sin(0.82 * index + 8.0 * t));
    // With the present table the highest bar is 23 points at full level, so the upper bound takes
    // effect only if the sensitivities or the factor grow.
    return std::clamp(kBarBase + kSensitivity[index] * effective * 20.0, kBarBase, 26.0);
}

double countdownFraction(double secondsLeft)
{
    if (std::isnan(secondsLeft))
        return 0.0;
    // 0.75 seconds left give 0.5; 1.5 or more give a full bar, and zero or a negative time an
    // empty one.
    return std::clamp(secondsLeft / 1.5, 0.0, 1.0);
}

} // namespace BannerText

// Both child models are made once and parented here, so they live exactly as long as this object.
// Their properties are declared CONSTANT, so later updates must refill them and never replace
// them.
BannerModel::BannerModel(QObject *parent)
    : QObject(parent), m_referenced(new ReferencedFilesModel(this)), m_answerPresentation(new PresentationModel(this))
{
}

BannerModel::~BannerModel() = default;

// `live` may be null. The object is neither owned nor watched for deletion, so whoever owns it
// must keep it alive or call this with another pointer, or null, before it goes.
void BannerModel::setLive(BannerBindingState *live)
{
    // Without this return a repeated call would still announce a change and make the card draw
    // again for nothing.
    if (m_live == live)
        return;
    // Removes every connection from the old object to this one; otherwise it would go on
    // triggering changed() for a card that no longer reads it.
    if (m_live)
        disconnect(m_live, nullptr, this, nullptr);
    m_live = live;
    // Type mode and a manual capture change which rows the card draws.
    if (m_live) {
        // Signal joined to signal: changed() is passed on directly. Other live values are left out
        // on purpose of the card's update path, since no getter here depends on them.
        connect(m_live, &BannerBindingState::isTypeModeChanged, this, &BannerModel::changed);
        connect(m_live, &BannerBindingState::manualCaptureChanged, this, &BannerModel::changed);
    }
    emit liveChanged();
    // Needed besides liveChanged() because typeRowShown() and keepListeningHint() read m_live but
    // notify through changed().
    emit changed();
}

void BannerModel::setUpdate(const BannerUpdate &update)
{
    // Stored before anything else: the callbacks, the answer pointer and referencedFilesShown()
    // below all read from m_update and would otherwise describe the previous banner.
    m_update = update;
    const BannerCallbacks &c = m_update.callbacks;
    ReferencedFilesModel::Actions actions;
    actions.open = c.onOpenReferencedFile;
    actions.reveal = c.onRevealReferencedFile;
    actions.undo = c.onUndoReferencedFile;
    if (c.onResolveReferencedFileURL) {
        // The callback is captured by value, so the list's action stays usable after a later
        // update has replaced m_update.
        actions.resolve = [resolve = c.onResolveReferencedFileURL](const ReferencedFileItem &item) -> std::optional<QString> {
            const auto url = resolve(item);
            // A missing URL and one that is not a local file (https, say) count alike as
            // unresolved, because the action hands on a plain file path.
            if (!url || !url->isLocalFile())
                return std::nullopt;
            return url->toLocalFile();
        };
    }
    actions.viewRestInApp = c.onChat;
    const QuimoResponse *answer = hotkeyAnswer(m_update.state);
    // The answer is held by the state as long as it is on screen: its
    // address tells a drawing of the same answer from a new one.
    m_referenced->setItems(referencedFilesShown() ? c.referencedFiles : QList<ReferencedFileItem>{}, std::move(actions), 4, 10,
                           referencedFilesShown() ? reinterpret_cast<quintptr>(answer) : 0);
    // Called on every update, with nullopt when there is no answer, so that the child model also
    // hears when an answer goes away.
    m_answerPresentation->setPresentation(answer ? answer->presentation : std::nullopt, PresentationContext::banner);
    // Comes last, after both child models are filled: directly connected handlers run inside this
    // emit and must find card and models in agreement.
    emit changed();
}

// File names go through NameDisplay::text(), sentences through prose(). A hotkey answer and a
// finished batch have no title; their line comes from voiceQuote(). The hotkeyListening handler
// captures `this` because its wording hangs on the update's wait flag, which the state does not
// hold.
QString BannerModel::title() const
{
    using namespace BannerState;
    return std::visit(
        Overloaded{
            [](const listening &s) { return NameDisplay::text(s.filename); },
            [](const awaitingChoice &s) { return NameDisplay::text(s.filename); },
            [](const groupAwaitingChoice &s) { return QStringLiteral("%1 files arrived together.").arg(s.filenames.size()); },
            [](const processing &s) { return NameDisplay::text(s.filename); },
            [](const done &s) { return NameDisplay::text(s.filename); },
            [](const error &s) { return NameDisplay::text(s.filename); },
            // The person's words, typed or heard: shown, never obeyed.
            [](const hotkeyProcessing &s) { return QStringLiteral("\"%1\"").arg(NameDisplay::prose(s.query)); },
            [](const hotkeyResponse &) { return QString(); },
            [](const batchPrompt &s) { return QStringLiteral("%1 files arrived.").arg(s.filenames.size()); },
            [](const batchListening &s) { return QStringLiteral("Sorting %1 files").arg(s.filenames.size()); },
            [](const batchProcessing &s) { return QStringLiteral("Routing %1 files\u2026").arg(s.fileCount); },
            [](const batchDone &) { return QString(); },
            [](const dropRejected &s) { return NameDisplay::prose(s.reason); },
            [this](const hotkeyListening &) {
                return m_update.hotkeyWaitActive ? QStringLiteral("What would you like to do?")
                                                 : QStringLiteral("What can I help you with?");
            },
        },
        m_update.state);
}

QString BannerModel::detail() const
{
    using namespace BannerState;
    // States without a second line fall to the generic handler and give an empty string; so does a
    // new state until it gets a handler here.
    return std::visit(Overloaded{
                          [](const groupAwaitingChoice &s) { return BannerText::nameList(s.filenames); },
                          [](const batchPrompt &s) { return BannerText::nameList(s.filenames); },
                          [](const batchListening &s) { return BannerText::nameList(s.filenames); },
                          // A message may name a path the service wrote.
                          [](const error &s) { return NameDisplay::prose(s.message); },
                          [](const auto &) { return QString(); },
                      },
                      m_update.state);
}

QString BannerModel::fittedNames(const QFont &font, qreal width, int lines) const
{
    // Covers the group question alone; the batch states have their names in detail(), without
    // fitting to a width.
    if (const auto *group = std::get_if<BannerState::groupAwaitingChoice>(&m_update.state))
        return BannerText::nameList(group->filenames, font, width, lines);
    return {};
}

QString BannerModel::prompt() const
{
    using namespace BannerState;
    if (std::holds_alternative<awaitingChoice>(m_update.state))
        return QStringLiteral("Just landed. Where does this go?");
    if (std::holds_alternative<groupAwaitingChoice>(m_update.state))
        return QStringLiteral("Where do these go? One answer covers the group.");
    return {};
}

QString BannerModel::status() const
{
    using namespace BannerState;
    // The default word stands in only when the status is absent. A status that is present but
    // empty is returned empty.
    return std::visit(Overloaded{
                          [](const processing &s) { return s.status.value_or(QStringLiteral("Sorting...")); },
                          [](const hotkeyProcessing &s) { return s.status.value_or(QStringLiteral("Thinking...")); },
                          [](const batchProcessing &s) { return s.status.value_or(QStringLiteral("Sorting\u2026")); },
                          [](const auto &) { return QString(); },
                      },
                      m_update.state);
}

QString BannerModel::destination() const
{
    // The home folder is replaced before the path is shortened, since shortening may cut off the
    // very beginning that "~" stands for. "~/Docs" stays as it is, while "~/a/b/c" ends as
    // "a/b/c".
    if (const auto *done = std::get_if<BannerState::done>(&m_update.state))
        return BannerText::shortenPath(AppPaths::abbreviateWithTilde(done->destination)); // the home as "~", never spelled out
    return {};
}

// An empty voice text is treated differently in each state: a finished file shows nothing, a
// finished batch says "Sorted.", and a hotkey answer keeps its bare quotation marks.
QString BannerModel::voiceQuote() const
{
    using namespace BannerState;
    return std::visit(Overloaded{
                          [](const done &s) { return s.voiceText.isEmpty() ? QString() : quoted(s.voiceText); },
                          // Drawn whatever it holds, the quotation marks too.
                          [](const hotkeyResponse &s) { return quoted(s.voiceText); },
                          [](const batchDone &s) {
                              return s.voiceText.isEmpty() ? QStringLiteral("Sorted.") : quoted(s.voiceText);
                          },
                          [](const auto &) { return QString(); },
                      },
                      m_update.state);
}

QString BannerModel::countLine() const
{
    // One file moved and none left gives "1 file moved"; three moved and two left give "3 files
    // moved, 2 not moved". Zero takes the plural.
    if (const auto *done = std::get_if<BannerState::batchDone>(&m_update.state))
        return QStringLiteral("%1 file%2 moved").arg(done->fileCount).arg(done->fileCount == 1 ? "" : "s")
               + (done->notMovedCount > 0 ? QStringLiteral(", %1 not moved").arg(done->notMovedCount) : QString());
    return {};
}

bool BannerModel::downloading() const
{
    if (const auto *s = std::get_if<BannerState::listening>(&m_update.state))
        return s->isDownloading;
    if (const auto *s = std::get_if<BannerState::awaitingChoice>(&m_update.state))
        return s->isDownloading;
    return false;
}

QString BannerModel::progressSymbol() const
{
    // Follows the update's tool whatever the state is, so a caller decides for itself when a
    // progress symbol belongs on the card.
    return activitySymbol(m_update.activityTool);
}

bool BannerModel::interruptShown() const
{
    // Both parts are needed: a callback left in the set after the work is done must not keep the
    // button, and running work without a callback has nothing to stop it with.
    return m_update.callbacks.onInterrupt && BannerText::isProcessing(m_update.state);
}

bool BannerModel::typeRowShown() const
{
    using namespace BannerState;
    // Once a binding state is set, its flag wins; the update's own flag is a snapshot and counts
    // only while there is none.
    const bool typing = m_live ? m_live->isTypeMode() : m_update.isTypeMode;
    // During the hotkey wait the card offers the Speak and Type pills of arrivalPills(), so the
    // type row stays away until the wait is over.
    if (std::holds_alternative<hotkeyListening>(m_update.state))
        return !m_update.hotkeyWaitActive && typing;
    return typing && (std::holds_alternative<listening>(m_update.state) || std::holds_alternative<batchListening>(m_update.state));
}

bool BannerModel::keepListeningHint() const
{
    return std::holds_alternative<BannerState::listening>(m_update.state) && m_live && m_live->manualCapture();
}

// Filled for a waiting file, a waiting group and the hotkey wait, and empty otherwise. The keys
// differ from those of listeningPills() even under equal labels: "arrivalType" runs onArrivalType,
// "type" runs onType.
QVariantList BannerModel::arrivalPills() const
{
    using namespace BannerState;
    const BannerCallbacks &c = m_update.callbacks;
    const bool group = std::holds_alternative<groupAwaitingChoice>(m_update.state);
    const bool waiting = group || std::holds_alternative<awaitingChoice>(m_update.state);
    const bool hotkeyWait = std::holds_alternative<hotkeyListening>(m_update.state) && m_update.hotkeyWaitActive;
    QVariantList pills;
    if (!waiting && !hotkeyWait)
        return pills;
    // Speak and Type are always offered; the others only when they can act.
    pills << pill("arrivalSpeak", QStringLiteral("Speak"), "mic") << pill("arrivalType", QStringLiteral("Type"), "keyboard");
    // The hotkey wait has no file to sort or stash, so it ends with two pills even if those
    // callbacks are set.
    if (hotkeyWait)
        return pills;
    if (c.onArrivalAuto)
        pills << pill("arrivalAuto", QStringLiteral("Auto"), "sparkles");
    if (c.onStash)
        pills << pill("stash", QStringLiteral("Stash"), "tray.and.arrow.down");
    if (group && c.onUngroup)
        pills << pill("ungroup", QStringLiteral("Ungroup"), "rectangle.stack.badge.minus");
    return pills;
}

// The pill labelled "Auto" carries the key "skip" and so runs onSkip, not onArrivalAuto. Stash
// depends on its callback; the other pills are offered regardless, and a click on one without a
// callback does nothing.
QVariantList BannerModel::listeningPills() const
{
    using namespace BannerState;
    QVariantList pills;
    if (std::holds_alternative<listening>(m_update.state)) {
        if (m_update.callbacks.onStash)
            pills << pill("stash", QStringLiteral("Stash"), "tray.and.arrow.down");
        pills << pill("skip", QStringLiteral("Auto"), "sparkles");
        pills << pill("type", QStringLiteral("Type"), "keyboard");
    } else if (std::holds_alternative<hotkeyListening>(m_update.state) || std::holds_alternative<batchListening>(m_update.state)) {
        pills << pill("type", QStringLiteral("Type"), "keyboard");
    }
    return pills;
}

QVariantList BannerModel::actionPills() const
{
    using namespace BannerState;
    const BannerCallbacks &c = m_update.callbacks;
    QVariantList pills;
    // Adds a pill only when its callback is set; the order of the calls is the order of the list.
    auto add = [&pills](bool present, const char *key, const char *label, const char *icon) {
        if (present)
            pills << pill(key, QString::fromUtf8(label), icon);
    };
    std::visit(Overloaded{
                   [&](const done &) {
                       add(bool(c.onUndo), "undo", "Undo", "arrow.uturn.backward");
                       add(bool(c.onAskAgain), "askAgain", "Follow up", "mic");
                       add(bool(c.onRetry), "retry", "Retry", "arrow.clockwise");
                       add(bool(c.onFileManager), "fileManager", "Files", "fileManager");
                       add(bool(c.onChat), "chat", "Quimo", "QuimoSF");
                   },
                   [&](const error &) {
                       add(bool(c.onRetry), "retry", "Retry", "arrow.clockwise");
                       add(bool(c.onChat), "chat", "Quimo", "QuimoSF");
                   },
                   [&](const hotkeyResponse &s) {
                       const QuimoResponse *answer = s.structured ? &s.structured->response : nullptr;
                       // An answer card shortened on the banner says "tap
                       // Continue for the rest": this is that Continue.
                       const auto card = renderableAnswer(m_update.state);
                       // An absent needsContinuation counts as false, and a shortened card is
                       // enough by itself. The result chooses between the two chat pills, which
                       // never appear together, and also holds back the suggestion.
                       const bool continues = answer && (answer->needsContinuation.value_or(false) || (card && AnswerLayout::answerShortened(*card)));
                       add(bool(c.onAskAgain), "askAgain", "Follow up", "mic");
                       if (continues)
                           add(bool(c.onContinueInChat), "continueInChat", "Continue in chat", "QuimoSF");
                       else
                           add(bool(c.onChat), "chat", "Quimo", "QuimoSF");
                       // Only the first suggestion is offered, and none while
                       // the answer waits to be continued in the chat.
                       if (answer && !continues && answer->chips && !answer->chips->isEmpty() && c.onChipTap)
                           pills << chipPill(answer->chips->first());
                   },
                   [&](const batchPrompt &) {
                       add(bool(c.onBatchSerial), "batchSerial", "Sort 1 by 1", "list.bullet");
                       add(bool(c.onBatchAll), "batchAll", "All at once", "wand.and.stars");
                   },
                   [&](const batchDone &) {
                       // Undoing a batch has its own key and runs onHotkeyUndo, whereas the undo
                       // of a single file runs onUndo.
                       add(bool(c.onHotkeyUndo), "hotkeyUndo", "Undo", "arrow.uturn.backward");
                       add(bool(c.onFileManager), "fileManager", "Files", "fileManager");
                       add(bool(c.onChat), "chat", "Quimo", "QuimoSF");
                   },
                   [](const auto &) {},
               },
               m_update.state);
    return pills;
}

// setUpdate() asks this as well and gives the list model no items when the answer is no, so the
// flag and the model's content agree.
bool BannerModel::referencedFilesShown() const
{
    // An answer card that names its source stands in for the list.
    if (!std::holds_alternative<BannerState::hotkeyResponse>(m_update.state) || m_update.callbacks.referencedFiles.isEmpty())
        return false;
    const auto card = renderableAnswer(m_update.state);
    return !(card && card->source);
}

bool BannerModel::hasAnswerCard() const
{
    return renderableAnswer(m_update.state).has_value();
}

bool BannerModel::answerPresentationShown() const
{
    const QuimoResponse *answer = hotkeyAnswer(m_update.state);
    // Weaker than hasAnswerCard(): a presentation may hold no renderable answer, in which case
    // this is true and the other false.
    return answer && answer->presentation;
}

void BannerModel::trigger(const QString &key)
{
    const BannerCallbacks &c = m_update.callbacks;
    // Built once, at the first click. The values are pointers to members, not callbacks, so the
    // same table serves every later update. A new pill needs its key here or its click is ignored;
    // "chip" is absent because its callback takes the prompt and runs through chipTap().
    static const QHash<QString, std::function<void()> BannerCallbacks::*> table = {
        {QStringLiteral("skip"), &BannerCallbacks::onSkip},
        {QStringLiteral("undo"), &BannerCallbacks::onUndo},
        {QStringLiteral("interrupt"), &BannerCallbacks::onInterrupt},
        {QStringLiteral("retry"), &BannerCallbacks::onRetry},
        {QStringLiteral("fileManager"), &BannerCallbacks::onFileManager},
        {QStringLiteral("chat"), &BannerCallbacks::onChat},
        {QStringLiteral("continueInChat"), &BannerCallbacks::onContinueInChat},
        {QStringLiteral("open"), &BannerCallbacks::onOpen},
        {QStringLiteral("type"), &BannerCallbacks::onType},
        {QStringLiteral("askAgain"), &BannerCallbacks::onAskAgain},
        {QStringLiteral("finishCapture"), &BannerCallbacks::onFinishCapture},
        {QStringLiteral("arrivalSpeak"), &BannerCallbacks::onArrivalSpeak},
        {QStringLiteral("arrivalType"), &BannerCallbacks::onArrivalType},
        {QStringLiteral("arrivalAuto"), &BannerCallbacks::onArrivalAuto},
        {QStringLiteral("ungroup"), &BannerCallbacks::onUngroup},
        {QStringLiteral("hotkeyUndo"), &BannerCallbacks::onHotkeyUndo},
        {QStringLiteral("stash"), &BannerCallbacks::onStash},
        {QStringLiteral("dismiss"), &BannerCallbacks::onDismiss},
        {QStringLiteral("backToVoice"), &BannerCallbacks::onBackToVoice},
        {QStringLiteral("batchSerial"), &BannerCallbacks::onBatchSerial},
        {QStringLiteral("batchAll"), &BannerCallbacks::onBatchAll},
        {QStringLiteral("serialNext"), &BannerCallbacks::onSerialNext},
    };
    // An unknown key gives a null member pointer, which must be caught before it is applied to the
    // callback set.
    const auto member = table.value(key);
    if (!member)
        return;
    // Copied first: the callback may put a new banner up and replace this set.
    const std::function<void()> callback = c.*member;
    // Calling an empty std::function throws, so an unset callback is passed over.
    if (callback)
        callback();
}

void BannerModel::chipTap(const QString &prompt)
{
    // Held as a copy, as in trigger(), so the callback may replace the update while it runs.
    if (const auto callback = m_update.callbacks.onChipTap)
        callback(prompt);
}

void BannerModel::editTypedText(const QString &text)
{
    // The binding state gets the text first, so a callback that reads it back finds the new text
    // and not the one before the edit.
    if (m_live)
        m_live->setTypedText(text);
    if (const auto callback = m_update.callbacks.onTypedTextChanged)
        callback(text);
}

void BannerModel::send(const QString &text)
{
    // The same trimming as in canSend(), so both agree on what is empty. The callback receives the
    // trimmed text: " hi " arrives as "hi".
    const QString instruction = BannerText::trimmedInstruction(text);
    if (instruction.isEmpty())
        return;
    if (const auto callback = m_update.callbacks.onTypeSend)
        callback(instruction);
}

void BannerModel::pointerEnteredWaitingContent()
{
    using namespace BannerState;
    // A pointer over any other state is not reported, so the view may call this without checking
    // what the card shows.
    if (!std::holds_alternative<awaitingChoice>(m_update.state) && !std::holds_alternative<groupAwaitingChoice>(m_update.state))
        return;
    if (const auto callback = m_update.callbacks.onWaitInteraction)
        callback();
}

QObject *BannerModel::dragCopy() const
{
    // Belongs to the current update: each setUpdate() may bring another coordinator or none, so it
    // should be read again after changed().
    return m_update.callbacks.dragCopy;
}

void BannerModel::copyDragChanged(bool active)
{
    if (m_update.callbacks.onCopyDragChanged)
        m_update.callbacks.onCopyDragChanged(active);
}

bool BannerModel::autoFocusTextBar() const
{
    // The second argument is the default, which leaves automatic focus on for a person who has
    // never chosen.
    return UserDefaults::standard().boolValue(kAutoFocusTextBarKey, true);
}

} // namespace quimo
