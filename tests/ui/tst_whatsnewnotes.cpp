/*
 * Runs small samples of release notes through parseReleaseNotes, inlineMarkdown and
 * WhatsNewNotes::blocks and compares the results with fixed expectations. Each slot ending in
 * _data fills a table, and Qt Test runs the slot of the same name once per row. Parsed blocks are
 * flattened to prefixed strings by written(), so a row checks kind, text, order and number of
 * blocks in one comparison. Inline text goes through a QTextDocument instead, because what matters
 * there is what the reader finally sees.
 */
#include "ui/main/WhatsNewNotes.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace quimo::mainui;

namespace {

// Blocks written compactly: "h:" heading, "b:" bullet, "p:" paragraph.
QStringList written(const QList<NotesBlock> &blocks)
{
    QStringList out;
    for (const NotesBlock &block : blocks) {
        // Whatever is neither heading nor bullet is written as "p:", so a further kind added to
        // NotesBlock would pass for a paragraph here until it gets its own prefix.
        const char *kind = block.kind == NotesBlock::Kind::heading ? "h:"
            : block.kind == NotesBlock::Kind::bullet              ? "b:"
                                                                  : "p:";
        out << QString::fromLatin1(kind) + block.text;
    }
    return out;
}

} // namespace

class TestWhatsNewNotes : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blank lines") << "\n \n\t\n" << QStringList{};
        QTest::newRow("two plain lines join") << "one\ntwo" << QStringList{"p:one two"};
        QTest::newRow("blank line splits") << "one\n\ntwo" << QStringList{"p:one", "p:two"};
        QTest::newRow("spaces-and-tabs line splits") << "one\n \t \ntwo" << QStringList{"p:one", "p:two"};
        // The bullet closes the open paragraph "before", and the plain line after it opens a new
        // paragraph instead of extending the item.
        QTest::newRow("bullet ends a paragraph and never continues")
            << "before\n- item\nafter" << QStringList{"p:before", "b:item", "p:after"};
        QTest::newRow("both heading markers alike") << "## Fixes\n# Fixes" << QStringList{"h:Fixes", "h:Fixes"};
        QTest::newRow("three number signs stay text") << "### Deep" << QStringList{"p:### Deep"};
        QTest::newRow("indented bullet comes out flat") << "  - nested\n\t* also" << QStringList{"b:nested", "b:also"};
        // The marker takes the dash and one space only. The second space belongs to the text,
        // which gives "b: two spaces".
        QTest::newRow("text after a marker is not trimmed again") << "-  two spaces" << QStringList{"b: two spaces"};
        QTest::newRow("glued marker is text") << "*emphasis* here\n-dash" << QStringList{"p:*emphasis* here -dash"};
        // Neither marker has text behind it, so both lines count as plain text. They lose their
        // trailing spaces and join to "## -".
        QTest::newRow("bare marker is text") << "## \n- " << QStringList{"p:## -"};
        QTest::newRow("heading keeps emphasis markup") << "# The **big** one" << QStringList{"h:The **big** one"};
        // Only the line feed splits lines. The middle line is a lone carriage return, which does
        // not count as blank, so all three lines join with spaces into one paragraph.
        QTest::newRow("carriage return stays on its line")
            << "one\r\n\r\ntwo\r" << QStringList{"p:one\r \r two\r"};
        QTest::newRow("duplicates both kept") << "- same\n- same" << QStringList{"b:same", "b:same"};
        QTest::newRow("paragraph lines trimmed") << "  lead  \n\ttail\t" << QStringList{"p:lead tail"};
        QTest::newRow("no-break space trims like a space") << "\u00a0- item" << QStringList{"b:item"};
    }
    void parse()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, blocks);
        QCOMPARE(written(parseReleaseNotes(notes)), blocks);
    }

    // What bullets and paragraphs render: emphasis and links stay markup;
    // HTML and images from the notes are shown as written, never loaded.
    void renderedInline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hasImage");
        QTest::newRow("emphasis") << "one *two*" << "one two" << false;
        QTest::newRow("html tag") << "a <b>bold</b> <img src=\"http://e.test/x.png\">"
                                  << "a <b>bold</b> <img src=\"http://e.test/x.png\">" << false;
        QTest::newRow("image") << "see ![pic](http://e.test/x.png)" << "see ![pic](http://e.test/x.png)" << false;
        // The entity must come out as the four characters written, not decoded to "<".
        QTest::newRow("ampersand and entity") << "R&D &lt;" << "R&D &lt;" << false;
        QTest::newRow("link keeps its text") << "[notes](https://e.test/n)" << "notes" << false;
    }
    void renderedInline()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasImage);
        QTextDocument document;
        document.setMarkdown(inlineMarkdown(text));
        // QTEST fetches the "shown" column of the current row itself, so that column needs no
        // QFETCH.
        QTEST(document.toPlainText(), "shown");
        bool image = false;
        // An image sits in the document as a fragment with an image format, so each fragment of
        // each block is looked at.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                image = image || it.fragment().charFormat().isImageFormat();
        QCOMPARE(image, hasImage);
    }

    // The sheet trims the whole text before parsing, so surrounding blank
    // lines never make the fallback disappear or add empty blocks.
    void sheetTrimsTheWholeText()
    {
        WhatsNewNotes notes;
        QVERIFY(notes.blocks(QStringLiteral(" \n\n \t")).isEmpty());
        const QVariantList blocks = notes.blocks(QStringLiteral("\n\n## Hi\n\n"));
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("heading"));
    }
};

QTEST_GUILESS_MAIN(TestWhatsNewNotes)
#include "tst_whatsnewnotes.moc"
