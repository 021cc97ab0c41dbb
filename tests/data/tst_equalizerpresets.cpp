/*
 * Tests which equalizer preset the database store hands out, what it writes to the eq_settings
 * table and what it only keeps in memory. The tests act through Database::instance() and then
 * check the outcome from outside, by plain SQL on the table and by the used_equalizer setting.
 * Records pass between test and store as raw pointers, so several checks compare pointers to show
 * that the store goes on using the caller's own object. Reopening the database drops that held
 * state and shows what was really stored.
 */
#include "data/Database.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {
// A row that exists yields at least the two bars, so the empty result stands clearly for a missing
// row or a failed query.
QString rowOf(int id)
{
    QSqlQuery q;
    q.prepare("select name,eq_settings,editAble from eq_settings where id=:id");
    q.bindValue(":id", id);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
}

// Joins the whole table in id order into one text, so that a single comparison shows whether any
// row was changed, added or removed.
QString tableDump()
{
    QSqlQuery q("select id,name,eq_settings,editAble from eq_settings order by id");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + q.value(1).toString() + q.value(2).toString() + q.value(3).toString();
    return rows.join('\n');
}

// Copies the fixed array into a list that QCOMPARE can compare as a whole. The pointer is used
// unchecked, so it must not be null.
QList<int> values(const eqSetting* e)
{
    return QList<int>(std::begin(e->values), std::end(e->values));
}
}

class tst_equalizerpresets : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so the ids 13 and 14 expected below do not
    // depend on earlier tests.
    void init() { TestDatabase::fresh(); }

    void presetInUseOnANewFile()
    {
        eqSetting* e = Database::instance()->getEqSetting();
        QVERIFY(e);
        QCOMPARE(e->id, 1);
        QCOMPARE(e->name, QStringLiteral("Standart"));
        QCOMPARE(values(e), (QList<int>{180, 180, 180, 180, 180, 180, 180, 180, 180, 180}));
        QVERIFY(!e->editAble);
        QCOMPARE(Database::instance()->getEqSetting(), e); // held, not read again
    }

    void rememberedPreset_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expectedId"); // 0: none
        QTest::newRow("unset") << "" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("not a number") << "Rock" << 1;
        QTest::newRow("three") << "3" << 3;
        // 99 is a proper number without a row: the answer is null, not preset 1 as for "0" or
        // "Rock".
        QTest::newRow("missing row") << "99" << 0;
    }

    void rememberedPreset()
    {
        QFETCH(QString, stored);
        QFETCH(int, expectedId);
        // Must come before the first getEqSetting(), since the preset is held after that and a
        // later change of the setting would go unnoticed.
        Database::SetDBSettings("used_equalizer", stored);
        eqSetting* e = Database::instance()->getEqSetting();
        if (expectedId == 0) {
            QVERIFY(!e);
            return;
        }
        QVERIFY(e);
        QCOMPARE(e->id, expectedId);
    }

    void allPresets()
    {
        const QList<eqSetting*> list = Database::instance()->getEqSettings();
        QCOMPARE(list.size(), 12);
        QCOMPARE(list.at(2)->name, QStringLiteral("Rock"));
        QCOMPARE(values(list.at(2)), (QList<int>{220, 205, 160, 150, 170, 180, 220, 240, 240, 240}));
        // Ids run one ahead of the list index: index 2 is preset 3, index 11 is preset 12.
        QCOMPARE(list.at(11)->id, 12);
        for (eqSetting* e : list)
            QVERIFY(!e->editAble);
        qDeleteAll(list);
    }

    void builtInPresetsAreNotWritten()
    {
        QSignalSpy changed(Database::instance(), &Database::EQ_SettingsChanged);
        const QString before = tableDump();
        QList<eqSetting*> list = Database::instance()->getEqSettings();
        eqSetting* pop = list.at(1);
        pop->values[0] = 360;
        pop->name = "Mein Pop";
        // Choosing a preset that is not editable stores its id as the one in use, but neither the
        // new name nor the 360 reaches the table.
        Database::instance()->setEqSetting(pop);
        QCOMPARE(tableDump(), before);
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QStringLiteral("2"));
        QCOMPARE(Database::instance()->getEqSetting(), pop);
        QCOMPARE(changed.count(), 1);
        qDeleteAll(list);
    }

    void newAndChangedPresets()
    {
        QSignalSpy changed(Database::instance(), &Database::EQ_SettingsChanged);
        auto* mine = new eqSetting;
        mine->name = "Mein Klang";
        mine->editAble = true;
        for (int i = 0; i < 10; ++i)
            mine->values[i] = i * 36;
        Database::instance()->setEqSetting(mine);
        // The new id is written back into the caller's record, following the twelve presets of a
        // fresh file.
        QCOMPARE(mine->id, 13);
        QCOMPARE(rowOf(13), QStringLiteral("Mein Klang|0,36,72,108,144,180,216,252,288,324|1"));
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QStringLiteral("13"));
        QCOMPARE(Database::instance()->getEqSetting(), mine);
        QCOMPARE(changed.count(), 1);

        mine->values[9] = 360;
        mine->name = "Mein Klang 2";
        // The record now has an id, so row 13 is updated in place: its last value goes from 324 to
        // 360.
        Database::instance()->setEqSetting(mine);
        QCOMPARE(rowOf(13), QStringLiteral("Mein Klang 2|0,36,72,108,144,180,216,252,288,360|1"));
        QCOMPARE(changed.count(), 2);

        auto* second = new eqSetting;
        second->editAble = true;
        Database::instance()->setEqSetting(second);
        QCOMPARE(second->id, 14);
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QStringLiteral("14"));
        QCOMPARE(changed.count(), 3);

        // The store keeps the caller's records as they are; the test frees them after the store.
        TestDatabase::reopen();
        eqSetting* e = Database::instance()->getEqSetting();
        QVERIFY(e);
        QCOMPARE(e->id, 14);
        QVERIFY(e->editAble);
        delete mine;
        delete second;
    }

    void removingThePresetInUse()
    {
        QSignalSpy changed(Database::instance(), &Database::EQ_SettingsChanged);
        auto* mine = new eqSetting;
        mine->name = "Weg damit";
        mine->editAble = true;
        Database::instance()->setEqSetting(mine);
        QCOMPARE(changed.count(), 1);
        Database::instance()->removeEqSetting(mine);
        // Removing emits no further signal; the one counted came from setEqSetting().
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rowOf(mine->id), QString());
        QCOMPARE(Database::instance()->getEqSetting(), mine); // this process keeps using it
        // The setting still names the deleted row, which is why getEqSetting() gives null after
        // the reopen, as in the "missing row" case.
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QString::number(mine->id));

        TestDatabase::reopen();
        QVERIFY(!Database::instance()->getEqSetting()); // the sound output then runs flat
        delete mine;
    }

    void storedValueTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("twelve numbers") << "1,2,3,4,5,6,7,8,9,10,11,12" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Missing values at the end are filled with 180, while an empty or non-numeric part in the
        // middle becomes 0 and keeps its place.
        QTest::newRow("three numbers") << "100,200,300" << QList<int>{100, 200, 300, 180, 180, 180, 180, 180, 180, 180};
        QTest::newRow("empty parts and words") << "1,,x,4,5,6,7,8,9,10" << QList<int>{1, 0, 0, 4, 5, 6, 7, 8, 9, 10};
    }

    void storedValueTexts()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        QSqlQuery q;
        q.prepare("update eq_settings set eq_settings=:t where id=5");
        q.bindValue(":t", text);
        QVERIFY(q.exec());
        Database::SetDBSettings("used_equalizer", "5");
        QCOMPARE(values(Database::instance()->getEqSetting()), expected);
        const QList<eqSetting*> list = Database::instance()->getEqSettings();
        // Index 4 is id 5. The preset in use and the full list must read the same text alike.
        QCOMPARE(values(list.at(4)), expected);
        qDeleteAll(list);
    }
};

HALVANA_TEST_MAIN_CORE(tst_equalizerpresets)
#include "tst_equalizerpresets.moc"
