/*
 * Gathers what the screens need to draw with: fonts, the palette, glass styles, spring timings,
 * text limits and symbols. Much of it passes straight on to DesignFonts, TextLength, DesignColor,
 * SymbolImageProvider and KeyboardModality; the arithmetic done here turns a spring into a
 * duration and an overshoot for an easing curve. The object's own state is two flags, increased
 * contrast and reduced motion, which share one change signal. Font answers depend on DesignFonts
 * having loaded its family first.
 */
#include "DesignTokens.h"

#include "DesignFonts.h"
#include "KeyboardModality.h"
#include "SymbolImageProvider.h"
#include "TextLength.h"

#include <QFontDatabase>
#include <QHash>

#include <cmath>

namespace quimo {

DesignTokens::DesignTokens(QObject *parent) : QObject(parent)
{
    // The focus state lives in the process-wide KeyboardModality, so its signal is passed on as
    // this object's own; keyboardFocus then reads the value afresh and no copy can go stale.
    connect(&KeyboardModality::instance(), &KeyboardModality::activeChanged, this, &DesignTokens::keyboardFocusChanged);
}

bool DesignTokens::keyboardFocus() const
{
    return KeyboardModality::instance().active();
}

QFont DesignTokens::font(int pointSize, QFont::Weight weight, bool monospaced)
{
    // The system font is the base and only its family is replaced. Monospaced text keeps the
    // system's fixed font, and until the interface family is loaded other text keeps the system's
    // general font.
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (const QString family = DesignFonts::interfaceFamily(); !monospaced && !family.isEmpty())
        f.setFamilies({family});
    // The sizes are points of a 72-dpi layout; pixel sizes keep them the same on every screen.
    f.setPixelSize(pointSize);
    // Set as asked, without going through nearestWeightAtMost; a caller that wants a weight the
    // family has a face for must get it from weight first.
    f.setWeight(weight);
    return f;
}

QStringList DesignTokens::projectColors() const
{
    // Keeps the order of allProjectColors, which is the order shown to the user.
    QStringList list;
    for (ProjectColor c : allProjectColors())
        list.append(projectColorRawValue(c));
    return list;
}

void DesignTokens::setIncreasedContrast(bool on)
{
    // Setting the same value again stays silent, so bindings on the contrast are not evaluated for
    // nothing. The signal is the one setReduceMotion uses, so a listener cannot tell from it which
    // flag changed.
    if (on == m_increasedContrast)
        return;
    m_increasedContrast = on;
    emit accessibilityChanged();
}

void DesignTokens::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit accessibilityChanged();
}

double DesignTokens::glassFill(int depth) const
{
    // The number is cast to GlassDepth, so the order of its enumerators counts: 0 is appChrome, 1
    // card, 2 control, 3 overlay. Values outside are clamped, -1 to appChrome and 7 to overlay. A
    // card's fill is 0.04, or 0.14 with increased contrast.
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), m_increasedContrast).fillOpacity;
}

double DesignTokens::glassCorner(int depth) const
{
    // The contrast flag is passed along but changes only the fill; the corner is 10 for control
    // and 16 for the other depths.
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), m_increasedContrast).corner;
}

int DesignTokens::springDuration(const QVariantMap &spring) const
{
    // With reduced motion each spring lasts 0 ms, whatever its parameters, so the animated value
    // goes to its target at once.
    if (m_reduceMotion)
        return 0;
    // A missing key falls back to 0.3 or 0.8, which settle in 275 ms. A value that is present but
    // not a number reads as 0 and meets the lower limits in settleMilliseconds.
    return settleMilliseconds(spring.value(QStringLiteral("response"), 0.3).toDouble(),
                              spring.value(QStringLiteral("dampingFraction"), 0.8).toDouble());
}

// A damping fraction of 0.8 overshoots by exp(-0.8 pi / 0.6), about 0.015, which gives a parameter
// of about 0.26; from 1.0 upwards it is 0 and the curve does not pass its target. Reduced motion
// is not looked at here, since springDuration already answers 0 for it. The response has no
// influence, because it changes the speed of a swing and not its height.
double DesignTokens::springOvershoot(const QVariantMap &spring) const
{
    // OutBack's overshoot parameter s rings about s / 17 past the target for
    // small values (the classic 1.70158 gives 10 %).
    return 17.0 * overshootFraction(spring.value(QStringLiteral("dampingFraction"), 0.8).toDouble());
}

int DesignTokens::settleMilliseconds(double response, double dampingFraction)
{
    // A spring of period `response` has the natural frequency w = 2 pi / response.
    // Under damping its envelope exp(-zeta w t) falls below 1 % at ln(100) /
    // (zeta w); critically damped, (1 + w t) exp(-w t) does so at w t = 6.64.
    const double omega = 2.0 * M_PI / std::max(response, 0.001);
    // For a response of 0.3, omega is about 20.94: damping 0.8 gives 4.605 / (0.8 * 20.94) = 0.275
    // s, and damping 1.0 gives 6.64 / 20.94 = 0.317 s. The floor of 0.05 keeps an undamped spring,
    // which would never settle, from dividing by zero; at this response it limits the time to
    // about 4.4 s. Above 1.0 the critically damped time is used unchanged. The floor of 0.001 on
    // the response likewise keeps omega finite.
    const double seconds = dampingFraction >= 1.0 ? 6.64 / omega : std::log(100.0) / (std::max(dampingFraction, 0.05) * omega);
    return int(std::lround(seconds * 1000.0));
}

double DesignTokens::overshootFraction(double dampingFraction)
{
    // Must come before the formula below: at 1.0 its divisor would be zero, and above 1.0 it would
    // take the root of a negative number.
    if (dampingFraction >= 1.0)
        return 0.0;
    // A negative fraction counts as undamped, for which the result is 1.0: the swing past the
    // target is as long as the way to it.
    const double zeta = std::max(dampingFraction, 0.0);
    return std::exp(-zeta * M_PI / std::sqrt(1.0 - zeta * zeta));
}

double DesignTokens::glassFillFor(int depth, bool increasedContrast) const
{
    // The contrast comes from the caller, so the result does not depend on the flag held by this
    // object, and accessibilityChanged has no bearing on it.
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), increasedContrast).fillOpacity;
}

double DesignTokens::glassCornerFor(int depth) const
{
    // False serves for either contrast, as the corner does not vary with it.
    return glassDepthStyle(GlassDepth(qBound(0, depth, 3)), false).corner;
}

QString DesignTokens::fontFamily() const
{
    // Empty until loadInterfaceFont has finished, which may be after the first window asks if the
    // load was started on the thread pool.
    return DesignFonts::interfaceFamily();
}

int DesignTokens::weight(int weight) const
{
    // If the family has upright faces of 400 and 700, 600 gives 400, so text is drawn from a real
    // face; 300 has no lighter face to fall back on and is returned as it is. Before the family is
    // loaded, every weight comes back unchanged.
    return DesignFonts::nearestWeightAtMost(weight);
}

int DesignTokens::characterCount(const QString &text) const
{
    return int(TextLength::characterCount(text));
}

QString DesignTokens::firstCharacters(const QString &text, int limit) const
{
    return TextLength::firstCharacters(text, limit);
}

QVariantMap DesignTokens::fitEdit(const QString &before, const QString &after, int limit) const
{
    const TextLength::FittedEdit fitted = TextLength::fitEdit(before, after, limit);
    // Text and cursor go back together in one map, so that a field can apply both from the same
    // fitted edit; a cursor taken from the unfitted text could lie past the end.
    return {{QStringLiteral("text"), fitted.text}, {QStringLiteral("cursor"), int(fitted.cursor)}};
}

QColor DesignTokens::counterColor(int count, int limit) const
{
    return TextLength::counterColor(count, limit);
}

QVariantMap DesignTokens::spring(double response, double dampingFraction)
{
    // The keys must stay spelled as springDuration and springOvershoot read them: a misspelt one
    // raises no error, and the default is used in its place.
    return {{QStringLiteral("response"), response}, {QStringLiteral("dampingFraction"), dampingFraction}};
}


// Symbol names used by the screens, mapped to the bundled drawings. One table
// for the process: every icon on screen looks its name up here.
QString DesignTokens::symbolSource(const QString &file, const QColor &color) const
{
    // No name is looked up here: the table described above is in symbolFile, and the file and
    // colour are handed on as they come.
    return SymbolImageProvider::source(file, color);
}

QString DesignTokens::symbolFile(const QString &name) const
{
    // The file names cannot be derived by turning dots into hyphens, though many look that way:
    // "arrow.right.doc.on.clipboard" is drawn by "arrow-right-doc", "tray.and.arrow.down" by
    // "tray-arrow-down" and "app.specular" by "app-gleam". The match is exact and case-sensitive,
    // as "QuimoSF" and "fileManager" show. Symbols returned by activitySymbol need an entry here
    // as well.
    static const QHash<QString, QString> files{
        {QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("externaldrive-exclamation")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("pause-circle-fill")},
        {QStringLiteral("macwindow"), QStringLiteral("macwindow")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("tray-arrow-down")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("questionmark-circle")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-down-circle")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark-circle-fill")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("gearshape"), QStringLiteral("gearshape")},
        {QStringLiteral("xmark"), QStringLiteral("xmark")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder-fill")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("arrow-up-forward-square")},
        {QStringLiteral("fileManager"), QStringLiteral("file-manager")},
        {QStringLiteral("doc"), QStringLiteral("doc")},
        {QStringLiteral("doc.fill"), QStringLiteral("doc-fill")},
        {QStringLiteral("doc.text"), QStringLiteral("doc-text")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-uturn-backward")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("arrow-down-to-line")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass")},
        {QStringLiteral("textformat"), QStringLiteral("textformat")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-arrow-circlepath")},
        {QStringLiteral("bell.slash"), QStringLiteral("bell-slash")},
        {QStringLiteral("cursorarrow"), QStringLiteral("cursorarrow")},
        {QStringLiteral("quote.bubble"), QStringLiteral("quote-bubble")},
        {QStringLiteral("QuimoSF"), QStringLiteral("quimo-glyph")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("stop-circle-fill")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand-raised")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("hand-raised-fill")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-bullet")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("square-grid-2x2")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand-and-stars")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow-up-circle-fill")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("exclamationmark-circle-fill")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("arrow-turn-down-right")},
        {QStringLiteral("rectangle.stack.badge.minus"), QStringLiteral("rectangle-stack-badge-minus")},
        {QStringLiteral("arrow.up.forward"), QStringLiteral("arrow-up-forward")},
        {QStringLiteral("bubble.left"), QStringLiteral("bubble-left")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-badge-plus")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("doc-badge-plus")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass")},
        {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("slider-horizontal-3")},
        {QStringLiteral("arrow.right.doc.on.clipboard"), QStringLiteral("arrow-right-doc")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("arrow.left"), QStringLiteral("arrow-left")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("square-and-arrow-down")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("doc-on-clipboard")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("tray"), QStringLiteral("tray")},
        {QStringLiteral("envelope.open"), QStringLiteral("envelope-open")},
        {QStringLiteral("ant"), QStringLiteral("ant")},
        {QStringLiteral("gear"), QStringLiteral("gear")},
        {QStringLiteral("character.cursor.ibeam"), QStringLiteral("character-cursor-ibeam")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("checkmark-circle")},
        {QStringLiteral("photo"), QStringLiteral("photo")},
        {QStringLiteral("film"), QStringLiteral("film")},
        {QStringLiteral("waveform"), QStringLiteral("waveform")},
        {QStringLiteral("calendar"), QStringLiteral("calendar")},
        {QStringLiteral("person"), QStringLiteral("person")},
        {QStringLiteral("number"), QStringLiteral("number")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("lock.shield"), QStringLiteral("lock-shield")},
        {QStringLiteral("repeat"), QStringLiteral("repeat")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("square-stack-3d-up")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("arrow-triangle-branch")},
        {QStringLiteral("tray.full"), QStringLiteral("tray-full")},
        {QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("rectangle-stack-badge-plus")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("rectangle-stack")},
        {QStringLiteral("document"), QStringLiteral("document")},
        {QStringLiteral("tablecells"), QStringLiteral("tablecells")},
        {QStringLiteral("tv"), QStringLiteral("tv")},
        {QStringLiteral("video"), QStringLiteral("video")},
        {QStringLiteral("speaker.wave.3"), QStringLiteral("speaker-wave-3")},
        {QStringLiteral("text.word.spacing"), QStringLiteral("text-word-spacing")},
        {QStringLiteral("zipper.page"), QStringLiteral("zipper-page")},
        {QStringLiteral("atom"), QStringLiteral("atom")},
        {QStringLiteral("f.cursive"), QStringLiteral("f-cursive")},
        {QStringLiteral("scale.3d"), QStringLiteral("scale-3d")},
        {QStringLiteral("app.specular"), QStringLiteral("app-gleam")},
        {QStringLiteral("questionmark.text.page"), QStringLiteral("questionmark-text-page")},
    };
    // An unknown name gives an empty string with no log entry, so a missing symbol has to be
    // noticed by the caller.
    return files.value(name);
}

} // namespace quimo
