/*
 * Checks how VocabularyEntry cleans words for the prompt, loads from the user defaults and
 * survives encoding. The tables in the _data slots are run row by row by the test slot of the same
 * name, so column names and types must match what QFETCH asks for. Loading goes through a stored
 * QVariant, while the round trip works on encoded bytes directly and leaves the defaults alone.
 */
#include "store/VocabularyEntry.h"

#include "core/UserDefaults.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;

class TestVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void normalisation_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("variants");
        QTest::addColumn<bool>("yields");
        QTest::addColumn<QString>("expectedTarget");
        QTest::addColumn<QStringList>("expectedVariants");
        // Whitespace trims away to nothing, and without a target there is no form at all, even
        // though a usable variant is present.
        QTest::newRow("blank target") << "  \n" << QStringList{"x"} << false << QString() << QStringList();
        QTest::newRow("no variants") << "Quimo" << QStringList() << false << QString() << QStringList();
        QTest::newRow("only blank variants") << "Quimo" << QStringList{" ", "\t\n"} << false << QString() << QStringList();
        // Trimmed and lower-cased, the first three variants are all "ana"; the first one wins and
        // keeps its own spelling, so "Ana" and "Hanna" remain in input order.
        QTest::newRow("case duplicates, first kept")
            << " Anna " << QStringList{"Ana", " ana ", "ANA", "Hanna"} << true << "Anna" << QStringList{"Ana", "Hanna"};
        // Duplicates are looked for among the variants only, so a variant that repeats the target
        // is kept.
        QTest::newRow("variant equal to target stays") << "Kai" << QStringList{"Kai", "Kye"} << true << "Kai" << QStringList{"Kai", "Kye"};
        // Folding only ASCII letters would leave "École" variants distinct, because É and é would
        // still differ.
        QTest::newRow("unicode lower-casing") << "Straße" << QStringList{"ÉCOLE", "école"} << true << "Straße" << QStringList{"ÉCOLE"};
    }

    void normalisation()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, variants);
        QFETCH(bool, yields);
        QFETCH(QString, expectedTarget);
        QFETCH(QStringList, expectedVariants);
        const auto form = VocabularyEntry{QUuid::createUuid(), target, variants}.normalizedForPrompt();
        QCOMPARE(form.has_value(), yields);
        if (form) {
            QCOMPARE(form->target, expectedTarget);
            QCOMPARE(form->variants, expectedVariants);
        }
    }

    void loading_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("count");
        // Covers upper-case and lower-case ids, and an empty variants list, which loads here
        // although normalizedForPrompt yields nothing for it.
        const QByteArray good = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","target":"Quimo","variants":["Kimo"]},
                                    {"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e60","target":"Ada","variants":[]}])";
        QTest::newRow("nothing stored") << QVariant() << 0;
        QTest::newRow("well formed") << QVariant(good) << 2;
        // One malformed object rejects the whole list: the expected count is 0, not 1 for the
        // intact first object.
        QTest::newRow("one object lacks variants")
            << QVariant(QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","target":"Q","variants":["k"]},
                                      {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E60","target":"A"}])")) << 0;
        QTest::newRow("id not a UUID") << QVariant(QByteArray(R"([{"id":"42","target":"Q","variants":[]}])")) << 0;
        QTest::newRow("not JSON") << QVariant(QByteArray("[{")) << 0;
        // Same JSON as the well-formed row, but held as a QString instead of a QByteArray, so the
        // stored type alone decides the result.
        QTest::newRow("text instead of data") << QVariant(QString::fromUtf8(good)) << 0;
    }

    void loading()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, count);
        test::TempHome home;
        // The invalid QVariant of "nothing stored" skips the write, which tests an absent key
        // rather than an empty value.
        if (stored.isValid())
            UserDefaults::standard().setValue(VocabularyEntry::kDefaultsKey, stored);
        QCOMPARE(int(VocabularyEntry::loadFromDefaults().size()), count);
    }

    void roundTripAndEquality()
    {
        const VocabularyEntry a{QUuid::createUuid(), "Quimo", {"Kimo", "Keemo"}};
        VocabularyEntry b = a;
        b.id = QUuid::createUuid();
        QVERIFY(a != b); // same words, different identity
        const auto bytes = VocabularyEntry::encodeList({a, b});
        QVERIFY(bytes);
        // Ids, variants and list order must all survive, since a and b differ only by id.
        QCOMPARE(VocabularyEntry::decodeList(*bytes).value(), (std::vector<VocabularyEntry>{a, b}));
        QCOMPARE(qHash(a), qHash(VocabularyEntry(a)));
        // The blank target drops the second entry, and the id does not appear in the prompt form.
        QVERIFY(VocabularyEntry::promptForm({a, VocabularyEntry{QUuid::createUuid(), " ", {"x"}}})
                == json::parse(R"([{"target":"Quimo","variants":["Kimo","Keemo"]}])"));
    }
};

QTEST_GUILESS_MAIN(TestVocabulary)
#include "tst_vocabulary.moc"
