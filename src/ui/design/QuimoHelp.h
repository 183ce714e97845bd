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
// One object for the whole process: when nothing on the desktop opens the
// book or the guide, what went wrong stays in `openProblem` for the main
// window to show until the person dismisses it.
class QuimoHelp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl guideURL READ guideURL CONSTANT)
    Q_PROPERTY(QString openProblem READ openProblem NOTIFY openProblemChanged)

public:
    static inline const QString kBookName = QStringLiteral("app.quimo.Quimo.help");
    // What the person reads when the desktop has nothing that opens a page;
    // %1 is the page, to open by hand.
    static inline const QString kNothingOpensText = QStringLiteral(
        "Quimo couldn't open the help: nothing on this computer opens web pages (xdg-open is missing). "
        "Install the package xdg-utils (sudo apt install xdg-utils) and try again, or open %1 in your browser.");
    // When the desktop's launcher ran and could not open the page (no web
    // browser set, say); %1 is the page, %2 what the launcher answered.
    static inline const QString kLauncherFailedText = QStringLiteral(
        "Quimo couldn't open the help: xdg-open found nothing to open web pages with (%2). "
        "Choose a default web browser in your desktop's Settings and try again, or open %1 in your browser.");

    static QuimoHelp &shared();
    // The QML singleton is the process's one object.
    static QuimoHelp *create(QQmlEngine *, QJSEngine *);

    static QUrl guideURL();
    Q_INVOKABLE static bool registerBook();
    // The bundled book, or the online guide when the book cannot be registered.
    Q_INVOKABLE void openBook();
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void dismissOpenProblem();
    QString openProblem() const { return m_openProblem; }
    // Where the registered book lives.
    static QString bookIndexPath();

    // Tests: where the book's source is read from (default: the application's own copy).
    static void setBookSourceForTesting(const QString &resourceDirectory);
    static void resetRegistrationForTesting();

signals:
    void openProblemChanged();

private:
    explicit QuimoHelp(QObject *parent = nullptr);
    void open(const QUrl &url, const QString &shownAs);
    void setOpenProblem(const QString &problem);

    QString m_openProblem;
};

} // namespace quimo
