#pragma once

#include "content/ContentPreparationProgress.h"
#include "core/Async.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quimo {

class ContentPreparationMonitor;
class UserDefaults;

// What the content-preparation pill and its details show, and when: the
// indicator's visibility rule, the texts drawn from the progress, and the
// details popover's hover and close timing with its open/closed reports.
class PreparationStatusModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString phaseLine READ phaseLine NOTIFY changed)
    Q_PROPERTY(int remainingPercent READ remainingPercentValue NOTIFY changed)
    Q_PROPERTY(double completedFraction READ completedFraction NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)
    Q_PROPERTY(QUrl privacyUrl READ privacyUrl CONSTANT)
    Q_PROPERTY(bool showingDetails READ showingDetails WRITE setShowingDetails NOTIFY showingDetailsChanged)

public:
    static inline const QString kExplanation =
        QStringLiteral("I won’t be able to answer everything as I don’t know all your files yet.");
    static constexpr std::chrono::milliseconds kCloseDelay{250};

    // From QML: the shared monitor, the standard defaults, the real clock.
    explicit PreparationStatusModel(QObject *parent = nullptr);
    PreparationStatusModel(ContentPreparationMonitor *monitor, UserDefaults &defaults, Clock &clock,
                           QObject *parent = nullptr);
    ~PreparationStatusModel() override;

    // A fixed progress shown instead of the monitor's, whatever the settings say.
    void setPreview(std::optional<ContentPreparationProgress> preview);
    ContentPreparationProgress displayed() const;

    bool shown() const;
    QString label() const { return labelFor(displayed()); }
    QString phaseLine() const { return phaseLineFor(displayed().phase); }
    int remainingPercentValue() const { return displayed().remainingPercent().value_or(-1); }
    double completedFraction() const { return completedFractionFor(displayed()); }
    QString accessibleValue() const { return accessibleValueFor(displayed()); }
    QString explanation() const { return kExplanation; }
    QUrl privacyUrl() const;

    bool showingDetails() const { return m_showingDetails; }
    void setShowingDetails(bool showing);

    // The view's events.
    Q_INVOKABLE void pillHovered(bool inside);
    Q_INVOKABLE void detailsHovered(bool inside);
    Q_INVOKABLE void activate();
    Q_INVOKABLE void startMonitor();

    static QString labelFor(const ContentPreparationProgress &progress);
    static QString phaseLineFor(ContentPreparationProgress::Phase phase);
    static double completedFractionFor(const ContentPreparationProgress &progress);
    static QString accessibleValueFor(const ContentPreparationProgress &progress);

signals:
    void changed();
    void showingDetailsChanged();
    // The popover became presented (true) or went away (false); never the
    // same value twice in a row, and the first report is true.
    void detailsReported(bool isOpen);

private:
    void scheduleClose();
    QCoro::Task<void> closeLater(CancellationToken token);
    void refresh();
    void pillDisappeared();

    QPointer<ContentPreparationMonitor> m_monitor;
    UserDefaults &m_defaults;
    Clock &m_clock;
    std::optional<ContentPreparationProgress> m_preview;
    bool m_wasShown = false;
    bool m_showingDetails = false;
    bool m_anchorHovered = false;
    bool m_detailsHovered = false;
    bool m_reportedOpen = false;
    std::optional<CancellationToken> m_closeTask;
};

} // namespace quimo
