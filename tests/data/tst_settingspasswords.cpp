/*
 * Checks that the passwords stored under fw_pass and in_httpAuthPass live in the keyring and leave
 * no trace in the settings table or the store's files. Values go in through the accessors, the
 * generic settings call or rows inserted behind the store's back, and are then looked for in the
 * getters, the test keyring's entries, the sys_val row count and the raw file bytes.
 * TestDatabase::reopen() plays the next program start, which is when old rows are moved. The
 * keyring's available and refusesWrites flags therefore have to be set before it.
 */
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {
// Returns -1 when the query fails, so that an expected count of 0 cannot be met by an error.
int sysValRows(const QString& key)
{
    // Without a connection argument the query runs on Qt's default connection, so the store must
    // be open.
    QSqlQuery q;
    q.prepare("select count(*) from sys_val where key=:key");
    q.bindValue(":key", key);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Whether the text stands anywhere in the store's files (UTF-8 or UTF-16).
bool inFiles(const QString& text)
{
    const QString path = Database::databaseFilePath();
    // With write-ahead logging SQLite can hold fresh content in the -wal file alone, so the main
    // file is not enough.
    for (const QString& p : {path, path + "-wal", path + "-shm"}) {
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        // QString counts 16-bit units, hence twice the size in bytes: "44" gives four. The byte
        // order is that of the machine.
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
            return true;
    }
    return false;
}

// Writes rows the way an older build did, with the store closed.
void writeLegacyRows(const QList<QPair<QString, QString>>& rows)
{
    // Leaves the store closed on return; the caller has to reopen it before using any accessor.
    Database::destroyInstance();
    {
        // A connection name of its own keeps this apart from the default connection the other
        // queries use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "legacy");
        db.setDatabaseName(Database::databaseFilePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const auto& r : rows) {
            // A plain insert, so the same key can be given twice and ends up in two rows.
            q.prepare("insert into sys_val (key,value) values(:key,:value)");
            q.bindValue(":key", r.first);
            q.bindValue(":value", r.second);
            QVERIFY(q.exec());
        }
        q.finish();
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery of the connection alive here, which is why both live
    // in the inner block.
    QSqlDatabase::removeDatabase("legacy");
}
}

class tst_settingspasswords : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestDatabase::fresh(); }

    void passwordsGoToTheKeyring_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("throughAccessor");
        QTest::newRow("fw_pass accessor") << "fw_pass" << true;
        QTest::newRow("in_httpAuthPass accessor") << "in_httpAuthPass" << true;
        // Goes through SetDBSettings() directly instead of the accessor, and must end up in the
        // same place.
        QTest::newRow("fw_pass login popup") << "fw_pass" << false;
    }

    void passwordsGoToTheKeyring()
    {
        QFETCH(QString, key);
        QFETCH(bool, throughAccessor);
        // The key is part of the text, for example "Geheim-fw_pass-Wort-9f3a", so a hit in the
        // files can only come from this row's password.
        const QString secret = QStringLiteral("Geheim-%1-Wort-9f3a").arg(key);
        const auto get = [&] {
            return key == "fw_pass" ? settingsBase::getCloudPass() : settingsBase::getHttpAuthPass();
        };
        if (!throughAccessor)
            QVERIFY(Database::SetDBSettings(key, secret));
        else if (key == "fw_pass")
            settingsBase::setCloudPass(secret);
        else
            settingsBase::setHttpAuthPass(secret);
        settingsBase::setCloudUser("user@example.org"); // ordinary keys still reach the table

        QCOMPARE(get(), secret);
        QCOMPARE(Database::GetDBSettings(key), secret);
        QCOMPARE(TestDatabase::keyring().entries.value(key), secret);
        QCOMPARE(sysValRows(key), 0);
        QCOMPARE(sysValRows("fw_user"), 1);
        QVERIFY(!inFiles(secret));
        // Shows that the byte search does find stored text; without it the negative result above
        // would prove little.
        QVERIFY(inFiles("user@example.org"));

        // A later process reads it back from the keyring.
        TestDatabase::reopen();
        QCOMPARE(get(), secret);
        QVERIFY(!inFiles(secret));

        // Clearing it removes the keyring entry.
        Database::SetDBSettings(key, QString());
        QVERIFY(!TestDatabase::keyring().entries.contains(key));
        QCOMPARE(get(), QString());
    }

    void oldRowsAreMovedOutWhenTheFileOpens()
    {
        // fw_pass stands here twice on purpose: both its values have to leave the file, though
        // only the later one is kept.
        writeLegacyRows({{"fw_pass", "Alt-Cloud-Kennwort-1"},
                         {"in_httpAuthPass", "Alt-Http-Kennwort-2"},
                         {"fw_pass", "Neu-Cloud-Kennwort-3"},
                         {"volume", "44"}});
        // Proves the old rows really reached the file, so their absence after the reopen means
        // they were removed.
        QVERIFY(inFiles("Neu-Cloud-Kennwort-3"));
        TestDatabase::reopen();

        QCOMPARE(sysValRows("fw_pass"), 0);
        QCOMPARE(sysValRows("in_httpAuthPass"), 0);
        QCOMPARE(Database::GetDBSettings("volume"), QStringLiteral("44"));
        QCOMPARE(settingsBase::getCloudPass(), QStringLiteral("Neu-Cloud-Kennwort-3")); // the last row wins
        QCOMPARE(settingsBase::getHttpAuthPass(), QStringLiteral("Alt-Http-Kennwort-2"));
        QCOMPARE(TestDatabase::keyring().entries.value("fw_pass"), QStringLiteral("Neu-Cloud-Kennwort-3"));
        QCOMPARE(TestDatabase::keyring().entries.value("in_httpAuthPass"), QStringLiteral("Alt-Http-Kennwort-2"));
        // A deleted row is not enough, since SQLite can leave deleted content in free pages; hence
        // the search through the bytes.
        for (const char* s : {"Alt-Cloud-Kennwort-1", "Alt-Http-Kennwort-2", "Neu-Cloud-Kennwort-3"})
            QVERIFY2(!inFiles(s), s);
    }

    void theKeyringWinsOverAnOldRow()
    {
        // The entry is there before the store opens, so the move meets a key that already has a
        // value and must drop the row without overwriting it.
        TestDatabase::keyring().entries.insert("fw_pass", "Im-Schluesselbund");
        writeLegacyRows({{"fw_pass", "Veraltet-in-der-Tabelle"}});
        TestDatabase::reopen();
        QCOMPARE(settingsBase::getCloudPass(), QStringLiteral("Im-Schluesselbund"));
        QCOMPARE(sysValRows("fw_pass"), 0);
        QVERIFY(!inFiles("Veraltet-in-der-Tabelle"));
    }

    // A password still in the table leaves it only for a keyring that confirmed storing it:
    // without one it stays where it is, serves every session, and the log says why.
    void oldRowKeptWithoutAKeyring_data()
    {
        QTest::addColumn<bool>("keyringAnswers");
        QTest::newRow("no keyring") << false;
        QTest::newRow("keyring refuses the write") << true;
    }
    void oldRowKeptWithoutAKeyring()
    {
        QFETCH(bool, keyringAnswers);
        TestDatabase::keyring().available = keyringAnswers;
        // Set in both cases; with "no keyring" the missing keyring already prevents the write.
        TestDatabase::keyring().refusesWrites = true;
        writeLegacyRows({{"in_httpAuthPass", "Alt-ohne-Schluesselbund"}});
        // Starts the log anew, so what is read below was written by the reopen.
        QFile::remove(PlayerDaemonBase::logFilePath());
        TestDatabase::reopen();
        QCOMPARE(settingsBase::getHttpAuthPass(), QStringLiteral("Alt-ohne-Schluesselbund"));
        QCOMPARE(sysValRows("in_httpAuthPass"), 1);
        QVERIFY(TestDatabase::keyring().entries.isEmpty());
        QFile log(PlayerDaemonBase::logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        // The log names the key but, as the next check shows, not the password.
        QVERIFY2(logged.contains("in_httpAuthPass"), logged.constData());
        QVERIFY(!logged.contains("Alt-ohne-Schluesselbund"));

        // The next start finds it again; once a keyring takes it, the row goes.
        TestDatabase::reopen();
        QCOMPARE(settingsBase::getHttpAuthPass(), QStringLiteral("Alt-ohne-Schluesselbund"));
        TestDatabase::keyring().available = true;
        TestDatabase::keyring().refusesWrites = false;
        TestDatabase::reopen();
        QCOMPARE(sysValRows("in_httpAuthPass"), 0);
        QCOMPARE(TestDatabase::keyring().entries.value("in_httpAuthPass"), QStringLiteral("Alt-ohne-Schluesselbund"));
        QVERIFY(!inFiles("Alt-ohne-Schluesselbund"));
    }

    void withoutKeyringNewPasswordsLastOneSession()
    {
        TestDatabase::keyring().available = false;
        // Opens the store again with the keyring already gone, as a start without one would.
        TestDatabase::reopen();
        settingsBase::setCloudPass("Nur-fuer-diese-Sitzung");
        QCOMPARE(settingsBase::getCloudPass(), QStringLiteral("Nur-fuer-diese-Sitzung"));
        QCOMPARE(sysValRows("fw_pass"), 0);
        QVERIFY(!inFiles("Nur-fuer-diese-Sitzung"));
        QVERIFY(TestDatabase::keyring().entries.isEmpty());

        // Ends the session: the password was held neither in the table nor in the keyring, so the
        // getter comes back empty.
        TestDatabase::reopen();
        QCOMPARE(settingsBase::getCloudPass(), QString());
    }
};

HALVANA_TEST_MAIN_CORE(tst_settingspasswords)
#include "tst_settingspasswords.moc"
