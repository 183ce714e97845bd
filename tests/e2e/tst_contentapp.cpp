// The real application, started in a home whose onboarding is done and whose
// content reading is on, indexes its approved folder: the file tools can find
// a file by a word inside it.

#include "../files/FilesFixture.h"

#include "content/ContentIndexStore.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/BookmarkManager.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace quimo;
using namespace quimo::test;

class TestContentApp : public QObject
{
    Q_OBJECT

private slots:
    void runningApplicationIndexesItsApprovedFolder()
    {
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/plan.txt"), "the quarterly zanzibar roadmap");
        touch(home.home() + QStringLiteral("/Elsewhere/notes.txt"), "zanzibar notes outside the approved folder");
        // As onboarding leaves it: the folder approved and its reference stored.
        approve({QStringLiteral("~/Work")});
        BookmarkManager::saveBookmark(QStringLiteral("~/Work"));
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        UserDefaults::standard().setValue(QStringLiteral("onboardingComplete"), true);

        QProcess quimo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        quimo.setProcessEnvironment(env);
        quimo.setProcessChannelMode(QProcess::MergedChannels);
        quimo.start(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitForStarted());

        auto found = [] {
            QStringList paths;
            for (const auto &hit : ContentIndexStore::searchReadOnly({QStringLiteral("zanzibar")}, 10))
                paths.append(hit.path.section(QLatin1Char('/'), -2));
            return paths;
        };
        // The indexer runs at idle priority and may wait for a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(found(), QStringList{QStringLiteral("Work/plan.txt")}, 60000);

        ::kill(pid_t(quimo.processId()), SIGTERM);
        QVERIFY(quimo.waitForFinished(15000));
        QVERIFY(quimo.readAll().contains("App: started"));
    }
};

QTEST_GUILESS_MAIN(TestContentApp)
#include "tst_contentapp.moc"
