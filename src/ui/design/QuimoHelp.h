#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quimo {

// The help book that ships with the application, and the online guide as the
// fallback. Registering copies the book out of the application into the
// product folder, where a browser can open it; it is remembered once it worked.
class QuimoHelp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl guideURL READ guideURL CONSTANT)

public:
    static inline const QString kBookName = QStringLiteral("app.quimo.Quimo.help");

    explicit QuimoHelp(QObject *parent = nullptr);

    static QUrl guideURL();
    Q_INVOKABLE static bool registerBook();
    Q_INVOKABLE static void openBook();
    // Where the registered book lives.
    static QString bookIndexPath();

    // Tests: where the book's source is read from (default: the application's own copy).
    static void setBookSourceForTesting(const QString &resourceDirectory);
    static void resetRegistrationForTesting();
};

} // namespace quimo
