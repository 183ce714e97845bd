#include "WithoutModules.h"

#include "TestGroups.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtDebug>

#include <unistd.h>

namespace quimo::test {
namespace {

constexpr char kMarker[] = "QUIMO_TEST_WITHOUT_MODULES";

} // namespace

bool runsWithoutModules()
{
    return qEnvironmentVariableIsSet(kMarker);
}

int runWithoutModules()
{
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *row = QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromLatin1(row);
    QTemporaryDir dir;
    // An installed program looks in ../lib/quimo: the copy sits in bin/ of an
    // otherwise empty folder.
    if (!dir.isValid() || !QDir(dir.path()).mkdir(QStringLiteral("bin")))
        return -1;
    const QString program = QCoreApplication::applicationFilePath();
    const QString copy = dir.path() + QStringLiteral("/bin/") + QFileInfo(program).fileName();
    // A hard link is enough (the program's folder is the one it was started
    // from) and costs nothing; across file systems it is copied.
    if (::link(QFile::encodeName(program).constData(), QFile::encodeName(copy).constData()) != 0
        && !QFile::copy(program, copy))
        return -1;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{function};
    if (const QString group = currentGroup(); !group.isEmpty())
        arguments.prepend(group);
    child.start(copy, arguments);
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished();
        qWarning().noquote() << child.readAll();
        return -1;
    }
    const int status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    if (status != 0)
        qWarning().noquote() << child.readAll();
    return status;
}

} // namespace quimo::test
