#pragma once

#include "StartupLinks.h"

#include "platform/UpdateChecker.h"
#include "platform/Updater.h"

#include <QObject>

namespace quimo {

namespace mainui {
class UpdateStatus;
}

// The update checker over the version feed, and the updater behind the
// update button: checked once by the start-up and again after service
// activity, and shown in the header's version corner.
class UpdateStartup final : public QObject, public UpdateLink
{
    Q_OBJECT
public:
    explicit UpdateStartup(QString currentVersion, QObject *parent = nullptr);

    QCoro::Task<void> checkForUpdates() override { return m_checker.checkForUpdates(); }
    QString currentVersion() const override { return m_checker.currentVersion(); }

    // Keeps the header's version corner in step, and makes its update button
    // run the updater.
    void feed(mainui::UpdateStatus &status);

    UpdateChecker &checker() { return m_checker; }

private:
    UpdateChecker m_checker;
    Updater m_updater;
    // The newer version last written to the log.
    std::optional<QString> m_announced;
};

} // namespace quimo
