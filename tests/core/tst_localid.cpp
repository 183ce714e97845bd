// Ids made within the process: well-formed random ids that the text form
// carries back unchanged, and never the same twice.

#include "core/LocalId.h"

#include <QSet>
#include <QTest>

using namespace quimo;

class TestLocalId : public QObject
{
    Q_OBJECT

private slots:
    void idsAreDistinctRandomIds()
    {
        QSet<QUuid> seen;
        for (int i = 0; i < 20000; ++i) {
            const QUuid id = localId();
            QVERIFY(!id.isNull());
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(id.variant(), QUuid::DCE);
            QCOMPARE(QUuid::fromString(id.toString(QUuid::WithoutBraces)), id);
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestLocalId)
#include "tst_localid.moc"
