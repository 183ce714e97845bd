#pragma once

#include <QObject>

#include <memory>

namespace quimo {

class ContextEstimator;
class LiveQuery;
class ModelContainer;
class SettingsManager;

// Keeps the context estimate current while the main window's content is
// shown: it recalculates when the content comes on screen, and from then on
// whenever the approved folders, the inboxes, the user's name, the about text
// or the number of projects change (a renamed project or edited rules start
// no run). Every change starts its own run; the estimator publishes only the
// newest. The estimator walks the approved folders as the chat's context does.
class ContextRefresh : public QObject
{
    Q_OBJECT
public:
    ContextRefresh(ContextEstimator &estimator, SettingsManager &settings, std::shared_ptr<ModelContainer> container,
                   QObject *parent = nullptr);
    ~ContextRefresh() override;

    // The main content came on screen: one run now, and the changes are
    // followed from here on.
    void contentShown();
    bool following() const { return m_following; }

private:
    void follow();
    void recalculate();

    ContextEstimator &m_estimator;
    SettingsManager &m_settings;
    std::shared_ptr<ModelContainer> m_container;
    std::unique_ptr<LiveQuery> m_projects;
    bool m_following = false;
};

} // namespace quimo
