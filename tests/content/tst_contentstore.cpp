/*
 * Runs ContentIndexStore against a real SQLite file at a path made afresh for every test. Most
 * tests write documents through a store from openStore() and then query by the static read-only
 * calls, which take the file's path and need no store. Where a test wraps its writes in a block,
 * the store is destroyed before the reading starts; the others read while it is still open. Some
 * go below the interface: they search the raw bytes of the index, or use sqlite3 directly to
 * prepare a file as an older index would have left it.
 */
#include "ContentFixture.h"

#include "support/TempHome.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace quimo;
using namespace quimo::test;

// Qt Test calls each private slot as a test. A slot ending in _data fills the table for the slot
// of the same name, which then runs once per row and takes its values by QFETCH, so column names
// and types must agree between the two.
class TestContentStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    // Only a path: init() sets it but creates no file, so the index exists only once a test opens
    // it.
    QString db;

    // Hands the caller sole ownership, so the store lives as long as the variable that holds it.
    // QVERIFY returns from the function without a value and cannot be used here, hence qFatal,
    // which ends the whole run when the index cannot be opened.
    std::unique_ptr<ContentIndexStore> openStore()
    {
        auto store = ContentIndexStore::open(db);
        if (!store)
            qFatal("open failed: %s", qPrintable(store.error().message));
        return std::move(*store);
    }

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // sees documents written by another.
    void init()
    {
        home = std::make_unique<TempHome>();
        db = home->path() + QStringLiteral("/content-index.db");
    }
    // Called after each test or row, failed ones too. The stores are locals of the tests, so they
    // are gone before the home is.
    void cleanup() { home.reset(); }

    void defaultFileLivesInTheDataFolder()
    {
        // Compares paths only; nothing is opened or created at the default place.
        QCOMPARE(ContentIndexStore::defaultPath(), home->home() + QStringLiteral("/.local/share/Quimo/content-index.db"));
    }

    // The expected strings are FTS5 query syntax. Each keyword becomes a quoted phrase, so its
    // characters cannot act as operators, and the keywords are joined with AND. An empty
    // expression means nothing is left to search for.
    void matchExpressions_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("expression");
        QTest::newRow("letters only") << QStringList{"invoice"} << "\"invoice\"";
        // A keyword with punctuation gets two forms: the phrase, which the tokenizer splits into
        // wi followed by fi, and the compact word with the punctuation taken out, so that WiFi is
        // found as well.
        QTest::newRow("hyphenated") << QStringList{"Wi-Fi"} << "(\"Wi-Fi\" OR \"WiFi\")";
        // Inside an FTS5 string a quote is written twice. The compact form leaves it out
        // altogether.
        QTest::newRow("quote doubled") << QStringList{"say\"hi"} << "(\"say\"\"hi\" OR \"sayhi\")";
        QTest::newRow("blank dropped") << QStringList{"  ", "tax"} << "\"tax\"";
        QTest::newRow("punctuation dropped") << QStringList{"---", "tax", "?!"} << "\"tax\"";
        QTest::newRow("only punctuation") << QStringList{"--", "..."} << "";
        QTest::newRow("two keywords") << QStringList{" alpha ", "beta"} << "\"alpha\" AND \"beta\"";
        // The query is folded just as the indexed text is; folding only one side would make the
        // two spellings miss each other.
        QTest::newRow("sharp s folded") << QStringList{"Weißgerber"} << "\"Weissgerber\"";
        // Three characters give two overlapping pairs. The index also holds the last character of
        // a run by itself, but the query leaves it out: in a longer run such as 東京都の the token
        // after 京都 is 都の, and a phrase ending in 都 would miss it.
        QTest::newRow("kanji run as pairs") << QStringList{"東京都"} << "(\"東京 京都\")";
        // One character makes no pair, so it is searched as a prefix. That meets it both as the
        // first half of a pair and alone at the end of a run.
        QTest::newRow("one kanji") << QStringList{"駅"} << "(\"駅\"*)";
        QTest::newRow("latin and kanji in one phrase") << QStringList{"ABC株式会社"} << "(\"ABC 株式 式会 会社\")";
        // Here the run ends before the keyword does, so the lone 社 is included: the index has it
        // between 会社 and ABC, and a phrase must name every token in sequence.
        QTest::newRow("a run closed inside the keyword") << QStringList{"株式会社ABC"} << "(\"株式 式会 会社 社 ABC\")";
    }
    void matchExpressions()
    {
        QFETCH(QStringList, keywords);
        QFETCH(QString, expression);
        QCOMPARE(ContentIndexStore::matchExpression(keywords), expression);
    }

    void searchFindsAndRanks_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("expected");
        // Both texts have five words; b.txt has the keyword four times and a.txt once, so b.txt
        // comes first.
        QTest::newRow("ranked by bm25") << QStringList{"budget"} << QStringList{"/r/b.txt", "/r/a.txt"};
        QTest::newRow("case folded") << QStringList{"BUDGET"} << QStringList{"/r/b.txt", "/r/a.txt"};
        QTest::newRow("diacritics folded") << QStringList{"cafe"} << QStringList{"/r/c.txt"};
        // d.txt is found through the compact form and c.txt through the phrase, which shows that
        // both halves of the OR are needed.
        QTest::newRow("phrase or compact form") << QStringList{"Wi-Fi"} << QStringList{"/r/d.txt", "/r/c.txt"};
        QTest::newRow("every keyword must match") << QStringList{"budget", "router"} << QStringList{"/r/a.txt"};
        // The lone hyphen is dropped rather than joined with AND, where it could spoil the hit on
        // router.
        QTest::newRow("punctuation keyword ignored") << QStringList{"router", "-"} << QStringList{"/r/a.txt"};
        QTest::newRow("quote is literal") << QStringList{"\"unbalanced"} << QStringList{};
        // Only a single Chinese or Japanese character is searched as a prefix; a Latin word has to
        // match a whole token.
        QTest::newRow("no prefix matching") << QStringList{"budg"} << QStringList{};
        QTest::newRow("blank only") << QStringList{" "} << QStringList{};
    }
    void searchFindsAndRanks()
    {
        QFETCH(QStringList, keywords);
        QFETCH(QStringList, expected);
        {
            // The block destroys the store before the search, so the read-only call works from
            // what is in the file and not from an open writer.
            auto store = openStore();
            QVERIFY(store->upsert(document("/r/a.txt", "The budget for the router.")));
            QVERIFY(store->upsert(document("/r/b.txt", "budget budget budget, all budget")));
            QVERIFY(store->upsert(document("/r/c.txt", "Café with Wi-Fi")));
            QVERIFY(store->upsert(document("/r/d.txt", "Fast WiFi here")));
        }
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly(keywords, 10, db)), expected);
    }

    // ß is found as ss and the other way round; a Chinese or Japanese word
    // is found inside the run of characters it stands in, and Latin words
    // keep their ranking beside such text.
    void foldedAndCjkWordsAreFound_data()
    {
        // All rows search the same five texts, so an expected list also states which texts must
        // not be found.
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("ss finds sharp s") << QStringList{"Weissgerber"} << QStringList{"/r/e.txt"};
        QTest::newRow("sharp s finds ss") << QStringList{"Weißgerber"} << QStringList{"/r/e.txt"};
        // The text of e.txt spells this word Strasse, so the hit depends on the keyword being
        // folded to ss.
        QTest::newRow("sharp s finds itself") << QStringList{"straße"} << QStringList{"/r/e.txt"};
        QTest::newRow("japanese word inside a run") << QStringList{"会議"} << QStringList{"/r/j.txt"};
        QTest::newRow("chinese word inside a run") << QStringList{"人民"} << QStringList{"/r/z.txt"};
        QTest::newRow("whole run") << QStringList{"北京市人民政府"} << QStringList{"/r/z.txt"};
        // In the text 市 is followed by 人, so no token consists of it alone; the prefix search
        // finds it through the pair 市人.
        QTest::newRow("one character") << QStringList{"市"} << QStringList{"/r/z.txt"};
        // Both characters occur in j.txt, but never side by side, so no such pair was indexed.
        QTest::newRow("pair not in the text") << QStringList{"京会"} << QStringList{};
        // j.txt has the word once, as a.txt does, but is the longer text, so it comes last. The
        // pairs added for its Japanese part must not lift it above the others.
        QTest::newRow("latin ranking kept") << QStringList{"budget"} << QStringList{"/r/b.txt", "/r/a.txt", "/r/j.txt"};
    }
    void foldedAndCjkWordsAreFound()
    {
        QFETCH(QStringList, keywords);
        QFETCH(QStringList, expected);
        {
            auto store = openStore();
            QVERIFY(store->upsert(document("/r/a.txt", "The budget for the router.")));
            QVERIFY(store->upsert(document("/r/b.txt", "budget budget budget, all budget")));
            QVERIFY(store->upsert(document("/r/e.txt", "Familie Weißgerber, Strasse 4")));
            QVERIFY(store->upsert(document("/r/j.txt", "東京都の会議は来週です。budget")));
            QVERIFY(store->upsert(document("/r/z.txt", "北京市人民政府")));
        }
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly(keywords, 10, db)), expected);
    }

    // Japanese words as a person types them, through the store's own query
    // form: a word at the end of a run, a word with the kana length mark, and
    // a word written half in Latin letters, which must match whole.
    void japaneseWordsAreFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("found");
        // The full stop ends the run, so 駅 is indexed alone after the pair 阪駅, and the prefix
        // search finds it there.
        QTest::newRow("the last character of a run") << "集合場所は大阪駅。" << "駅" << true;
        QTest::newRow("a word ending a run") << "集合場所は大阪駅。" << "大阪駅" << true;
        QTest::newRow("a word inside a run") << "集合場所は大阪駅。" << "場所" << true;
        // The length mark counts as a character of the run. The keyword becomes コー ーヒ ヒー, and
        // these pairs stand in the same order in the text.
        QTest::newRow("the length mark inside a word") << "朝はコーヒーを飲みます。" << "コーヒー" << true;
        QTest::newRow("a word of kana and a length mark, whole") << "朝はコーヒーを飲みます。" << "コーヒーを" << true;
        QTest::newRow("latin and kanji, the same") << "ABC株式会社の請求書" << "ABC株式会社" << true;
        // All the pairs of 株式会社 are in this text. Only the phrase, which must begin with ABC,
        // keeps it from matching.
        QTest::newRow("latin and kanji, another company") << "XYZ株式会社の請求書" << "ABC株式会社" << false;
        // The index form sets a run apart from Latin letters with spaces anyway, so a space typed
        // in the text makes no difference to the order of tokens.
        QTest::newRow("latin and kanji, a space between") << "ABC 株式会社" << "ABC株式会社" << true;
        // The text is indexed as 株式 式会 会社 社 ABC and onward, which the keyword matches only because
        // its own run is closed with 社 before ABC.
        QTest::newRow("kanji then latin") << "株式会社ABCの件" << "株式会社ABC" << true;
        QTest::newRow("kanji then other latin") << "株式会社XYZの件" << "株式会社ABC" << false;
        // Both characters are in the text, in 大阪駅 and in 場所, but not next to each other in this
        // order.
        QTest::newRow("a pair not in the text") << "集合場所は大阪駅。" << "阪場" << false;
    }
    void japaneseWordsAreFound()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(bool, found);
        {
            auto store = openStore();
            QVERIFY(store->upsert(document("/r/j.txt", text)));
        }
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({keyword}, 10, db)), found ? QStringList{"/r/j.txt"} : QStringList{});
    }

    // The form the full-text index is given, at the edges of what it changes:
    // a text without Chinese or Japanese characters stays as it is (ß
    // folded), and one with them gains its runs' pairs, wherever the run lies.
    void indexFormOfTexts_data()
    {
        // A text with a run of such characters becomes the folded text, a line break, and a second
        // copy in which every run is split. In that copy each character of a run begins one token:
        // itself with its successor, or itself alone at the end.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("form");
        QTest::newRow("ascii") << "budget 2024, all in" << "budget 2024, all in";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("latin letters and sharp s") << "Große Straße, naïve café" << "Grosse Strasse, naïve café";
        // The capital letter becomes SS and not ss, so the upper case of the word is kept.
        QTest::newRow("capital sharp s") << QString::fromUtf8("GROẞ") << "GROSS";
        // The last of these signs is U+2E7F, directly below U+2E80, where the range of run
        // characters begins. None of them may start a run.
        QTest::newRow("signs just below the radicals") << QString::fromUtf8("Ⅻ ⸀ ⹿") << QString::fromUtf8("Ⅻ ⸀ ⹿");
        // The emoji takes two UTF-16 units, which must be read together as one code point and then
        // found to lie outside the ranges.
        QTest::newRow("an emoji, a pair of other script")
            << QString::fromUtf8("tea 😀 time") << QString::fromUtf8("tea 😀 time");
        // Half a surrogate pair with an ordinary letter after it: the x must not be taken for the
        // missing half, and both pass through unchanged.
        QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + "x" << QString(QChar(0xD800)) + "x";
        // A run of one character has no pair, so the second copy holds just the character between
        // its spaces.
        QTest::newRow("the first radical") << QString::fromUtf8("⺀") << QString::fromUtf8("⺀\n ⺀ ");
        // 東 gives 東京, 京 gives 京都, and 都, having no successor, stands alone.
        QTest::newRow("a run alone") << "東京都" << "東京都\n 東京 京都 都 ";
        // ß is folded in both copies. The double spaces come from the space already in the text
        // next to the one that is put around each run.
        QTest::newRow("latin around runs")
            << "Straße ABC株式会社 und 東京" << "Strasse ABC株式会社 und 東京\nStrasse ABC 株式 式会 会社 社  und  東京 京 ";
        // Each of these characters takes two UTF-16 units, so a pair is four units long. Pairing
        // by unit would cut the characters in half.
        QTest::newRow("kanji beyond the basic plane")
            << QString::fromUtf8("𠀋𠀋x") << QString::fromUtf8("𠀋𠀋x\n 𠀋𠀋 𠀋 x");
        QTest::newRow("length mark and repetition mark") << "コーヒー人々" << "コーヒー人々\n コー ーヒ ヒー ー人 人々 々 ";
    }
    void indexFormOfTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, form);
        QCOMPARE(ContentIndexStore::indexForm(text), form);
    }

    // The rows hold paths which a LIKE pattern would confuse: _ stands for any one character, %
    // for any number, and ASCII letter case is ignored by default.
    void searchWithinAFolderIsExact_data()
    {
        QTest::addColumn<QString>("within");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("folder") << "/r/my_dir" << QStringList{"/r/my_dir/a.txt"};
        // As a pattern this would also let in myXdir. The slash at the end must not change the
        // result from that of the row above.
        QTest::newRow("underscore is no wildcard") << "/r/my_dir/" << QStringList{"/r/my_dir/a.txt"};
        QTest::newRow("percent is no wildcard") << "/r/50%" << QStringList{"/r/50%/c.txt"};
        QTest::newRow("letter case counts") << "/r/Work" << QStringList{"/r/Work/e.txt"};
        QTest::newRow("other case") << "/r/work" << QStringList{"/r/work/f.txt"};
        QTest::newRow("file itself") << "/r/my_dir/a.txt" << QStringList{"/r/my_dir/a.txt"};
        // Listed in the order QStringList::sort() gives, by code unit: capitals come before small
        // letters, and X before the underscore.
        QTest::newRow("root") << "/" << QStringList{"/r/50%/c.txt", "/r/50x/d.txt", "/r/Work/e.txt", "/r/myXdir/b.txt", "/r/my_dir/a.txt", "/r/work/f.txt"};
    }
    void searchWithinAFolderIsExact()
    {
        QFETCH(QString, within);
        QFETCH(QStringList, expected);
        {
            auto store = openStore();
            for (const char *p : {"/r/my_dir/a.txt", "/r/myXdir/b.txt", "/r/50%/c.txt", "/r/50x/d.txt", "/r/Work/e.txt", "/r/work/f.txt"})
                QVERIFY(store->upsert(document(QString::fromUtf8(p), "shared word")));
        }
        // The batch call takes one keyword list per query and gives one list of hits for each, in
        // the same order.
        auto batch = ContentIndexStore::searchReadOnlyBatch({{"shared"}}, 40, within, db);
        QCOMPARE(batch.size(), size_t(1));
        QStringList paths = pathsOf(batch[0]);
        // All six texts are equal, so their rank says nothing about the order; sorting makes the
        // comparison independent of it.
        paths.sort();
        QCOMPARE(paths, expected);
    }

    void batchLimits()
    {
        {
            auto store = openStore();
            // Fifty files are more than the largest limit of 40, so the cap shows in the last
            // check.
            for (int i = 0; i < 50; ++i)
                QVERIFY(store->upsert(document(QStringLiteral("/r/%1.txt").arg(i), "common")));
        }
        QVERIFY(ContentIndexStore::searchReadOnlyBatch({}, 5, {}, db).empty());
        // A batch of five queries is answered with nothing at all, not with the first few, while
        // the two below are both answered.
        QVERIFY(ContentIndexStore::searchReadOnlyBatch({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}, 5, {}, db).empty());
        // A limit of 0 is raised to 1. The query without hits keeps its place as an empty list, so
        // results can be matched to queries by index.
        auto clampedLow = ContentIndexStore::searchReadOnlyBatch({{"common"}, {"missing"}}, 0, {}, db);
        QCOMPARE(clampedLow.size(), size_t(2));
        QCOMPARE(clampedLow[0].size(), size_t(1));
        QVERIFY(clampedLow[1].empty());
        // The limit of 99 is lowered to 40, although 50 files match.
        QCOMPARE(ContentIndexStore::searchReadOnlyBatch({{"common"}}, 99, {}, db)[0].size(), size_t(40));
    }

    void readersNeverCreateTheFile()
    {
        // No store was opened in this test, so the file does not exist yet. The readers must
        // answer with nothing instead of creating an empty database, as SQLite does by default
        // when it opens a missing path.
        QVERIFY(ContentIndexStore::searchReadOnly({"x"}, 5, db).empty());
        QVERIFY(ContentIndexStore::searchReadOnlyBatch({{"x"}}, 5, {}, db).empty());
        QVERIFY(!ContentIndexStore::documentTextReadOnly("/r/a.txt", db));
        QVERIFY(!QFile::exists(db));
    }

    void storedTextForTheReadTool()
    {
        {
            auto store = openStore();
            // The document text is empty here, so the text handed back has to come from imageText.
            IndexedDocument image = document("/r/pic.png", "");
            image.kind = IndexedDocument::Kind::image;
            image.imageText = QStringLiteral("STOP sign");
            image.extractor = QStringLiteral("vision-ocr+labels");
            QVERIFY(store->upsert(image));
            // Text of white space alone is stored without complaint, but the reader reports it as
            // no text.
            QVERIFY(store->upsert(document("/r/blank.txt", "  \n ", 7, 9.5)));
            QVERIFY(store->upsert(document("/r/text.txt", " body ", 7, 9.5)));
        }
        const auto image = ContentIndexStore::documentTextReadOnly("/r/pic.png", db);
        QVERIFY(image);
        QCOMPARE(image->text, QStringLiteral("STOP sign"));
        QVERIFY(!ContentIndexStore::documentTextReadOnly("/r/blank.txt", db));
        const auto text = ContentIndexStore::documentTextReadOnly("/r/text.txt", db);
        QVERIFY(text);
        // The blanks around the word are kept: text is tested for being blank, not trimmed.
        QCOMPARE(text->text, QStringLiteral(" body "));
        QCOMPARE(text->sizeBytes, 7);
        // The half second must survive, since the time of change is part of how a file is
        // recognised.
        QCOMPARE(text->mtime, 9.5);
        QCOMPARE(text->extractor, QStringLiteral("text"));
    }

    void rewritingAPathReplacesItsText()
    {
        auto store = openStore();
        QVERIFY(store->upsert(document("/r/a.txt", "oldword", 1, 1)));
        QVERIFY(store->upsert(document("/r/a.txt", "newword", 2, 2)));
        QCOMPARE(store->documentCount(), 1);
        // Size and time of the second write count; those of the first no longer do.
        QVERIFY(store->isUpToDate("/r/a.txt", 2, 2));
        QVERIFY(!store->isUpToDate("/r/a.txt", 1, 1));
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"newword"}, 5, db)), QStringList{"/r/a.txt"});
        // The old word has to leave the full-text index as well as the row, or a search would
        // still lead to this path.
        QVERIFY(ContentIndexStore::searchReadOnly({"oldword"}, 5, db).empty());
    }

    // A reading the application's end interrupted is tried once more; one
    // interrupted on that second try too is not tried again until the file
    // changes. A second try called off keeps its one try. What a reader
    // that could not start left behind (older versions) is forgotten.
    void anInterruptedReadingIsTriedOnceMore()
    {
        auto store = openStore();
        // The mark is left standing, as it would be if the application ended while reading.
        // settleInterrupted() takes any mark it finds for such a case.
        QVERIFY(store->markInProgress("/r/a.txt", 5, 5));
        QVERIFY(store->markUnreadable("/r/old.txt", 1, 1, ContentIndexStore::kReasonReaderNotStarted));
        QVERIFY(store->settleInterrupted());
        QCOMPARE(store->unreadableReason("/r/a.txt"), std::optional(ContentIndexStore::kReasonToReadAgain));
        // The file is on the list with a reason, yet not reported as known unreadable, so a run
        // will read it again.
        QVERIFY(!store->isKnownUnreadable("/r/a.txt", 5, 5));
        QCOMPARE(store->unreadableReason("/r/old.txt"), std::nullopt);

        QVERIFY(store->markInProgress("/r/a.txt", 5, 5));
        // Calling off the try puts back the earlier reason. Without that, the mark below would
        // count as a first reading and the file would get another try.
        QVERIFY(store->clearInProgress("/r/a.txt"));
        QCOMPARE(store->unreadableReason("/r/a.txt"), std::optional(ContentIndexStore::kReasonToReadAgain));

        QVERIFY(store->markInProgress("/r/a.txt", 5, 5));
        QVERIFY(store->settleInterrupted());
        // The second interruption at the same size and time, 5 and 5, is final: from now on the
        // file is reported as known unreadable.
        QCOMPARE(store->unreadableReason("/r/a.txt"), std::optional(ContentIndexStore::kReasonInterrupted));
        QVERIFY(store->isKnownUnreadable("/r/a.txt", 5, 5));

        // Changed since, it is a new file: its first reading again.
        QVERIFY(store->markInProgress("/r/a.txt", 6, 6));
        QVERIFY(store->settleInterrupted());
        QCOMPARE(store->unreadableReason("/r/a.txt"), std::optional(ContentIndexStore::kReasonToReadAgain));
    }

    // A batch is written as one: a path given twice ends with its last
    // text, a path already indexed is replaced, every text is found, and
    // the files written leave the unreadable list; a second batch starts
    // from nothing of the first.
    void aBatchWritesEachTextOnce()
    {
        auto store = openStore();
        // Two states the batch has to deal with: a path that already has a row, and one that is on
        // the unreadable list.
        QVERIFY(store->upsert(document("/r/old.txt", "oldword", 1, 1)));
        QVERIFY(store->markInProgress("/r/b.txt", 1, 1));
        QVERIFY(store->upsertAll({document("/r/a.txt", "firstword", 1, 1), document("/r/b.txt", "beeword", 1, 1),
                                  document("/r/a.txt", "secondword", 2, 2), document("/r/old.txt", "newword", 2, 2)}));
        // Four documents were given, but two share a path and one replaces the row from before,
        // which leaves a.txt, b.txt and old.txt.
        QCOMPARE(store->documentCount(), 3);
        QVERIFY(store->isUpToDate("/r/a.txt", 2, 2));
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"secondword"}, 5, db)), QStringList{"/r/a.txt"});
        QVERIFY(ContentIndexStore::searchReadOnly({"firstword"}, 5, db).empty());
        QVERIFY(ContentIndexStore::searchReadOnly({"oldword"}, 5, db).empty());
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"newword"}, 5, db)), QStringList{"/r/old.txt"});
        QCOMPARE(store->unreadableReason("/r/b.txt"), std::nullopt);
        QVERIFY(store->upsertAll({document("/r/c.txt", "seaword", 1, 1)}));
        QCOMPARE(store->documentCount(), 4);
        // The second batch must neither remove nor index again what the first one wrote.
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"beeword"}, 5, db)), QStringList{"/r/b.txt"});
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"seaword"}, 5, db)), QStringList{"/r/c.txt"});
    }

    // Whatever removes a row also removes its words from the file: the
    // database, its log and its index segments are searched byte by byte.
    void removedContentLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("out of scope") << "notUnder";
        QTest::newRow("do-not-read folder") << "under";
        QTest::newRow("file gone") << "reconcile";
        QTest::newRow("file no longer readable") << "unreadable";
    }
    void removedContentLeavesNoTrace()
    {
        // The value picks the call that removes the row; all four must leave the same state
        // behind, which the checks at the end share.
        QFETCH(QString, how);
        const QString kept = home->path() + QStringLiteral("/Work/keep.txt");
        const QString gone = home->path() + QStringLiteral("/Secret/gone.txt");
        // The files on disk hold one letter each, so the secret word exists only in the index.
        writeBytes(kept, "k");
        writeBytes(gone, "g");
        const QByteArray secret = "quokkaxylophonesecret";
        // This store stays open to the end of the test, so the words must be gone once the
        // removing call returns, without waiting for the database to be closed.
        auto store = openStore();
        QVERIFY(store->upsert(document(kept, "ordinary words")));
        QVERIFY(store->upsert(document(gone, QString::fromLatin1(secret + " and more " + secret))));
        // Several writes so the full-text index holds more than one segment.
        for (int i = 0; i < 20; ++i)
            QVERIFY(store->upsert(document(kept, QStringLiteral("ordinary words %1").arg(i))));
        // Makes sure that the byte search can see the word at all; otherwise the last check would
        // pass even if nothing had been removed.
        QVERIFY(indexBytes(db).contains(secret));

        // purgeRows() is given the folders to keep, purgeRowsUnder() the folders to clear.
        // reconcile() gets an empty list of files seen, so everything under that folder counts as
        // gone.
        if (how == "notUnder")
            QVERIFY(store->purgeRows({home->path() + QStringLiteral("/Work")}));
        else if (how == "under")
            QVERIFY(store->purgeRowsUnder({home->path() + QStringLiteral("/Secret")}));
        else if (how == "reconcile")
            QVERIFY(store->reconcile(home->path() + QStringLiteral("/Secret"), {}));
        else
            QVERIFY(store->markUnreadable(gone, 2, 2));

        QCOMPARE(store->documentCount(), 1);
        QVERIFY(ContentIndexStore::searchReadOnly({QString::fromLatin1(secret)}, 5, db).empty());
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"ordinary"}, 5, db)), QStringList{kept});
        QVERIFY2(!indexBytes(db).contains(secret), "removed text is still in the index file");
    }

    // Pages freed by removals are given back: the file shrinks.
    void theFileShrinksAfterRemovals()
    {
        auto store = openStore();
        QString text;
        // The words all differ, so each text adds about 35,000 characters and an entry in the word
        // index for every word.
        for (int i = 0; i < 4000; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        for (int i = 0; i < 60; ++i)
            QVERIFY(store->upsert(document(QStringLiteral("/r/big/%1.txt").arg(i), text)));
        QVERIFY(store->upsert(document("/r/small.txt", "tiny")));
        QVERIFY(store->purgeRowsUnder({"/r/big"}));
        QCOMPARE(store->documentCount(), 1);
        // The 60 texts come to about 2.09 million characters, one byte each, so the file must end
        // below some 209,000 bytes. SQLite keeps freed pages in the file unless told to release
        // them, so deleting rows alone would not pass.
        const qint64 full = 60 * text.size();
        QVERIFY2(QFileInfo(db).size() < full / 10, qPrintable(QString::number(QFileInfo(db).size())));
    }

    void purgesKeepWhatIsInScope()
    {
        const QString root = home->path() + QStringLiteral("/Work");
        const QString inside = writeBytes(root + QStringLiteral("/a.txt"), "a");
        // Workshop begins with the same letters as Work. Comparing path prefixes without the
        // separator would keep it.
        const QString sibling = writeBytes(home->path() + QStringLiteral("/Workshop/b.txt"), "b");
        auto store = openStore();
        QVERIFY(store->upsert(document(inside, "one")));
        QVERIFY(store->upsert(document(sibling, "two")));
        QVERIFY(store->purgeRows({root}));
        QCOMPARE(store->documentCount(), 1);
        QVERIFY(store->isUpToDate(inside, 1, 1));
        // An empty list of folders means that nothing is in scope, so every row goes; it does not
        // mean that there is no limit.
        QVERIFY(store->purgeRows({}));
        QCOMPARE(store->documentCount(), 0);
    }

    void reconcileKeepsSeenFilesAndOtherRoots()
    {
        auto store = openStore();
        QVERIFY(store->upsert(document("/r/A/seen.txt", "x")));
        QVERIFY(store->upsert(document("/r/A/gone.txt", "x")));
        // This and the next path lie outside /r/A, one by letter case and one by the folder name
        // going on. Neither is in the list of files seen, so they survive only if the folder is
        // matched exactly.
        QVERIFY(store->upsert(document("/r/a/other-case.txt", "x")));
        QVERIFY(store->upsert(document("/r/AB/sibling.txt", "x")));
        QVERIFY(store->markUnreadable("/r/A/blank.pdf", 3, 3));
        QVERIFY(store->markUnreadable("/r/A/vanished.pdf", 3, 3));
        // Files that were seen keep their entry, be it a text or an unreadable mark; both kinds go
        // when the file was not seen.
        QVERIFY(store->reconcile("/r/A", {"/r/A/seen.txt", "/r/A/blank.pdf"}));
        QVERIFY(store->isUpToDate("/r/A/seen.txt", 1, 1));
        QVERIFY(!store->isUpToDate("/r/A/gone.txt", 1, 1));
        QVERIFY(store->isUpToDate("/r/a/other-case.txt", 1, 1));
        QVERIFY(store->isUpToDate("/r/AB/sibling.txt", 1, 1));
        QVERIFY(store->isKnownUnreadable("/r/A/blank.pdf", 3, 3));
        QVERIFY(!store->isKnownUnreadable("/r/A/vanished.pdf", 3, 3));
    }

    // An index written before ß folding, CJK pairs and no-text reasons is
    // brought up to date when it is opened: its rows are indexed again in
    // their index form, and rows without text are marked so the next run
    // reads them once more.
    void anOlderIndexIsIndexedAgainInTheNewForm()
    {
        {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &raw), SQLITE_OK);
            // The tables of an index that has only its first two migrations recorded. Its triggers
            // pass the raw columns to FTS5, so ß is indexed unfolded and a Japanese run as one
            // long word. The index keeps no text of its own, and its delete command must be given
            // the same values that were indexed.
            const char *older =
                "CREATE TABLE schema_migrations (identifier TEXT PRIMARY KEY);"
                "INSERT INTO schema_migrations VALUES ('v1_documents'), ('v2_unreadable_files');"
                "CREATE TABLE documents (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE ON CONFLICT REPLACE,"
                " content_sha256 TEXT NOT NULL, kind TEXT NOT NULL, doc_text TEXT, image_text TEXT, image_description TEXT,"
                " size_bytes INTEGER NOT NULL DEFAULT 0, mtime DOUBLE NOT NULL DEFAULT 0, indexed_at DOUBLE NOT NULL DEFAULT 0,"
                " extractor TEXT NOT NULL DEFAULT '');"
                "CREATE VIRTUAL TABLE documents_fts USING fts5(doc_text, image_text, image_description,"
                " tokenize = 'unicode61 remove_diacritics 1', content = 'documents', content_rowid = 'id');"
                "CREATE TRIGGER documents_ai AFTER INSERT ON documents BEGIN"
                " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
                " VALUES (new.id, new.doc_text, new.image_text, new.image_description); END;"
                "CREATE TRIGGER documents_ad AFTER DELETE ON documents BEGIN"
                " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
                " VALUES ('delete', old.id, old.doc_text, old.image_text, old.image_description); END;"
                "CREATE TRIGGER documents_au AFTER UPDATE ON documents BEGIN"
                " INSERT INTO documents_fts(documents_fts, rowid, doc_text, image_text, image_description)"
                " VALUES ('delete', old.id, old.doc_text, old.image_text, old.image_description);"
                " INSERT INTO documents_fts(rowid, doc_text, image_text, image_description)"
                " VALUES (new.id, new.doc_text, new.image_text, new.image_description); END;"
                "CREATE TABLE unreadable_files (path TEXT PRIMARY KEY, size_bytes INTEGER NOT NULL, mtime DOUBLE NOT NULL);"
                "INSERT INTO documents (path, content_sha256, kind, doc_text, size_bytes, mtime)"
                " VALUES ('/r/e.txt', '00', 'document', 'Familie Weißgerber', 1, 1),"
                " ('/r/j.txt', '00', 'document', '東京都の会議', 1, 1),"
                " ('/r/scan.png', '00', 'image', NULL, 1, 1);";
            QCOMPARE(sqlite3_exec(raw, older, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(raw);
        }
        // Reading does not upgrade the file, so the old form is still searched here and ss does
        // not find ß. Opening the store, next, does the work.
        QVERIFY(ContentIndexStore::searchReadOnly({"Weissgerber"}, 5, db).empty());
        auto store = openStore();
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"Weissgerber"}, 5, db)), QStringList{"/r/e.txt"});
        QCOMPARE(pathsOf(ContentIndexStore::searchReadOnly({"会議"}, 5, db)), QStringList{"/r/j.txt"});
        QVERIFY(store->isUpToDate("/r/e.txt", 1, 1, QStringLiteral("current readers")));
        // Size and time still fit the image, but its row has no text, so it must be reported as
        // due for reading.
        QVERIFY(!store->isUpToDate("/r/scan.png", 1, 1, QStringLiteral("current readers")));
        // Removing a row removes exactly what was indexed for it.
        QVERIFY(store->markUnreadable("/r/e.txt", 2, 2));
        // The row stores Weißgerber while the index holds Weissgerber. Removing by the stored
        // spelling would leave the folded word behind.
        QVERIFY(ContentIndexStore::searchReadOnly({"Weissgerber"}, 5, db).empty());
    }

    // Files an index of an older version charged with a wrong answer (which
    // a reader of another version gave for every file) are read again once;
    // other unreadable files stay so.
    void filesChargedWithAWrongAnswerBeforeAreReadAgain()
    {
        const QString wrong = QStringLiteral("the document reader gave an answer that does not fit the file");
        {
            auto store = openStore();
            // Two unreadable files that differ in the reason: the migration goes by the reason, so
            // only this one may be released.
            QVERIFY(store->markUnreadable("/r/note.txt", 1, 1, wrong));
            QVERIFY(store->markUnreadable("/r/empty.pdf", 1, 1));
        }
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &raw), SQLITE_OK);
        // The store has already recorded this migration for the new file. Taking the record away
        // makes the next opening run it again, over rows that are already there.
        QCOMPARE(sqlite3_exec(raw, "DELETE FROM schema_migrations WHERE identifier = 'v7_wrong_answers_read_again'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
        auto store = openStore();
        QVERIFY(!store->isKnownUnreadable("/r/note.txt", 1, 1));
        QVERIFY(store->isKnownUnreadable("/r/empty.pdf", 1, 1));
        // Charged again now, it stays so.
        QVERIFY(store->markUnreadable("/r/note.txt", 1, 1, wrong));
        // Closes the store so that the file is truly opened a second time. The migration is
        // recorded by now and must not release the file again.
        store.reset();
        QVERIFY(openStore()->isKnownUnreadable("/r/note.txt", 1, 1));
    }

    void unreadableFilesAreRememberedByIdentity()
    {
        auto store = openStore();
        QVERIFY(store->upsert(document("/r/x.txt", "was text", 1, 1)));
        // One call does two things: it drops the row with the old text and remembers the path with
        // its size and time.
        QVERIFY(store->markUnreadable("/r/x.txt", 5, 6));
        QCOMPARE(store->documentCount(), 0);
        QVERIFY(store->isKnownUnreadable("/r/x.txt", 5, 6));
        // Either value alone is enough to make it a different file: first the time differs, then
        // the size.
        QVERIFY(!store->isKnownUnreadable("/r/x.txt", 5, 7));
        QVERIFY(!store->isKnownUnreadable("/r/x.txt", 4, 6));
        QVERIFY(store->upsert(document("/r/x.txt", "text again", 8, 8)));
        // Text read successfully takes the path off the unreadable list, even for the size and
        // time it was listed with.
        QVERIFY(!store->isKnownUnreadable("/r/x.txt", 5, 6));
    }

    void imageLabelsAreAddedOnce()
    {
        auto store = openStore();
        // What decides whether labels are still needed is the extractor name: the ending +labels,
        // compared with letter case, marks an image as done. So +LABELS still counts as needing
        // them.
        IndexedDocument old = document("/r/old.png", "");
        old.kind = IndexedDocument::Kind::image;
        old.extractor = QStringLiteral("vision-ocr");
        IndexedDocument fresh = old;
        fresh.path = QStringLiteral("/r/new.png");
        fresh.extractor = QStringLiteral("vision-ocr+labels");
        IndexedDocument upper = old;
        upper.path = QStringLiteral("/r/upper.png");
        upper.extractor = QStringLiteral("vision-ocr+LABELS");
        QVERIFY(store->upsert(old));
        QVERIFY(store->upsert(fresh));
        QVERIFY(store->upsert(upper));
        QStringList needing = *store->imagePathsNeedingLabels();
        needing.sort();
        // The parentheses keep the macro from taking the comma inside the braces as the start of
        // another argument.
        QCOMPARE(needing, (QStringList{"/r/old.png", "/r/upper.png"}));
        // No labels at all is a valid result too, and the call must accept it. After both calls
        // the image is off the list and will not be looked at again.
        QVERIFY(store->setImageLabels("/r/old.png", std::nullopt));
        QVERIFY(store->setImageLabels("/r/old.png", QStringLiteral("cat")));
        QCOMPARE(*store->imagePathsNeedingLabels(), QStringList{"/r/upper.png"});
    }

    void theFileIsPrivateAndCanBeDeleted()
    {
        {
            auto store = openStore();
            QVERIFY(store->upsert(document("/r/a.txt", "x")));
            // Keeps only the permission bits of group and others; none of them may be set. The
            // owner's own bits are not compared.
            QCOMPARE(QFileInfo(db).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                     QFileDevice::Permissions{});
        }
        ContentIndexStore::deleteFiles(db);
        // With write-ahead logging SQLite keeps a log and a shared memory file beside the
        // database. Both can hold or describe indexed content, so deleting has to take all three.
        for (const char *suffix : {"", "-wal", "-shm"})
            QVERIFY(!QFile::exists(db + QLatin1String(suffix)));
    }
};

// Starts a QCoreApplication without a GUI, so the tests run without a display. The moc file has to
// be included because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestContentStore)
#include "tst_contentstore.moc"
