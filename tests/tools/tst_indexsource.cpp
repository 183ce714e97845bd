#include "ToolsFixture.h"

#include "content/ContentExtractor.h"
#include "content/ContentIndexStore.h"
#include "tools/IndexContentSearchSource.h"


#include <fcntl.h>
#include <sys/stat.h>

using namespace quimo;
using namespace quimo::test;

// The file tools over the real content index: what the indexer stored is what
// the tools find, read and restrict to a folder.
class TestIndexSource : public QObject
{
    Q_OBJECT

    std::unique_ptr<ToolsHome> m_home;
    QString h;
    QString m_index;

    void store(const QString &path, const QString &text)
    {
        auto index = ContentIndexStore::open(m_index);
        QVERIFY2(index, index ? "" : qPrintable(index.error().message));
        // The identity as the indexer takes it.
        const auto identity = ContentExtractor::identity(path);
        QVERIFY(identity);
        IndexedDocument d;
        d.path = path;
        d.docText = text;
        d.sizeBytes = identity->sizeBytes;
        d.mtime = identity->mtime;
        d.extractor = QStringLiteral("plain");
        QVERIFY((*index)->upsert(d));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<ToolsHome>();
        h = m_home->h;
        m_index = h + QStringLiteral("/index/content-index.db");
        QDir().mkpath(h + QStringLiteral("/index"));
        // A time whose seconds differ in the last bit when summed rather than
        // divided as one nanosecond count.
        const struct timespec times[2] = {{1'700'000'000, 15'839}, {1'700'000'000, 15'839}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(h + "/Work/Clients/acme.txt").constData(), times, 0), 0);
        store(h + "/Work/Clients/acme.txt", QStringLiteral("Acme corporation tax invoice for March"));
        store(h + "/Work/plan.txt", QStringLiteral("The plan: pay the tax before the deadline"));
    }
    void cleanup()
    {
        setContentSearchSource(nullptr);
        m_home.reset();
    }

    void readsWhatTheIndexerStored()
    {
        IndexContentSearchSource source(m_index);
        QCOMPARE(source.documentText(h + "/Work/plan.txt")->text, QStringLiteral("The plan: pay the tax before the deadline"));
        QVERIFY(!source.documentText(h + "/Work/absent.txt"));

        QStringList found;
        for (const auto &hit : source.search({QStringLiteral("tax")}, 10))
            found << hit.path;
        found.sort();
        QCOMPARE(found, QStringList({h + "/Work/Clients/acme.txt", h + "/Work/plan.txt"}));

        // Every keyword, inside the folder only.
        QCOMPARE(source.pathsMentioning({QStringLiteral("tax"), QStringLiteral("invoice")}, h + "/Work", 10),
                 QStringList{h + "/Work/Clients/acme.txt"});
        QVERIFY(source.pathsMentioning({QStringLiteral("tax")}, h + "/Work/Clients/ac", 10).isEmpty());
        const auto batch = source.searchBatch({{QStringLiteral("tax")}, {QStringLiteral("deadline")}}, 10, h + "/Work/Clients");
        QCOMPARE(batch.size(), 2);
        QCOMPARE(batch[0].size(), 1);
        QCOMPARE(batch[0][0].path, h + "/Work/Clients/acme.txt");
        QVERIFY(batch[1].isEmpty());

        const QStringList roots{h + "/Work"};
        const auto missing = CheckedPath::allowed(h + "/Work/Outside-not-there.txt", roots);
        QVERIFY(missing && !source.extract(*missing));
        QCOMPARE(source.extract(*CheckedPath::allowed(h + "/Work/plan.txt", roots))->docText,
                 std::optional<QString>(QStringLiteral("the plan")));
    }

    // The content search tool answers from the real index once the source is
    // set, which holds only while the tool and the indexer take a file's
    // modification time to the same last bit.
    void contentSearchToolUsesTheIndex()
    {
        m_home->setContentAccess(true);
        setContentSearchSource(std::make_shared<IndexContentSearchSource>(m_index));
        const json answer = json::parse(
            ToolExecutor::executeSearchContent(args({{"keywords", "invoice"}}), m_home->context(ToolPipeline::chat)).toStdString());
        QCOMPARE(answer["results"].size(), size_t(1));
        QCOMPARE(QString::fromStdString(answer["results"][0].value("path", "")), h + "/Work/Clients/acme.txt");
    }
};

QTEST_GUILESS_MAIN(TestIndexSource)
#include "tst_indexsource.moc"
