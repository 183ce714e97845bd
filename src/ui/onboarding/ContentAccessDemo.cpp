/*
 * Plays a loop of ready-made answer cards, built on first use and shared by all instances. start
 * and stop switch the timer; advanceDemo moves the index, refills the presentation model,
 * announces the change and, while running, begins a fresh wait. That wait is a coroutine which
 * calls advanceDemo again once it elapses, so steps by hand and by time take the same path. m_wait
 * holds the token of the current wait, and replacing it keeps a single wait in force.
 */
#include "ContentAccessDemo.h"

#include <QPointer>

namespace quimo::onboarding {

namespace {

// A nullopt hero or subtext leaves that part of the card unset, as the lease example does to show
// a body text instead.
DemoAnswer entry(const char16_t *question, const char16_t *context, std::optional<QString> hero,
                 std::optional<QString> subtext, const char16_t *label, const char16_t *quip)
{
    DemoAnswer a;
    a.question = QString::fromUtf16(question);
    a.answer.context = QString::fromUtf16(context);
    a.answer.hero = std::move(hero);
    a.answer.subtext = std::move(subtext);
    a.answer.source = CardSource{QStringLiteral("/dev/null"), QString::fromUtf16(label)};
    a.quip = QString::fromUtf16(quip);
    return a;
}

std::vector<DemoAnswer> makeAnswers()
{
    std::vector<DemoAnswer> list;
    DemoAnswer food = entry(u"How much did I spend on food in January?", u"Food & dining \u00B7 January 2026",
                            QStringLiteral("$618.31"), QStringLiteral("across 11 charges."), u"BOA_2026-01-26.pdf",
                            u"Chipotle alone carried a suspicious share.");
    // The rows add up to the hero amount: 202.89 + 118.78 + 296.64 = 618.31. Change one and the
    // total has to follow.
    food.answer.breakdown = QList<BreakdownRow>{
        {QStringLiteral("Chipotle \u00D74"), QStringLiteral("$202.89"), true},
        {QStringLiteral("Pavilions"), QStringLiteral("$118.78"), std::nullopt},
        {QStringLiteral("Everything else"), QStringLiteral("$296.64"), std::nullopt},
    };
    list.push_back(food);
    DemoAnswer wifi = entry(u"What's the wifi at the lake house?", u"Lake house Wi-Fi \u2014 network \u201CBirchLoft\u201D",
                            QStringLiteral("Qx7mpLane%5-visit"), std::nullopt, u"lake_house_welcome.pdf",
                            u"Case-sensitive, like all the best grudges.");
    wifi.answer.mono = true;
    list.push_back(wifi);
    list.push_back(entry(u"When does my passport expire?", u"Your passport expires", QStringLiteral("Mar 14, 2031"),
                         QStringLiteral("renew by fall 2030 if you're traveling that spring."), u"passport_scan.png",
                         u"Read it off the scan in your documents pile."));
    DemoAnswer lease = entry(u"Summarize my lease real quick.", u"Your lease, the short version", std::nullopt,
                             std::nullopt, u"Lease_847_Quillmere_2026.pdf",
                             u"Page 9 bans \u201Ccommercial aquariums.\u201D Tragic.");
    lease.answer.body = QStringLiteral("Rent is $2,150 due the 1st with a 3-day grace period. Lease runs through "
                                       "March 31, 2027 \u2014 60 days' notice to leave. One parking spot (#14), "
                                       "deposit held at Pacific Trust.");
    list.push_back(lease);
    DemoAnswer tracking = entry(u"Where's the tracking number for my laptop return?", u"Your laptop return \u2014 UPS",
                                QStringLiteral("1Z 999 AA1 0123 4567"), QStringLiteral("drop off by Friday."),
                                u"Return_label.pdf", u"The label was three Downloads deep. Naturally.");
    tracking.answer.mono = true;
    list.push_back(tracking);
    list.push_back(entry(u"How long does my warranty last?", u"The warranty on your laptop runs through",
                         QStringLiteral("Oct 2, 2027"), std::nullopt, u"Warranty_receipt.pdf",
                         u"Break it October 3rd and we never speak of this."));
    list.push_back(entry(u"What were my W-2 wages last year?", u"2025 W-2, Box 1 wages", QStringLiteral("$84,213.55"),
                         QStringLiteral("ready for your tax filing."), u"W2_2025.pdf",
                         u"Your accountant will think you're organized. Our secret."));
    list.push_back(entry(u"What's the dress code for Nirra's wedding?", u"Dress code, Nirra & Oskrel's wedding",
                         QStringLiteral("Cocktail attire"), QStringLiteral("June 21, garden ceremony \u2014 outdoors."),
                         u"wedding_invite.png", u"It was on the invite photo. I read fonts, even cursive."));
    return list;
}

} // namespace

const std::vector<DemoAnswer> &DemoAnswer::all()
{
    // Built on the first call and kept until the process ends, so references into the list stay
    // valid.
    static const std::vector<DemoAnswer> answers = makeAnswers();
    return answers;
}

// Fills the model at once, so a card is there before start is called.
ContentAccessDemo::ContentAccessDemo(QObject *parent) : QObject(parent) { redraw(); }

ContentAccessDemo::~ContentAccessDemo() { m_wait.cancel(); }

// The index is not checked here; advanceDemo keeps it between 0 and the list size minus 1.
QString ContentAccessDemo::question() const { return DemoAnswer::all()[size_t(m_index)].question; }

QString ContentAccessDemo::quip() const { return DemoAnswer::all()[size_t(m_index)].quip; }

QString ContentAccessDemo::positionText() const
{
    return QStringLiteral("Example %1 of %2").arg(m_index + 1).arg(DemoAnswer::all().size());
}

void ContentAccessDemo::start()
{
    // A repeated start must not push the next example back by a full interval.
    if (m_running)
        return;
    m_running = true;
    restart();
}

// Leaves m_index alone, so a later start goes on from the same example.
void ContentAccessDemo::stop()
{
    m_running = false;
    m_wait.cancel();
}

void ContentAccessDemo::advanceDemo(int delta)
{
    const int n = int(DemoAnswer::all().size());
    // A negative remainder stays negative in C++, hence the added n. With n = 8, stepping back
    // from 0 gives (-1 + 8) % 8 = 7, and stepping on from 7 gives 0.
    m_index = ((m_index + delta) % n + n) % n;
    // The card is replaced before changed goes out, so a handler that reads the model finds it
    // matching the new question.
    redraw();
    emit changed();
    // Every change of example waits a full interval before the next.
    if (m_running)
        restart();
}

QUrl ContentAccessDemo::siteUrl(const QString &path)
{
    QUrl url(QStringLiteral(QUIMO_SITE_ADDRESS));
    url.setPath(path);
    return url;
}

void ContentAccessDemo::restart()
{
    // Cancel before replacing the token: afterwards m_wait no longer reaches the old wait, and two
    // waits would each advance the carousel.
    m_wait.cancel();
    m_wait = CancellationToken();
    carousel(m_wait);
}

QCoro::Task<void> ContentAccessDemo::carousel(CancellationToken token)
{
    // The object may be destroyed during the wait, so self is tested before any member is used.
    QPointer<ContentAccessDemo> self(this);
    const bool elapsed = co_await m_clock->sleep(kInterval, token);
    if (!self || !elapsed || token.isCancelled())
        co_return;
    // One step per run: advanceDemo starts the next wait itself while the carousel is running.
    advanceDemo(1);
}

void ContentAccessDemo::redraw()
{
    Presentation presentation;
    presentation.mode = QStringLiteral("answer");
    presentation.answer = DemoAnswer::all()[size_t(m_index)].answer;
    m_presentation.setPresentation(presentation, PresentationContext::banner);
}

} // namespace quimo::onboarding
