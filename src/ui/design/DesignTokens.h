#pragma once

#include "DesignColor.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QWindow>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// The design tokens for QML, as the singleton "Design" of the Quimo.Design
// module: type scale, colours of meaning, project palette, glass depths and
// springs. Every screen reads these instead of literal numbers.
class DesignTokens : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Design)
    QML_SINGLETON

    Q_PROPERTY(QFont onboardingHeadline READ onboardingHeadline CONSTANT)
    Q_PROPERTY(QFont onboardingBody READ onboardingBody CONSTANT)
    Q_PROPERTY(QFont display READ display CONSTANT)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont heading READ heading CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont small READ small CONSTANT)
    Q_PROPERTY(QFont micro READ micro CONSTANT)
    Q_PROPERTY(QFont nano READ nano CONSTANT)
    Q_PROPERTY(QFont monoCaption READ monoCaption CONSTANT)

    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor info READ info CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor online READ online CONSTANT)
    Q_PROPERTY(QColor focusLean READ focusLean CONSTANT)
    Q_PROPERTY(QColor focusBalanced READ focusBalanced CONSTANT)
    Q_PROPERTY(QColor focusDeep READ focusDeep CONSTANT)
    Q_PROPERTY(QStringList projectColors READ projectColors CONSTANT)
    // The colour behind every screen and the glass sheet's panel colour.
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QColor sheetBackground READ sheetBackground CONSTANT)
    // The interface typeface, or empty where it is missing.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

    // Springs as {response, dampingFraction} in seconds and fraction.
    Q_PROPERTY(QVariantMap springDefault READ springDefault CONSTANT)
    Q_PROPERTY(QVariantMap springQuick READ springQuick CONSTANT)
    Q_PROPERTY(QVariantMap springSmooth READ springSmooth CONSTANT)
    Q_PROPERTY(QVariantMap springPage READ springPage CONSTANT)

    // Accessibility preferences the views honour. The desktop offers no
    // portable way to read them, so they start off and the app may set them.
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY accessibilityChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY accessibilityChanged)
    // The person works with the keyboard (KeyboardModality): the focus look shows.
    Q_PROPERTY(bool keyboardFocus READ keyboardFocus NOTIFY keyboardFocusChanged)

public:
    enum Depth { AppChrome, Card, Control, Overlay };
    Q_ENUM(Depth)

    explicit DesignTokens(QObject *parent = nullptr);

    static QFont font(int pointSize, QFont::Weight weight, bool monospaced = false);

    // "Heavy" is the extra-bold face.
    QFont onboardingHeadline() const { return font(50, QFont::ExtraBold); }
    QFont onboardingBody() const { return font(18, QFont::Medium); }
    QFont display() const { return font(30, QFont::ExtraBold); }
    QFont title() const { return font(26, QFont::ExtraBold); }
    QFont heading() const { return font(14, QFont::Bold); }
    QFont body() const { return font(13, QFont::Medium); }
    QFont caption() const { return font(12, QFont::Medium); }
    QFont small() const { return font(11, QFont::Medium); }
    QFont micro() const { return font(10, QFont::DemiBold); }
    QFont nano() const { return font(9, QFont::Bold); }
    QFont monoCaption() const { return font(12, QFont::Medium, true); }

    QColor success() const { return DesignColor::fromHex(QStringLiteral("#32D74B")); }
    QColor info() const { return DesignColor::fromHex(QStringLiteral("#3B82F6")); }
    QColor warning() const { return DesignColor::fromHex(QStringLiteral("#F97316")); }
    QColor error() const { return DesignColor::fromHex(QStringLiteral("#FF453A")); }
    QColor accent() const { return DesignColor::fromHex(QStringLiteral("#C084FC")); }
    QColor online() const { return DesignColor::fromHex(QStringLiteral("#34D399")); }
    QColor focusLean() const { return DesignColor::fromHex(QStringLiteral("#7ec8e3")); }
    QColor focusBalanced() const { return DesignColor::fromHex(QStringLiteral("#4ade80")); }
    QColor focusDeep() const { return DesignColor::fromHex(QStringLiteral("#c4a0ff")); }
    QStringList projectColors() const;
    QColor windowBackground() const { return DesignColor::fromHex(QStringLiteral("#161618")); }
    QColor sheetBackground() const { return DesignColor::fromHex(QStringLiteral("#1a1b23")); }
    QString fontFamily() const;
    // The weight to ask the interface family for a label meant at `weight`:
    // that weight where the family has a face of it (Inter has them all),
    // else the heaviest face it has below it. A family of regular and bold
    // faces only then draws a semibold label regular, as the medium labels
    // beside it, rather than in its bold face.
    Q_INVOKABLE int weight(int weight) const;

    QVariantMap springDefault() const { return spring(0.3, 0.8); }
    QVariantMap springQuick() const { return spring(0.2, 0.85); }
    QVariantMap springSmooth() const { return spring(0.4, 0.75); }
    QVariantMap springPage() const { return spring(0.55, 1.0); }

    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool on);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    bool keyboardFocus() const;

    Q_INVOKABLE QColor hex(const QString &text) const { return DesignColor::fromHex(text); }
    // Whether a window of this visibility (an item's `Window.visibility`) is
    // on screen: what ticks or animates runs only while its window is, or it
    // would wake the machine for nobody to see.
    Q_INVOKABLE bool onScreen(int visibility) const
    {
        return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    }
    // The bundled drawing of a symbol name; empty for a name without one.
    Q_INVOKABLE QString symbolFile(const QString &name) const;
    // The symbol image of a bundled drawing in a colour. Made here rather than
    // by joining a colour to a string in a binding: compiled bindings turn
    // such a colour into text through a temporary script object that a
    // garbage collection at that moment frees under them.
    Q_INVOKABLE QString symbolSource(const QString &file, const QColor &color) const;
    Q_INVOKABLE QString toHex(const QColor &color) const { return DesignColor::toHex(color); }
    Q_INVOKABLE double glassFill(int depth) const;
    Q_INVOKABLE double glassCorner(int depth) const;
    Q_INVOKABLE double glassBorderOpacity() const { return m_increasedContrast ? 0.18 : 0.08; }
    // The same for a view that follows its own contrast setting.
    Q_INVOKABLE double glassFillFor(int depth, bool increasedContrast) const;
    Q_INVOKABLE double glassCornerFor(int depth) const;
    Q_INVOKABLE double glassBorderFor(bool increasedContrast) const { return increasedContrast ? 0.18 : 0.08; }

    // A spring as a Qt Quick animation: the time (ms) until it has settled to
    // within 1 % of its travel (0 with reduce motion) and the overshoot of an
    // OutBack curve that rings as far as the spring does (0 when it does not).
    Q_INVOKABLE int springDuration(const QVariantMap &spring) const;
    Q_INVOKABLE double springOvershoot(const QVariantMap &spring) const;
    static int settleMilliseconds(double response, double dampingFraction);
    static double overshootFraction(double dampingFraction);

    // Character limits, counted as the user sees characters.
    // The first name, wherever it is asked for (the first run and Settings).
    Q_PROPERTY(int firstNameLimit READ firstNameLimit CONSTANT)
    static constexpr int kFirstNameLimit = 30;
    int firstNameLimit() const { return kFirstNameLimit; }
    // The one limit of the "about you" description, wherever it is edited.
    Q_PROPERTY(int aboutLimit READ aboutLimit CONSTANT)
    static constexpr int kAboutLimit = 150;
    int aboutLimit() const { return kAboutLimit; }
    Q_INVOKABLE int characterCount(const QString &text) const;
    Q_INVOKABLE QString firstCharacters(const QString &text, int limit) const;
    // {text, cursor}: the edit kept within `limit` characters (TextLength::fitEdit).
    Q_INVOKABLE QVariantMap fitEdit(const QString &before, const QString &after, int limit) const;
    Q_INVOKABLE QColor counterColor(int count, int limit) const;

signals:
    void accessibilityChanged();
    void keyboardFocusChanged();

private:
    static QVariantMap spring(double response, double dampingFraction);
    bool m_increasedContrast = false;
    bool m_reduceMotion = false;
};

} // namespace quimo
