#pragma once

#include "core/Async.h"
#include "service/Presentation.h"
#include "ui/answer/PresentationModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quimo::onboarding {

// One example of what reading file contents makes possible: a question, the
// answer card Quimo could give and a remark. Display only: the source path is
// a placeholder that is never opened.
struct DemoAnswer {
    QString question;
    PresentationAnswer answer;
    QString quip;

    // The eight examples, in the order the step shows them.
    static const std::vector<DemoAnswer> &all();
};

// The content-access step's carousel: one example at a time, the next one
// every 10 s; an arrow steps by hand and the 10 s start again from the press.
class ContentAccessDemo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int demoIndex READ demoIndex NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString quip READ quip NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(quimo::PresentationModel *presentation READ presentation CONSTANT)

public:
    explicit ContentAccessDemo(QObject *parent = nullptr);
    ~ContentAccessDemo() override;

    void setClock(Clock &clock) { m_clock = &clock; }

    int demoIndex() const { return m_index; }
    QString question() const;
    QString quip() const;
    QString positionText() const;
    PresentationModel *presentation() { return &m_presentation; }

    // The step is shown / gone: the carousel runs only in between.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void advanceDemo(int delta);
    // A page of the product's web site (the address is set when building).
    Q_INVOKABLE static QUrl siteUrl(const QString &path);

    static constexpr std::chrono::milliseconds kInterval{10000};

signals:
    void changed();

private:
    QCoro::Task<void> carousel(CancellationToken token);
    void restart();
    void redraw();

    Clock *m_clock = &Clock::system();
    int m_index = 0;
    bool m_running = false;
    CancellationToken m_wait;
    PresentationModel m_presentation;
};

} // namespace quimo::onboarding
