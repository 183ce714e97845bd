/*
 * Builds a fixed list of made-up questions and answers and lets QML step through it one example at
 * a time. The list is made on the first call of examples() and shared by every AnswerGallery,
 * while each gallery keeps its own position. Reading the current example copies its card fields
 * into a PresentationAnswer and hands them on as JSON text, with the question and the remark
 * beside it. Each move goes through show(), whose signal makes QML read the header and the example
 * again.
 */
#include "AnswerExamples.h"

namespace quimo::devui {

namespace {

BreakdownRow row(const QString &label, const QString &value, std::optional<bool> emphasis = std::nullopt)
{
    return BreakdownRow{label, value, emphasis};
}

// A month of eating out and groceries, the first merchant standing out.
QList<BreakdownRow> januaryByMerchant()
{
    // The amounts are plain text and nothing adds them up, so a changed row has to be matched by
    // hand elsewhere. The seven rows come to $618.31, which is the hero of the first example and
    // the total of the second.
    return {row(QStringLiteral("Bramble Kitchen ×4"), QStringLiteral("$202.89"), true),
            row(QStringLiteral("Green Basket Market"), QStringLiteral("$118.78")),
            row(QStringLiteral("Pho Saigon ×2"), QStringLiteral("$108.96")),
            row(QStringLiteral("Harvest Grocery"), QStringLiteral("$91.43")),
            row(QStringLiteral("Corner Bakery"), QStringLiteral("$31.22")),
            row(QStringLiteral("Blue Door Café"), QStringLiteral("$24.06")),
            row(QStringLiteral("Night Owl Tacos"), QStringLiteral("$40.97"))};
}

// The two largest merchants and the rest together.
QList<BreakdownRow> januaryTopTwo()
{
    // januaryByMerchant() builds a new list on each call, so this copy can be altered without
    // touching the first example.
    QList<BreakdownRow> rows = januaryByMerchant().mid(0, 2);
    // The first row arrives emphasised; in the short list no row stands out.
    for (BreakdownRow &r : rows)
        r.emphasis.reset();
    // $618.31 − ($202.89 + $118.78) = $296.64, so the three rows still add up to the same total.
    rows.append(row(QStringLiteral("Everything else"), QStringLiteral("$296.64")));
    return rows;
}

// The initialisers name the fields in the order AnswerSpec declares them, as C++ requires. Fields
// left out stay nullopt, and mono stays false.
QList<AnswerSpec> makeExamples()
{
    const QString statement = QStringLiteral("Statement_2026-01-31.pdf");
    const QString june = QStringLiteral("June 2026 statement");
    QList<AnswerSpec> all{
        {.question = QStringLiteral("How much did I spend on food and dining in January?"),
         .context = QStringLiteral("Food & dining · January 2026"),
         .hero = QStringLiteral("$618.31"),
         .quip = QStringLiteral("Bramble Kitchen alone ate a suspicious third of it."),
         .sourceLabel = statement,
         .breakdown = januaryByMerchant()},
        {.question = QStringLiteral("Break down my January food spend by merchant."),
         .context = QStringLiteral("January food & dining by merchant"),
         .quip = QStringLiteral("No hero — the receipt IS the answer."),
         .sourceLabel = statement,
         .breakdown = januaryTopTwo(),
         .total = row(QStringLiteral("Total"), QStringLiteral("$618.31"))},
        {.question = QStringLiteral("What was the last balance on my Discover card?"),
         .context = QStringLiteral("Your Discover card's last statement balance was"),
         .hero = QStringLiteral("$1,010.26"),
         .subtext = QStringLiteral("as of June 10, 2026."),
         .quip = QStringLiteral("You're $40 deeper since the previous one."),
         .sourceLabel = june},
        {.question = QStringLiteral("What's the Wi-Fi password at the lake house?"),
         .context = QStringLiteral("Wi-Fi password for “LoonCove-Guest”"),
         .hero = QStringLiteral("Qx7mpLane%5-visit"),
         .mono = true,
         .quip = QStringLiteral("Case-sensitive, like all the best grudges."),
         .sourceLabel = QStringLiteral("lake_house_welcome.pdf")},
        {.question = QStringLiteral("What's my dentist's phone number?"),
         .context = QStringLiteral("Dr. Anita Patel · Riverside Family Dental"),
         .hero = QStringLiteral("(541) 555-0182"),
         .mono = true,
         .subtext = QStringLiteral("front desk, ask for scheduling."),
         .sourceLabel = QStringLiteral("insurance_packet_2026.pdf")},
        {.question = QStringLiteral("What's my flight confirmation code?"),
         .context = QStringLiteral("Alder Air · SEA → BOS · Jun 14, 7:05 AM"),
         .hero = QStringLiteral("K7QX2M"),
         .mono = true,
         .quip = QStringLiteral("Gate's in the email they'll send 24 hours out."),
         .sourceLabel = QStringLiteral("itinerary_SEA-BOS_2026-06-14.pdf")},
        {.question = QStringLiteral("What are the last four of my Discover card?"),
         .context = QStringLiteral("Your Discover card ends in"),
         .hero = QStringLiteral("0392"),
         .quip = QStringLiteral("The other twelve stay where they belong: hidden."),
         .sourceLabel = june},
        {.question = QStringLiteral("Summarize my lease real quick."),
         .context = QStringLiteral("Your lease, the short version"),
         .body = QStringLiteral("Rent is $2,150 a month, due on the 1st, for a 12-month term ending July 31, 2027. Give 60 "
                                "days' written notice to leave. One parking spot (#14) is included. No subletting without "
                                "written consent. The deposit is $2,150, back in 21 days."),
         .quip = QStringLiteral("Page 9 says no “commercial aquariums.” Tragic."),
         .sourceLabel = QStringLiteral("Lease_Alder_St_2026.pdf")},
        {.question = QStringLiteral("What did I get on my climate speech?"),
         .context = QStringLiteral("Speech 3 — Climate Persuasive, graded"),
         .hero = QStringLiteral("94%"),
         .subtext = QStringLiteral("47 of 50 points."),
         .quip = QStringLiteral("Lost 3 for pacing. The planet thanks you anyway."),
         .sourceLabel = QStringLiteral("Speech3_rubric_graded.pdf")},
        {.question = QStringLiteral("What's the shipping address for the return?"),
         .context = QStringLiteral("Return label ships to"),
         .hero = QStringLiteral("1482 Larkspur Avenue, Apt 3B, Portland, OR 97214"),
         .subtext = QStringLiteral("RMA #88-4417, postmark by June 20."),
         .sourceLabel = QStringLiteral("return_label_RMA-88-4417.pdf")},
        {.question = QStringLiteral("What was on that whiteboard from standup?"),
         .context = QStringLiteral("Whiteboard photo, June 3 standup"),
         .body = QStringLiteral("Sprint goals: ship offline sync beta, fix login timeout, finish onboarding copy. Action "
                                "items: Maya owns sync rollout, Theo files the timeout bug, Priya settles the puffin mascot "
                                "debate by Thursday."),
         .quip = QStringLiteral("The puffin argument is load-bearing, for the record."),
         .sourceLabel = QStringLiteral("IMG_4821.jpeg")},
        {.question = QStringLiteral("When is my passport renewal due?"),
         .context = QStringLiteral("Your passport expires"),
         .hero = QStringLiteral("Nov 3, 2026"),
         .subtext = QStringLiteral("renew by early August — processing runs 10–13 weeks."),
         .quip = QStringLiteral("Future you is begging you not to expedite this."),
         .sourceLabel = QStringLiteral("passport_scan.pdf")},
    };
    // The ids are random, so an example has another id in each run of the program but keeps it
    // within one.
    for (AnswerSpec &spec : all)
        spec.id = QUuid::createUuid();
    return all;
}

} // namespace

// Copies only what the card draws; id, question and quip are handed over separately by
// AnswerGallery::current().
PresentationAnswer AnswerSpec::answer() const
{
    PresentationAnswer a;
    a.context = context;
    a.hero = hero;
    a.mono = mono;
    a.subtext = subtext;
    a.body = body;
    if (sourceLabel)
        a.source = CardSource{QStringLiteral("/dev/null"), sourceLabel};
    a.breakdown = breakdown;
    a.total = total;
    return a;
}

const QList<AnswerSpec> &AnswerSpec::examples()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // lives until the program ends, so the returned reference stays valid.
    static const QList<AnswerSpec> all = makeExamples();
    return all;
}

int AnswerGallery::count() const
{
    return int(AnswerSpec::examples().size());
}

// m_index counts from zero and the text from one, so index 11 reads "EXAMPLE 12 OF 12".
QString AnswerGallery::header() const
{
    return tr("EXAMPLE %1 OF %2").arg(m_index + 1).arg(count());
}

QVariantMap AnswerGallery::current() const
{
    // at() needs an index inside the list. m_index starts at 0 and changes only in show(), which
    // gets values already wrapped by next() and previous(), so it stays between 0 and 11.
    const AnswerSpec &s = AnswerSpec::examples().at(m_index);
    Presentation p;
    p.mode = QStringLiteral("answer");
    p.answer = s.answer();
    // An example without a remark gives an empty string, so QML finds the same four keys each
    // time.
    return {{QStringLiteral("id"), s.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("question"), s.question},
            {QStringLiteral("quip"), s.quip.value_or(QString())},
            {QStringLiteral("presentation"), QString::fromStdString(p.toJson().dump())}};
}

void AnswerGallery::next()
{
    // From the last example, (11 + 1) % 12 = 0 leads back to the first.
    show((m_index + 1) % count());
}

void AnswerGallery::previous()
{
    // count() is added before the remainder because −1 % 12 is −1 in C++; from the first example,
    // (0 − 1 + 12) % 12 = 11.
    show((m_index - 1 + count()) % count());
}

// Stores the position before emitting, since bindings woken by the signal read m_index back
// through header() and current().
void AnswerGallery::show(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged();
}

} // namespace quimo::devui
