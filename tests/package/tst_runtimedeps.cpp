// What the interface loads at run time, compared with what the package
// declares and what scripts/bootstrap installs. The QML modules are read from
// the application's own QML by qmlimportscanner and followed through every
// module they bring in (the modules' own QML and qmldir imports), each mapped
// to the Debian package that ships its qmldir; the Qt plug-ins Quimo asks for
// by name are listed below with why. A module or plug-in whose package is in
// neither the package's Depends (Recommends for what Quimo works without) nor
// the packages the programs link fails the test, as does one that bootstrap
// does not install; so does a hand-written Depends entry that nothing needs.
//
// Runs with QUIMO_SOURCE_DIR and QUIMO_BUILD_DIR set (CTest sets them).

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// "pkg:amd64: /path" → "pkg" for each path; paths no package ships are left out.
QHash<QString, QString> owners(const QStringList &paths)
{
    QHash<QString, QString> out;
    if (paths.isEmpty())
        return out;
    const Run r = run(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + paths);
    for (const QString &line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0)
            continue;
        const QString package = line.left(colon).section(u':', 0, 0);
        for (const QString &path : line.mid(colon + 2).split(QLatin1String(", ")))
            out.insert(path.trimmed(), package);
    }
    return out;
}

// The package names a Depends-style field mentions (every alternative).
QSet<QString> namesIn(const QString &field)
{
    QSet<QString> out;
    for (const QString &part : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().section(u' ', 0, 0).section(u'(', 0, 0).trimmed();
        if (!name.isEmpty())
            out.insert(name);
    }
    return out;
}

// A CPack variable as the configured build wrote it.
QString cpackValue(const QString &buildDir, const QString &name)
{
    QFile file(buildDir + QStringLiteral("/CPackConfig.cmake"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression re(QStringLiteral("set\\(%1 \"([^\"]*)\"\\)").arg(name));
    return re.match(text).captured(1);
}

// Debian's name for the package of a QML module: "qml6-module-" and the
// module's name in lower case, dots as dashes (Qt.labs.folderlistmodel →
// qml6-module-qt-labs-folderlistmodel).
QString conventionalPackage(const QString &module)
{
    return QStringLiteral("qml6-module-") + module.toLower().replace(u'.', u'-');
}

struct QmlModule {
    QString name;
    QString path; // empty: not installed here
};

// The QML and script files of the module in `folder`: below it, but not in
// the folders of other modules nested in it (QtQuick's folder holds every
// QtQuick.* module, each with its own qmldir), nor in the property sheets of
// Qt Design Studio ("designer"), which nothing loads at run time. A nested
// implementation module ("impl", "quickimpl") is its parent's own: the
// parent's plug-in loads it at run time without importing it (QtQuick.Dialogs
// loads QtQuick.Dialogs.quickimpl), so its files count as the parent's.
QStringList moduleFiles(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink()) {
            const bool nestedModule = QFileInfo::exists(entry.filePath() + QStringLiteral("/qmldir"));
            if (entry.fileName() != QLatin1String("designer") && (!nestedModule || entry.fileName().endsWith(QLatin1String("impl"))))
                files += moduleFiles(entry.filePath());
        } else if (entry.suffix() == QLatin1String("qml") || entry.suffix() == QLatin1String("js")
                   || entry.suffix() == QLatin1String("mjs")) {
            files << entry.filePath();
        }
    }
    return files;
}

// The modules `qmlimportscanner` finds in the application's QML below `root`
// (a folder), or in a module's own files (a module's folder); each with the
// modules their qmldir files import.
std::optional<QList<QmlModule>> scan(const QString &root, bool module, QString &error)
{
    const QString scanner = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/qmlimportscanner");
    QStringList arguments;
    if (module) {
        const QStringList files = moduleFiles(root);
        if (files.isEmpty())
            return QList<QmlModule>();
        arguments << QStringLiteral("-qmlFiles") << files;
    } else {
        arguments << QStringLiteral("-rootPath") << root;
    }
    arguments << QStringLiteral("-importPath") << QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    const Run r = run(scanner, arguments);
    if (r.exitCode != 0) {
        error = QStringLiteral("%1 failed: %2").arg(scanner, QString::fromUtf8(r.err));
        return std::nullopt;
    }
    QList<QmlModule> out;
    for (const QJsonValue &entry : QJsonDocument::fromJson(r.out).array()) {
        const QJsonObject o = entry.toObject();
        if (o.value(QStringLiteral("type")).toString() == QLatin1String("module"))
            out.append({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("path")).toString()});
    }
    return out;
}

// What the QML below `root` loads: every module it imports, and every module
// those import in turn (their own QML, which qmlimportscanner reads from the
// module's folder, and their qmldir's imports). Modules the qmldir files name
// as optional imports only, and that are not installed here, are other
// platforms' (the Windows and macOS control styles) and are left out.
struct Closure {
    QMap<QString, QString> modules; // name → folder (empty when not installed)
    QSet<QString> optionalOnly;
    QString error;
};

Closure closureOf(const QString &root)
{
    Closure c;
    QSet<QString> required;
    QStringList pending{root};
    QSet<QString> scanned;
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        if (scanned.contains(folder))
            continue;
        scanned.insert(folder);
        const auto modules = scan(folder, folder != root, c.error);
        if (!modules)
            return c;
        for (const QmlModule &m : *modules) {
            if (m.name.startsWith(QLatin1String("Quimo")))
                continue; // built into the program
            if (!c.modules.contains(m.name) || c.modules.value(m.name).isEmpty())
                c.modules.insert(m.name, m.path);
            if (!m.path.isEmpty())
                pending.append(m.path);
        }
    }
    // Which imports are optional: a module is required when some qmldir or
    // some QML imports it plainly.
    QSet<QString> optional;
    for (auto it = c.modules.cbegin(); it != c.modules.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        QFile qmldir(it.value() + QStringLiteral("/qmldir"));
        if (!qmldir.open(QIODevice::ReadOnly))
            continue;
        for (const QString &line : QString::fromUtf8(qmldir.readAll()).split(u'\n')) {
            const QStringList words = line.simplified().split(u' ');
            if (words.size() >= 3 && words.at(0) == QLatin1String("optional") && words.at(1) == QLatin1String("import"))
                optional.insert(words.at(2));
        }
    }
    for (auto it = c.modules.cbegin(); it != c.modules.cend(); ++it) {
        if (it.value().isEmpty() && optional.contains(it.key()))
            c.optionalOnly.insert(it.key());
    }
    return c;
}

// The package each module of the closure needs: the one shipping its qmldir
// here, else Debian's conventional name.
QMap<QString, QString> packagesOf(const Closure &closure)
{
    QStringList qmldirs;
    for (auto it = closure.modules.cbegin(); it != closure.modules.cend(); ++it) {
        if (!it.value().isEmpty())
            qmldirs.append(it.value() + QStringLiteral("/qmldir"));
    }
    const QHash<QString, QString> owner = owners(qmldirs);
    QMap<QString, QString> out;
    for (auto it = closure.modules.cbegin(); it != closure.modules.cend(); ++it) {
        if (closure.optionalOnly.contains(it.key()))
            continue;
        const QString shipped = it.value().isEmpty() ? QString() : owner.value(it.value() + QStringLiteral("/qmldir"));
        out.insert(it.key(), shipped.isEmpty() ? conventionalPackage(it.key()) : shipped);
    }
    return out;
}

// A Qt plug-in Quimo asks for by name, and whether it works without it.
struct Plugin {
    const char *file; // below Qt's plug-in folder
    bool optional;
    const char *why;
};

// No SQL driver is here: the store talks to SQLite through its own library,
// never through Qt SQL.
const Plugin kPlugins[] = {
    {"platforms/libqxcb.so", false, "the window system on X11, and on Wayland through XWayland (SessionDisplay)"},
    {"platforms/libqwayland-generic.so", true, "Wayland itself, when QT_QPA_PLATFORM=wayland is chosen"},
    {"platformthemes/libqxdgdesktopportal.so", true, "file choosers through the desktop portal"},
    {"platformthemes/libqgtk3.so", true, "the GTK desktops' own file chooser"},
    {"imageformats/libqsvg.so", false, "the interface's symbols and the window icon (SVG)"},
    {"iconengines/libqsvgicon.so", false, "SVG icons from the icon theme"},
    {"imageformats/libqjpeg.so", false, "JPEG pictures: previews, text recognition, bug-report screenshots"},
    {"imageformats/libqgif.so", false, "GIF pictures"},
    {"imageformats/libqtiff.so", true, "TIFF pictures (ContentFormats)"},
    {"imageformats/libqwebp.so", true, "WebP pictures (ContentFormats)"},
    {"tls/libqopensslbackend.so", false, "HTTPS to the hosted service"},
};

// What the programs need besides Qt's modules and plug-ins: the package (or
// its alternatives, "a | b"), whether Quimo works without it, whether
// scripts/bootstrap run installs it (a source build needs it as the package
// does), and why.
struct OtherNeed {
    const char *packages;
    bool optional;
    bool bootstrapped;
    const char *why;
};
const OtherNeed kOtherNeeds[] = {
    {"tesseract-ocr-eng", false, true, "the English data text recognition reads"},
    {"dbus-user-session | dbus-x11", false, false, "the session bus: one instance, doors, doorbell"},
    {"fonts-inter", false, true, "the interface's typeface: the screens are laid out for its widths"},
    {"xdg-utils", false, true, "xdg-open, through which the help, folders and web pages open"},
    {"gnome-keyring | kwalletmanager", true, false, "a Secret Service for the keychain"},
};

} // namespace

class TestRuntimeDeps : public QObject
{
    Q_OBJECT

    QString m_source;
    QString m_build;
    QSet<QString> m_depends;
    QSet<QString> m_recommends;
    QSet<QString> m_linked;
    QSet<QString> m_bootstrap;
    Closure m_closure; // of the application's QML

    // Why `package` fails for `what`, or nothing.
    QString shortfall(const QString &what, const QString &package, bool optional) const
    {
        QStringList wrong;
        const bool linked = m_linked.contains(package);
        if (!linked && !m_depends.contains(package) && !(optional && m_recommends.contains(package)))
            wrong << (optional ? QStringLiteral("neither in Depends nor in Recommends") : QStringLiteral("not in Depends"));
        if (!linked && !m_bootstrap.contains(package))
            wrong << QStringLiteral("not installed by scripts/bootstrap run");
        if (wrong.isEmpty())
            return {};
        return QStringLiteral("%1 needs %2: %3").arg(what, package, wrong.join(QStringLiteral(", ")));
    }

private slots:
    void initTestCase()
    {
        m_source = qEnvironmentVariable("QUIMO_SOURCE_DIR");
        m_build = qEnvironmentVariable("QUIMO_BUILD_DIR");
        if (m_source.isEmpty() || m_build.isEmpty())
            QSKIP("QUIMO_SOURCE_DIR and QUIMO_BUILD_DIR are not set");
        if (run(QStringLiteral("dpkg"), {QStringLiteral("--version")}).exitCode != 0)
            QSKIP("not a Debian system: no dpkg");

        m_depends = namesIn(cpackValue(m_build, QStringLiteral("CPACK_DEBIAN_PACKAGE_DEPENDS")));
        m_recommends = namesIn(cpackValue(m_build, QStringLiteral("CPACK_DEBIAN_PACKAGE_RECOMMENDS")));
        QVERIFY2(!m_depends.isEmpty(), "no Depends in the build's CPackConfig.cmake");

        const Run listed = run(QStringLiteral("bash"), {m_source + QStringLiteral("/scripts/bootstrap"), QStringLiteral("--list"),
                                                        QStringLiteral("run")});
        QCOMPARE(listed.exitCode, 0);
        for (const QString &p : QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts))
            m_bootstrap.insert(p.trimmed());

        // The packages of the libraries the programs link: the package's
        // Depends gets them from dpkg-shlibdeps, and the build itself needs them.
        QStringList libraries;
        for (const QString &program : {QStringLiteral("/src/app/quimo"), QStringLiteral("/src/content/quimo-extract"),
                                       QStringLiteral("/file-manager/quimo-send-to")}) {
            const Run ldd = run(QStringLiteral("ldd"), {m_build + program});
            QVERIFY2(ldd.exitCode == 0, qPrintable(m_build + program + QStringLiteral(" is not built")));
            static const QRegularExpression arrow(QStringLiteral("=> (/\\S+)"));
            for (auto it = arrow.globalMatch(QString::fromUtf8(ldd.out)); it.hasNext();)
                libraries.append(QFileInfo(it.next().captured(1)).canonicalFilePath());
        }
        libraries.removeDuplicates();
        libraries.removeAll(QString());
        for (const QString &package : owners(libraries))
            m_linked.insert(package);
        QVERIFY(m_linked.contains(QStringLiteral("libqt6core6")));

        m_closure = closureOf(m_source + QStringLiteral("/src"));
        QVERIFY2(m_closure.error.isEmpty(), qPrintable(m_closure.error));
        QVERIFY(m_closure.modules.contains(QStringLiteral("QtQuick.Controls")));
    }

    // A QML fixture importing QtQuick.Dialogs brings in what Qt's own
    // non-native dialogs import (the folder list model): what the screens
    // loaded before they used the desktop's choosers, and what the package
    // did not carry.
    void closureFollowsTheModulesOwnImports()
    {
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/QtQuick/Dialogs/qmldir")))
            QSKIP("QtQuick.Dialogs is not installed here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile qml(dir.filePath(QStringLiteral("Picker.qml")));
        QVERIFY(qml.open(QIODevice::WriteOnly));
        qml.write("import QtQuick\nimport QtQuick.Dialogs\nFolderDialog {}\n");
        qml.close();
        const Closure closure = closureOf(dir.path());
        QVERIFY2(closure.error.isEmpty(), qPrintable(closure.error));
        const QMap<QString, QString> packages = packagesOf(closure);
        QCOMPARE(packages.value(QStringLiteral("Qt.labs.folderlistmodel")), QStringLiteral("qml6-module-qt-labs-folderlistmodel"));
        QCOMPARE(packages.value(QStringLiteral("QtQuick.Dialogs")), QStringLiteral("qml6-module-qtquick-dialogs"));
        QVERIFY(!packages.contains(QStringLiteral("QtQuick.Controls.Windows"))); // another platform's style
    }

    void conventionalNames_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("package");
        QTest::newRow("labs") << "Qt.labs.folderlistmodel" << "qml6-module-qt-labs-folderlistmodel";
        QTest::newRow("nested") << "QtQuick.Controls" << "qml6-module-qtquick-controls";
        QTest::newRow("models") << "QtQml.Models" << "qml6-module-qtqml-models";
    }
    void conventionalNames()
    {
        QFETCH(QString, module);
        QFETCH(QString, package);
        QCOMPARE(conventionalPackage(module), package);
    }

    void everyQmlModuleIsDeclaredAndInstalled()
    {
        QStringList failures;
        const QMap<QString, QString> packages = packagesOf(m_closure);
        for (auto it = packages.cbegin(); it != packages.cend(); ++it) {
            const QString wrong = shortfall(QStringLiteral("the QML module ") + it.key(), it.value(), false);
            if (!wrong.isEmpty())
                failures << wrong;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    void everyPluginAskedForIsDeclaredAndInstalled_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("optional");
        for (const Plugin &p : kPlugins)
            QTest::newRow(p.file) << QString::fromLatin1(p.file) << p.optional;
    }
    void everyPluginAskedForIsDeclaredAndInstalled()
    {
        QFETCH(QString, file);
        QFETCH(bool, optional);
        const QString path = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/' + file;
        QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is not installed (scripts/bootstrap)")));
        const QString package = owners({path}).value(path);
        QVERIFY2(!package.isEmpty(), qPrintable(QStringLiteral("no package ships ") + path));
        const QString wrong = shortfall(QStringLiteral("the plug-in ") + file, package, optional);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // A hand-written Depends entry that no module, plug-in or other need
    // names is a package installed for nothing.
    void everyOtherNeedIsDeclared_data()
    {
        QTest::addColumn<QString>("packages");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<bool>("bootstrapped");
        for (const OtherNeed &n : kOtherNeeds)
            QTest::newRow(n.why) << QString::fromLatin1(n.packages) << n.optional << n.bootstrapped;
    }
    void everyOtherNeedIsDeclared()
    {
        QFETCH(QString, packages);
        QFETCH(bool, optional);
        QFETCH(bool, bootstrapped);
        const QSet<QString> alternatives = namesIn(packages);
        const QSet<QString> declaredIn = optional ? m_depends | m_recommends : m_depends;
        QVERIFY2(alternatives.intersects(declaredIn),
                 qPrintable(packages + (optional ? QStringLiteral(" is neither in Depends nor in Recommends") : QStringLiteral(" is not in Depends"))));
        if (bootstrapped)
            QVERIFY2(alternatives.intersects(m_bootstrap), qPrintable(packages + QStringLiteral(" is not installed by scripts/bootstrap run")));
    }

    void dependsHoldsNothingUnneeded()
    {
        QSet<QString> needed;
        for (const OtherNeed &n : kOtherNeeds)
            needed |= namesIn(QString::fromLatin1(n.packages));
        for (const QString &package : packagesOf(m_closure))
            needed.insert(package);
        QStringList plugins;
        for (const Plugin &p : kPlugins)
            plugins << QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/' + QString::fromLatin1(p.file);
        for (const QString &package : owners(plugins))
            needed.insert(package);
        QStringList unneeded;
        for (const QString &package : m_depends | m_recommends) {
            if (!needed.contains(package) && !m_linked.contains(package))
                unneeded << package;
        }
        unneeded.sort();
        QVERIFY2(unneeded.isEmpty(), qPrintable(QStringLiteral("declared but needed by nothing: ") + unneeded.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestRuntimeDeps)
#include "tst_runtimedeps.moc"
