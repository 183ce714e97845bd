#pragma once

#include "arrival/BannerBindingState.h"
#include "arrival/BannerPresentation.h"
#include "arrival/NotificationState.h"
#include "ui/answer/PresentationModel.h"
#include "ui/answer/ReferencedFiles.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// The texts and choices of the banner card, computed from a state alone.
namespace BannerText {

// The state's identity: its case and one payload field ("done-report.pdf").
QString stateId(const NotificationState &state);
// The case's name as the views switch on it ("listening", "batchDone", ...).
QString kindName(const NotificationState &state);
// Four or more path pieces keep only their last three, without a leading
// slash; a shorter path is returned unchanged.
QString shortenPath(const QString &path);
// The first three names, then ", + N more" for the rest.
QString nameList(const QStringList &names);
// The same, the names cut in the middle as far as needed for the whole,
// "+ N more" with it, to fit in `lines` lines of `width` in `font`.
QString nameList(const QStringList &names, const QFont &font, qreal width, int lines);
// Spaces and tabs off both ends; line breaks stay.
QString trimmedInstruction(const QString &text);
// Whether the card shows the interrupt button's state (a running sort or question).
bool isProcessing(const NotificationState &state);
// The waveform's bar `index` (0 to 6) at time `t` (seconds) for a level:
// risen with the level, pulsing while silent when asked, 3 to 26 points.
double waveformBarHeight(double level, int index, double t, bool idlePulse);
bool waveformActive(double level);
// The countdown bar's share of the bars' width: seconds left over 1.5, 0 to 1.
double countdownFraction(double secondsLeft);

} // namespace BannerText

// One banner card: what each state draws, which pills exist and what a click
// calls. It is rebuilt from every update the window receives; the capture
// values (level, transcript, typed text) come live from the binding state so
// that their fast changes never rebuild the card.
class BannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the banner window")
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString stateId READ stateId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString destination READ destination NOTIFY changed)
    Q_PROPERTY(QString voiceQuote READ voiceQuote NOTIFY changed)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed)
    Q_PROPERTY(QString renamedFrom READ renamedFrom NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(bool hotkeyWaitActive READ hotkeyWaitActive NOTIFY changed)
    Q_PROPERTY(QString progressSymbol READ progressSymbol NOTIFY changed)
    Q_PROPERTY(bool interruptShown READ interruptShown NOTIFY changed)
    Q_PROPERTY(bool openShown READ openShown NOTIFY changed)
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY changed)
    Q_PROPERTY(bool backToVoiceShown READ backToVoiceShown NOTIFY changed)
    Q_PROPERTY(bool typeRowShown READ typeRowShown NOTIFY changed)
    Q_PROPERTY(bool keepListeningHint READ keepListeningHint NOTIFY changed)
    Q_PROPERTY(bool dismissShown READ dismissShown NOTIFY changed)
    // Whether typing moves the keyboard into the type row by itself.
    Q_PROPERTY(bool autoFocusTextBar READ autoFocusTextBar NOTIFY changed)
    // Each pill: {key, label, icon}; `key` is what trigger() takes.
    Q_PROPERTY(QVariantList arrivalPills READ arrivalPills NOTIFY changed)
    Q_PROPERTY(QVariantList listeningPills READ listeningPills NOTIFY changed)
    Q_PROPERTY(QVariantList actionPills READ actionPills NOTIFY changed)
    Q_PROPERTY(bool referencedFilesShown READ referencedFilesShown NOTIFY changed)
    Q_PROPERTY(quimo::ReferencedFilesModel *referencedFiles READ referencedFiles CONSTANT)
    Q_PROPERTY(quimo::BannerBindingState *live READ live NOTIFY liveChanged)
    // The drag-a-copy coordinator of the banner's files; null hides the footer.
    Q_PROPERTY(QObject *dragCopy READ dragCopy NOTIFY changed)
    // The hotkey answer: whether its presentation holds an answer card, whether
    // there is a presentation at all, and what PresentationView draws of it.
    Q_PROPERTY(bool hasAnswerCard READ hasAnswerCard NOTIFY changed)
    Q_PROPERTY(bool answerPresentationShown READ answerPresentationShown NOTIFY changed)
    Q_PROPERTY(quimo::PresentationModel *answerPresentation READ answerPresentation CONSTANT)
public:
    explicit BannerModel(QObject *parent = nullptr);
    ~BannerModel() override;

    // The binding state the live views read (not owned).
    void setLive(BannerBindingState *live);
    void setUpdate(const BannerUpdate &update);
    const BannerUpdate &update() const { return m_update; }

    QString kind() const { return BannerText::kindName(m_update.state); }
    QString stateId() const { return BannerText::stateId(m_update.state); }
    QString title() const;
    QString detail() const;
    // The group's name list as its two lines show it: each long name cut in
    // the middle so the list, "+ N more" with it, fits.
    Q_INVOKABLE QString fittedNames(const QFont &font, qreal width, int lines) const;
    QString prompt() const;
    QString status() const;
    QString destination() const;
    QString voiceQuote() const;
    QString countLine() const;
    QString renamedFrom() const { return m_update.renamedFrom.value_or(QString()); }
    bool downloading() const;
    bool hotkeyWaitActive() const { return m_update.hotkeyWaitActive; }
    QString progressSymbol() const;
    bool interruptShown() const;
    bool openShown() const { return bool(m_update.callbacks.onOpen); }
    bool nextShown() const { return bool(m_update.callbacks.onSerialNext); }
    bool backToVoiceShown() const { return bool(m_update.callbacks.onBackToVoice); }
    bool typeRowShown() const;
    bool keepListeningHint() const;
    bool dismissShown() const { return bool(m_update.callbacks.onDismiss); }
    static inline const QString kAutoFocusTextBarKey = QStringLiteral("quimo.banner.autoFocusTextBar");
    // Read when asked, so a change of the setting applies to the next typing.
    bool autoFocusTextBar() const;
    QVariantList arrivalPills() const;
    QVariantList listeningPills() const;
    QVariantList actionPills() const;
    bool referencedFilesShown() const;
    ReferencedFilesModel *referencedFiles() const { return m_referenced; }
    BannerBindingState *live() const { return m_live; }
    QObject *dragCopy() const;
    // A drag of a staged copy began or ended.
    Q_INVOKABLE void copyDragChanged(bool active);
    bool hasAnswerCard() const;
    bool answerPresentationShown() const;
    PresentationModel *answerPresentation() const { return m_answerPresentation; }

    // A click on the control named `key`; an absent callback does nothing.
    Q_INVOKABLE void trigger(const QString &key);
    Q_INVOKABLE void chipTap(const QString &prompt);
    // The type row's edits and its send step.
    Q_INVOKABLE void editTypedText(const QString &text);
    Q_INVOKABLE bool canSend(const QString &text) const { return !BannerText::trimmedInstruction(text).isEmpty(); }
    Q_INVOKABLE void send(const QString &text);
    Q_INVOKABLE void pointerEnteredWaitingContent();
    Q_INVOKABLE double barHeight(double level, int index, double t, bool idlePulse) const
    {
        return BannerText::waveformBarHeight(level, index, t, idlePulse);
    }
    Q_INVOKABLE bool levelActive(double level) const { return BannerText::waveformActive(level); }
    Q_INVOKABLE double countdownFraction(double secondsLeft) const { return BannerText::countdownFraction(secondsLeft); }

signals:
    void changed();
    void liveChanged();

private:
    BannerUpdate m_update;
    BannerBindingState *m_live = nullptr;
    ReferencedFilesModel *m_referenced = nullptr;
    PresentationModel *m_answerPresentation = nullptr;
};

} // namespace quimo
