#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quimo {

// The help book that ships with the application, and the online guide as the
// fallback. Registering copies the book out of the application into the
// product folder, where a browser can open it; it is remembered once it worked.
// One object for the whole process. `openProblem` is what went wrong the
// last time nothing on the desktop opened a page, a folder or a file (the
// help or any other), for the main window to show until the person
// dismisses it; `openPage` opens the screens' web links the same way.
class QuimoHelp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl guideURL READ guideURL CONSTANT)
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY openProblemChanged)

public:
    static inline const QString kBookName = QStringLiteral("app.quimo.Quimo.help");
    static QuimoHelp &shared();
    // The QML singleton is the process's one object.
    static QuimoHelp *create(QQmlEngine *, QJSEngine *);

    static QUrl guideURL();
    Q_INVOKABLE static bool registerBook();
    // The bundled book, or the online guide when the book cannot be registered.
    Q_INVOKABLE void openBook();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void openPage(const QUrl &url);
    Q_INVOKABLE void dismissOpenProblem();
    QString openProblem() const;
    // Where the registered book lives.
    static QString bookIndexPath();

    // Tests: where the book's source is read from (default: the application's own copy).
    static void setBookSourceForTesting(const QString &resourceDirectory);
    static void resetRegistrationForTesting();

signals:
    void openProblemChanged();

private:
    explicit QuimoHelp(QObject *parent = nullptr);
};

} // namespace quimo
