// An application that does nothing but index one folder, through a child
// that acts on the test inputs, until its run ends: for the tests that end
// an application abruptly while it reads.
//
//   tests_content indexing_app FOLDER DATABASE

#include "ContentFixture.h"

#include "content/ContentIndexer.h"
#include "support/TestGroups.h"

#include <QCoreApplication>

using namespace quimo;

namespace {

int indexingApp(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    ContentIndexer::Options options;
    options.resolveRoots = [root = arguments.at(1)] { return QStringList{root}; };
    options.databasePath = arguments.at(2);
    options.pacing = std::chrono::milliseconds(0);
    options.idlePriority = false;
    options.extractorLimits = test::hostileExtractorLimits();
    options.extractorLimits.wallClock = std::chrono::minutes(5);
    options.extractorLimits.cpuSeconds = 300;
    ContentIndexer indexer(options);
    QObject::connect(&indexer, &ContentIndexer::runEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    indexer.start(false);
    return app.exec();
}

} // namespace

QUIMO_TEST_GROUP_MAIN(indexingApp)
