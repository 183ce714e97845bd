#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QUuid>

namespace quimo {

// Files the user sent to Quimo from the file manager's context menu, to be
// opened as attachments of a chat.
struct ServicesRequest {
    QUuid id;
    QString filename;            // last component of the first path
    QStringList attachmentPaths; // canonical, in the order given
};

// Files the door refused, to be shown to the person with the refusal, so
// that Quimo's window says what happened and to which file.
struct ServicesRefusal {
    QStringList paths;   // as the caller named them (canonical where that could be said), the first hundred
    QStringList reasons; // one per path: why it was refused, a sentence of the hand-off's naming no path; "" when it passed
    QString reason;      // why the call was refused as a whole (more than a hundred files); "" otherwise
};

// Whoever opens the chat for such files (the arrival engine).
class ServicesRequestHandler
{
public:
    virtual ~ServicesRequestHandler() = default;
    virtual void handleServicesRequest(const ServicesRequest &request) = 0;
    virtual void handleRefusedServicesRequest(const ServicesRefusal &refusal) = 0;
};

// The Services door: method AskQuimo(as paths) on the session bus, object
// /app/quimo/Services, interface app.quimo.Services, under the application's
// bus name (owned by the application, not here). Paths and file:// URLs are
// taken through CanonicalPath::fromOutside; every path is then validated as
// a hand-off path is (text, regular file reached without links, outside the
// forbidden roots), then against the folders Quimo works in (the test the
// chat's send makes of attachments) and the Do-Not-Read list before anything
// is attached; one refused path refuses the call: a caller over the bus gets
// the hand-off's own refusal message, and the window comes forward showing
// the files with the same message.
class FileManagerServiceHandler : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quimo.Services")
public:
    static inline const QString kObjectPath = QStringLiteral("/app/quimo/Services");
    static inline const QString kInterface = QStringLiteral("app.quimo.Services");
    static inline const QString kRefusedError = QStringLiteral("app.quimo.Services.Error.Refused");
    static constexpr int kMaxPaths = 100;

    enum class Outcome { NoFiles, Refused, NotConfigured, Posted };

    // `forbiddenRoots` default to our own data folder.
    explicit FileManagerServiceHandler(QObject *parent = nullptr);
    FileManagerServiceHandler(const QStringList &forbiddenRoots, QObject *parent = nullptr);

    void setEngine(ServicesRequestHandler *engine) { m_engine = engine; }
    ServicesRequestHandler *engine() const { return m_engine; }

    // Exports AskQuimo on the connection.
    bool registerOn(QDBusConnection connection);

    // What AskQuimo does, callable in-process: paths or file:// URLs.
    Outcome askQuimo(const QStringList &paths);

public slots:
    Q_SCRIPTABLE void AskQuimo(const QStringList &paths);

signals:
    // The application should come forward with its first window.
    void activationRequested();

private:
    QStringList m_forbiddenRoots;
    ServicesRequestHandler *m_engine = nullptr;
};

} // namespace quimo
