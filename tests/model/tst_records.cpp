/*
 * Checks the value rules of the model records: what constructors trim, cut, lower-case or leave
 * alone, how enumerations turn into text and back, and what survives a save. Nearly all the tests
 * build a record in memory and read it straight back; storedValuesRoundTrip alone opens a store,
 * writes through one context and reads through a second. The helpers at the top supply a fixed
 * instant, a ready-made project and text whose visible characters take several code units. The
 * tests share no state, so they can run alone or in another order.
 */
#include "model/FileRule.h"
#include "model/GraphemeText.h"
#include "model/HistoryEntry.h"
#include "model/MemoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/QuimoMigrationPlan.h"
#include "model/RuleType.h"
#include "model/Schemas.h"
#include "model/StashEntry.h"
#include "model/Template.h"
#include "core/FileOps.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace quimo;

namespace {

// The odd last nanosecond is deliberate: near 1.7e18 neighbouring doubles lie 256 apart, so a
// detour through floating point, or through milliseconds, would lose it.
const Instant kNow = Instant::fromNanoseconds(1'700'000'000'000'000'001);

Project project(const QString &name, const QString &notes = QString())
{
    // Each call makes a new id, so two calls with the same name give different projects. The two
    // false flags are what projectDefaults reads back as isActive and isTemplate.
    return Project(QUuid::createUuid(), name, QStringLiteral("#34d399"), QStringLiteral("/home/me/x"), notes, false, false, kNow, kNow);
}

QString repeat(const QString &unit, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

// Cutting text made of these by code units would split a character: 25 units hold six flags and
// half of a surrogate pair.
const QString kFlag = QStringLiteral("\U0001F1E9\U0001F1EA"); // one flag, four code units
const QString kAccented = QStringLiteral("e\u0301");          // e + combining acute

} // namespace

// Qt Test runs the private slots as tests. One ending in _data fills a table for its namesake,
// which then runs once per row and picks its columns by name with QFETCH, so names and types must
// agree in both.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Instants stop at the ends of their range instead of wrapping around.
    void instantArithmeticSaturates_data()
    {
        QTest::addColumn<qint64>("actual");
        QTest::addColumn<qint64>("expected");
        const qint64 latest = Instant::kLatest, earliest = Instant::kEarliest;
        // 100,000 days are 8.64e18 ns; added to 1.7e18 they make about 1.03e19, past the 9.22e18 a
        // signed 64-bit count can hold.
        QTest::newRow("100,000 days on") << kNow.addDays(100'000).nanoseconds << latest;
        QTest::newRow("200,000 days back") << kNow.addDays(-200'000).nanoseconds << earliest;
        // Here the multiplication into nanoseconds overflows before anything is added, so clamping
        // the sum alone would not be enough.
        QTest::newRow("largest day count") << kNow.addDays(std::numeric_limits<qint64>::max()).nanoseconds << latest;
        QTest::newRow("smallest second count") << kNow.addSeconds(std::numeric_limits<qint64>::min()).nanoseconds << earliest;
        // 3.25e10 seconds are 3.25e19 ns, so conversions into an Instant must clamp as well as the
        // arithmetic does.
        QTest::newRow("seconds of the year 3000") << Instant::fromSeconds(32'503'680'000).nanoseconds << latest;
        QTest::newRow("date of the year 3000") << Instant::fromDateTime(QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::UTC)).nanoseconds << latest;
        QTest::newRow("date of the year 1000") << Instant::fromDateTime(QDateTime(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC)).nanoseconds << earliest;
        // One day is 86,400e9 ns; the expected value keeps the final nanosecond of kNow, which
        // shows that in-range sums are exact.
        QTest::newRow("in range") << kNow.addDays(1).nanoseconds << kNow.nanoseconds + 86'400'000'000'000;
    }

    void instantArithmeticSaturates()
    {
        QFETCH(qint64, actual);
        QFETCH(qint64, expected);
        QCOMPARE(actual, expected);
    }

    void projectNameAndNotes_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trimmed") << QStringLiteral("  Client Work \n") << QStringLiteral("Client Work");
        QTest::newRow("cut to 25") << QStringLiteral("Quarterly Financial Reports 2024") << QStringLiteral("Quarterly Financial Repor");
        // The limit counts visible characters, not code units: 30 flags are 120 units, and the 25
        // kept are still 100 units long.
        QTest::newRow("flags count once") << repeat(kFlag, 30) << repeat(kFlag, 25);
        QTest::newRow("combining marks count once") << repeat(kAccented, 26) << repeat(kAccented, 25);
        // QCOMPARE treats a null and an empty QString as equal, so this row asks for no text, not
        // for a null string.
        QTest::newRow("only blanks") << QStringLiteral("   \t ") << QString();
    }

    void projectNameAndNotes()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QCOMPARE(project(given).name(), stored);
    }

    void projectDefaults()
    {
        // Two blanks and 148 letters make 150 characters; the 100 kept are the two blanks and 98
        // letters. Names lose their outer blanks, notes do not.
        const Project p = project(QStringLiteral("P"), QStringLiteral("  ") + repeat(QStringLiteral("n"), 148));
        QCOMPARE(GraphemeText::length(p.projectNotes()), 100);
        QVERIFY(p.projectNotes().startsWith(QStringLiteral("  "))); // cut, not trimmed
        QVERIFY(!p.isActive());
        QVERIFY(!p.isTemplate());
        QVERIFY(p.rules().empty());
        QVERIFY(p.templates().empty());
        QVERIFY(p.createdAt() <= p.updatedAt());
        QCOMPARE(p.color(), QStringLiteral("#34d399"));
        // The metadata is indexed by the constants of Project, such as kRules and kId, so a new
        // field changes this count and must keep constants and positions in step.
        QCOMPARE(Project::schemaMetadata().size(), size_t(11));
        QCOMPARE(Project::schemaMetadata()[Project::kRules].deleteRule, DeleteRule::cascade);
        QVERIFY(Project::schemaMetadata()[Project::kId].unique);
    }

    void rootFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("/Users/me/Documents/Invoices") << QStringLiteral("Invoices");
        QTest::newRow("trailing slash") << QStringLiteral("/Users/me/Documents/Invoices/") << QStringLiteral("Invoices");
        // The root has no last component, so the slash itself is returned instead of an empty
        // name.
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("tilde") << QStringLiteral("~") << QStringLiteral("~");
        QTest::newRow("relative") << QStringLiteral("a/b") << QStringLiteral("b");
    }

    void rootFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(Project::lastPathComponent(path), folder);
    }

    void templateRecord()
    {
        const Project p = project(QStringLiteral("P"));
        // The name shows that trimming comes before cutting: 65 characters trim to 62 and are cut
        // to 60 letters. Cutting first would keep three blanks and 57 letters, and leave only 57
        // after the trim. The summary is only cut, from 252 characters to two blanks and 198
        // accented letters.
        Template t(QUuid::createUuid(), QStringLiteral("   ") + repeat(QStringLiteral("a"), 60) + QStringLiteral("zz"),
                   QStringLiteral("  ") + repeat(kAccented, 250), TemplateKind::perPlaceholder, QStringLiteral("{\"folders\":[]}"), kNow, kNow, p);
        QCOMPARE(t.name(), repeat(QStringLiteral("a"), 60));
        QCOMPARE(GraphemeText::length(t.instantiationSummary()), 200);
        QVERIFY(t.instantiationSummary().startsWith(QStringLiteral("  ")));
        QCOMPARE(t.templateKindRaw(), QStringLiteral("per_placeholder"));
        QVERIFY(t.project() && *t.project() == p);
        // Naming the project in the constructor is enough to link both sides: nothing was inserted
        // into a context or called on p, yet p lists the template.
        QCOMPARE(p.templates().size(), size_t(1));

        QCOMPARE(fromRawValue<TemplateKind>(u"hybrid"), std::optional(TemplateKind::hybrid));
        QVERIFY(!fromRawValue<TemplateKind>(u"Hybrid"));
        QVERIFY(!fromRawValue<TemplateKind>(u"per-placeholder"));
        QVERIFY(!fromRawValue<TemplateKind>(u""));
        // The underscore is only in the C++ name, since static is a keyword; the raw text has
        // none.
        QCOMPARE(rawValue(TemplateKind::static_), QStringLiteral("static"));
    }

    void enumerationsConvertExactly()
    {
        QCOMPARE(fromRawValue<HistoryAction>(u"makeFolder"), std::optional(HistoryAction::makeFolder));
        // Matching is exact: a change of case, a leading blank, an added underscore and an empty
        // text are each refused, with no folding or trimming.
        for (const auto *bad : {u"makefolder", u" move", u"make_folder", u""})
            QVERIFY(!fromRawValue<HistoryAction>(QStringView(bad)));
        QCOMPARE(fromRawValue<RoutingTrigger>(u"folderSorter"), std::optional(RoutingTrigger::folderSorter));
        QCOMPARE(fromRawValue<RoutingTrigger>(u"auto"), std::optional(RoutingTrigger::auto_));
        QVERIFY(!fromRawValue<RoutingTrigger>(u"LLM"));
        QCOMPARE(decodeRawValue<ConfidenceLevel>(u"medium").value(), ConfidenceLevel::medium);
        // Unlike fromRawValue, which answers an unknown text with an empty optional,
        // decodeRawValue gives an error that says the data is corrupted.
        QCOMPARE(decodeRawValue<ConfidenceLevel>(u"certain").error().code, ObjectStoreError::Code::dataCorrupted);
        // An enumerator hashes like its raw text, so a change to that hash has to keep the two
        // equal.
        QVERIFY(qHash(ConfidenceLevel::high) == qHash(QStringLiteral("high")));
        QCOMPARE(fromRawValue<MemoryCategory>(u"identity"), std::optional(MemoryCategory::identity));
        QVERIFY(!fromRawValue<MemoryCategory>(u"Rule"));
        // Raw spellings differ between enumerations: this one uses underscores, while
        // HistoryAction refuses make_folder.
        QCOMPARE(fromRawValue<HistoryFileIdentityStatus>(u"outside_scope"), std::optional(HistoryFileIdentityStatus::outsideScope));
        QVERIFY(!fromRawValue<HistoryFileIdentityStatus>(u"chat_transaction"));
    }

    void ruleTypes()
    {
        QSet<RuleType> all;
        for (const auto &raw : RawEnumTraits<RuleType>::rawValues()) {
            const auto type = decodeRawValue<RuleType>(raw);
            QVERIFY(type);
            QCOMPARE(rawValue(*type), raw);
            all.insert(*type);
        }
        // A set drops duplicates, so nine entries mean nine distinct types, each of which came
        // back to its own raw text. A new type changes this number.
        QCOMPARE(all.size(), 9);
        QVERIFY(!decodeRawValue<RuleType>(u"naming_scheme"));
        QVERIFY(!decodeRawValue<RuleType>(u"NamingScheme"));
        QVERIFY(!decodeRawValue<RuleType>(u""));

        // Wire names and raw values are separate vocabularies: naming_scheme is accepted here but
        // refused by decodeRawValue above, so the two lookups cannot be swapped.
        QCOMPARE(RuleTypes::fromWireName(u"folder_note"), std::optional(RuleType::folderNote));
        QCOMPARE(RuleTypes::fromWireName(u"naming_scheme"), std::optional(RuleType::namingScheme));
        QVERIFY(!RuleTypes::fromWireName(u"folderNote"));
        QVERIFY(!RuleTypes::fromWireName(u"dateRange"));
        QCOMPARE(RuleTypes::limitPerFolder(RuleType::pattern), 3);
        QCOMPARE(RuleTypes::limitPerFolder(RuleType::namingScheme), 10);
        QCOMPARE(RuleTypes::limitPerFolder(RuleType::extension), 1);
    }

    void packedNamingDescriptions()
    {
        // With only the first slot filled, the result is its trimmed text and not a one-element
        // list.
        const QStringList onlyFirst{QStringLiteral(" from the invoice "), QString(), QString()};
        QCOMPARE(RuleTypes::packNamingDescriptions(onlyFirst), QStringLiteral("from the invoice"));
        const QStringList two{QStringLiteral("a"), QStringLiteral("b"), QString()};
        const QString packed = RuleTypes::packNamingDescriptions(two);
        // The empty third slot stays in the list, so each description keeps its position when
        // unpacked.
        QCOMPARE(packed, QStringLiteral("[\"a\",\"b\",\"\"]"));
        QCOMPARE(RuleTypes::packNamingDescriptions({QString(), QStringLiteral("  ")}), QString());

        QCOMPARE(RuleTypes::unpackNamingDescriptions(packed, 3), two);
        // Text that is not a packed list becomes the first slot, and the rest are filled with
        // empty strings up to the requested count.
        QCOMPARE(RuleTypes::unpackNamingDescriptions(QStringLiteral("from the invoice"), 3),
                 (QStringList{QStringLiteral("from the invoice"), QString(), QString()}));
        // An opening bracket does not make a list: text that fails to parse, or a valid array of
        // numbers as in the next check, is kept whole as a plain description.
        QCOMPARE(RuleTypes::unpackNamingDescriptions(QStringLiteral("[not json"), 2), (QStringList{QStringLiteral("[not json"), QString()}));
        QCOMPARE(RuleTypes::unpackNamingDescriptions(QStringLiteral("[1,2]"), 1), (QStringList{QStringLiteral("[1,2]")}));
        QCOMPARE(RuleTypes::unpackNamingDescriptions(std::nullopt, 2), (QStringList{QString(), QString()}));
        QCOMPARE(RuleTypes::unpackNamingDescriptions(packed, 10).size(), 10);
    }

    void historyRecord()
    {
        // Only some fields are set; the checks below pin what the others default to, including a
        // vault that counts as expired.
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("Scan.PDF");
        init.fileExtension = QStringLiteral("PDF");
        init.timestamp = kNow;
        init.confidence = ConfidenceLevel::medium;
        init.trigger = RoutingTrigger::auto_;
        const HistoryEntry h(init);
        QCOMPARE(h.fileExtension(), QStringLiteral("pdf"));
        QVERIFY(!h.isUndone() && !h.isPending() && !h.hasOriginalPending());
        QVERIFY(!h.undoneAt() && !h.voiceQuote() && !h.action() && !h.currentFilePath() && !h.identityBookmarkData());
        QCOMPARE(h.timestamp(), kNow);
        QVERIFY(h.vaultExpired());
        QCOMPARE(HistoryEntry::schemaMetadata()[HistoryEntry::kIsPending].defaultValue.has_value(), true);
        // This pins the end of the field list: a field added after vaultRecord fails here.
        QCOMPARE(HistoryEntry::schemaMetadata().back().name, QStringLiteral("vaultRecord"));

        const StashEntry s(QUuid::createUuid(), QStringLiteral("a.PDF"), QStringLiteral("PDF"), -1, QString(), QStringLiteral("/s/a.PDF"),
                           kNow, kNow.addSeconds(-5), std::nullopt);
        QCOMPARE(s.fileExtension(), QStringLiteral("pdf"));
        QCOMPARE(s.fileSize(), qint64(-1)); // stored unchanged
        QVERIFY(!s.sourceDomain());
    }

    void identityFieldsHoldThePersistentIdentity()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        auto identity = FileOps::captureIdentity(path);
        QVERIFY(identity);
        QCOMPARE(HistoryIdentityText::fileId(*identity), QString::number(identity->inode));
        // The text called deviceId is made from the captured filesystemId, in decimal.
        QCOMPARE(HistoryIdentityText::deviceId(*identity), QString::number(identity->filesystemId));
        // Only presence is compared, because not every filesystem reports a birth time; a missing
        // one must stay missing.
        QCOMPARE(HistoryIdentityText::createdAt(*identity).has_value(), identity->birthTimeNs.has_value());
    }

    void storedValuesRoundTrip()
    {
        // Dates keep their nanoseconds and a 32-bit float keeps its bits.
        QTemporaryDir dir;
        // The directory is declared before the container and contexts, so it is destroyed, and its
        // files removed, after them.
        auto container = ModelContainer::open(SchemaV8::schema(), &QuimoMigrationPlan::plan(), {dir.filePath(QStringLiteral("s.store")), true});
        QVERIFY(container);
        auto ctx = (*container)->makeContext();
        // The second memory gets the next smaller float, about 0.29999998 against 0.30000001.
        // Rounding to six digits would make both 0.3, so the count at the floor would no longer be
        // one.
        const float floor = 0.3f;
        MemoryEntry kept(QUuid::createUuid(), MemoryCategory::preference, QStringLiteral("c"), QStringLiteral("s"), floor, kNow, kNow, 0);
        MemoryEntry below(QUuid::createUuid(), MemoryCategory::rule, QStringLiteral("c"), QStringLiteral("s"),
                          std::nextafter(floor, 0.0f), kNow, kNow, 1);
        (*ctx)->insert(kept);
        (*ctx)->insert(below);
        FileRule::Init init;
        init.id = QUuid::createUuid();
        init.type = RuleType::folderNote;
        init.notes = QStringLiteral("only notes");
        // The project is not inserted itself; it reaches the store through the rule, and its name
        // is read back at the end.
        init.project = project(QStringLiteral("P"));
        (*ctx)->insert(FileRule(init));
        QVERIFY((*ctx)->save());

        // A second context makes the checks read what was saved, not the objects the first one was
        // given.
        auto fresh = (*container)->makeContext();
        FetchDescriptor byDate;
        // Equality finds the rows only if the stored date and the one in the query come out
        // identical; a difference of one nanosecond would match nothing.
        byDate.predicate = Predicate::equal(QStringLiteral("createdAt"), kNow);
        auto memories = (*fresh)->fetch<MemoryEntry>(byDate);
        QCOMPARE(memories->size(), size_t(2));
        int atFloor = 0;
        for (const auto &m : *memories)
            atFloor += m.confidence() >= 0.3f ? 1 : 0;
        QCOMPARE(atFloor, 1);
        auto rules = (*fresh)->fetch<FileRule>();
        const FileRule &r = rules->front();
        QCOMPARE(r.type(), RuleType::folderNote);
        QCOMPARE(*r.notes(), QStringLiteral("only notes"));
        // Unset optional fields come back absent, not as empty text or zero, while targetFolder is
        // a plain string and comes back empty.
        QVERIFY(!r.extensions() && !r.keyword() && !r.startDate() && !r.minSizeBytes());
        QCOMPARE(r.targetFolder(), QString());
        QCOMPARE(r.project()->name(), QStringLiteral("P"));
    }
};

// The guiless main creates only a core application, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
