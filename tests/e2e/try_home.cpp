// quimo-try-home: makes the current home ($HOME, $XDG_CONFIG_HOME) one whose
// onboarding is done, to try the main road by hand against the stand-in
// service (README, "Try it"). Meant for a throwaway home.

#include "OnboardedHome.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString mode = arguments.value(0, QStringLiteral("skip"));
    if (arguments.size() > 1 || !QStringList{QStringLiteral("skip"), QStringLiteral("wait"), QStringLiteral("speak"),
                                             QStringLiteral("type")}.contains(mode)) {
        std::fprintf(stderr, "usage: quimo-try-home [skip|wait|speak|type]\n");
        return 2;
    }
    const QString home = QDir::homePath();
    quimo::test::prepareOnboardedHome(home, mode);
    std::printf("%s: ~/Documents approved, ~/Downloads the inbox, onboarding done, arrival mode %s\n",
                qPrintable(home), qPrintable(mode));
    return 0;
}
