// Every text a person reads names what a Linux user knows: no string in src/
// names the other platform's programs, places or keys. The texts that go to
// the hosted service as part of its contract are kept as they are, and are
// excepted here by name.

#include "support/BuildTree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// The words, each with what a Linux user is told instead.
const QRegularExpression &otherPlatformWords()
{
    static const QRegularExpression words(QStringLiteral(
        "\\b(Finder|Spotlight|Mac|macOS|Mac OS|System Settings|System Preferences|Full Disk Access|"
        "Command|Cmd|Dock|menu bar|Menu Bar|Quick Look|Control-click|Option key|iCloud|AirDrop|Keychain Access)\\b|⌘|⌥"));
    return words;
}

bool namesOtherPlatform(const QString &text) { return otherPlatformWords().match(text).hasMatch(); }

// Texts sent to the hosted service as part of its wire contract: the file
// they are in, and a piece of the text.
struct WireText {
    const char *file;
    const char *piece;
};
constexpr WireText kWireTexts[] = {
    // The command tool's answer to the model about the metadata command it
    // asked for, in that command's own terms.
    {"tools/CommandTool.cpp", "mdls cannot return Spotlight content-preview attributes"},
};

bool isWireText(const QString &file, const QString &text)
{
    for (const WireText &wire : kWireTexts)
        if (file.endsWith(QLatin1String(wire.file)) && text.contains(QLatin1String(wire.piece)))
            return true;
    return false;
}

// The double-quoted texts of one line of C++ or QML (none on a comment line
// or an include).
QStringList quotedTexts(const QString &line)
{
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1String("//")) || trimmed.startsWith(QLatin1String("*"))
        || trimmed.startsWith(QLatin1String("#include")))
        return {};
    QStringList texts;
    for (auto it = quoted.globalMatch(line); it.hasNext();)
        texts << it.next().captured(1);
    return texts;
}

} // namespace

class TestLinuxWords : public QObject
{
    Q_OBJECT

private slots:
    // What the scan counts as naming the other platform, and what not:
    // identifiers, file names and lower-case keys are no text a person reads.
    void detection_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("reveal label") << "label: \"Show in Finder\"" << true;
        QTest::newRow("this Mac") << "QStringLiteral(\"never left this Mac.\")" << true;
        QTest::newRow("settings pane") << "text: \"Open System Settings\"" << true;
        QTest::newRow("key symbol") << "text: \"Press ⌘K\"" << true;
        QTest::newRow("second text on a line") << "f(\"ok\", \"Spotlight index\")" << true;
        QTest::newRow("identifier") << "QStringLiteral(\"revealInFinder\")" << false;
        QTest::newRow("key") << "name: \"finder\"" << false;
        QTest::newRow("file name") << "#include \"files/FinderSortRequest.h\"" << false;
        QTest::newRow("comment") << "// the \"Finder\" of another platform" << false;
        QTest::newRow("linux words") << "label: \"Show in Files\"" << false;
        QTest::newRow("machine") << "text: \"Machine learning\"" << false;
    }
    void detection()
    {
        QFETCH(QString, line);
        const QStringList texts = quotedTexts(line);
        QTEST(std::any_of(texts.cbegin(), texts.cend(), namesOtherPlatform), "flagged");
    }

    // The whole source tree: every quoted text of the code and the views,
    // and the help book's pages.
    void sourcesSpeakLinux()
    {
        const QString root = quimo::test::sourceFile("src");
        QVERIFY(QFile::exists(root + QStringLiteral("/app/qml/Main.qml")));
        QStringList found;
        int files = 0;
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml"),
                               QStringLiteral("*.html")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            const QString relative = path.mid(root.size() + 1);
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (int i = 0; i < lines.size(); ++i) {
                // A page of the help book is read whole, not only its quotes.
                const QStringList texts =
                    path.endsWith(QLatin1String(".html")) ? QStringList{lines[i]} : quotedTexts(lines[i]);
                for (const QString &text : texts)
                    if (namesOtherPlatform(text) && !isWireText(relative, text))
                        found << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(text);
            }
        }
        QVERIFY(files > 100);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestLinuxWords)
#include "tst_linuxwords.moc"
