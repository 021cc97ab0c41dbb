// Playing the files of local recordings through the front end: titles, missing files, seeking
// and the end of a file (null sound output at real speed).
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>

using namespace FrontEnd;

namespace {
// Takes the texts of one kind from the recorded info signals, whose arguments are the kind and the
// text. Order is kept within the kind; how the kinds were mixed is lost.
QStringList texts(const QSignalSpy& spy, playerWidgetBase::INFOTYPE kind)
{
    QStringList out;
    for (const QList<QVariant>& s : spy)
        if (s.at(0).value<playerWidgetBase::INFOTYPE>() == kind)
            out << s.at(1).toString();
    return out;
}
}

class tst_localplayback : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Declared after dir, so it is destroyed first and the player is gone before its files are
    // removed.
    std::unique_ptr<audioPlayer> ap;

    // Returns an empty string when the copy fails, which includes a target that already exists,
    // since QFile::copy() does not overwrite.
    QString copyFixture(const QString& name, const QString& as)
    {
        const QString path = dir->path() + "/" + as;
        return QFile::copy(TestEnv::fixture(name), path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // Has to be set before init() builds the first audioPlayer.
        qputenv("HALVANA_AUDIO", "null");
        // Day names must not follow the system's language.
        QLocale::setDefault(QLocale::c());
    }

    void init()
    {
        // The assignment also deletes the previous directory with its files; cleanup() has let go
        // of the player and the database by then.
        dir = std::make_unique<QTemporaryDir>();
        freshStore(dir->path(), QStringLiteral("WAV"));
        ap = std::make_unique<audioPlayer>();
    }

    void cleanup()
    {
        // The player goes first and the database last, so no player is left when the database
        // instance is destroyed.
        ap.reset();
        settle();
        Database::destroyInstance();
    }

    void titlesAndMissingFiles_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("fileIndex");
        QTest::addColumn<bool>("fileOnDisk");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        // fileIndex counts from 0 and the title from 1, so index 1 of two files reads 2/2. With
        // part 0 the title shows the date, otherwise the part. An empty status means that the file
        // plays.
        QTest::newRow("dated, second of two files") << 0 << 0 << 2 << 1 << true << "Montag, 16.05.2016 (Datei 2/2)"
                                                    << "";
        QTest::newRow("part 1 of 2, three files") << 1 << 2 << 3 << 0 << true << "Folge 1/2 (Datei 1/3)"
                                                  << "";
        // The title is still built from the bad index, 2 + 1 = 3, before the file is reported as
        // not found.
        QTest::newRow("index beyond the files") << 0 << 0 << 2 << 2 << true << "Montag, 16.05.2016 (Datei 3/2)"
                                                << "Datei nicht gefunden";
        QTest::newRow("negative index") << 0 << 0 << 1 << -1 << true << "Montag, 16.05.2016 (Datei 0/1)"
                                        << "Datei nicht gefunden";
        // With no file and no part to number, nothing is left to show, so no title is expected at
        // all.
        QTest::newRow("no files, one part") << 0 << 1 << 0 << 0 << true << ""
                                            << "Datei nicht gefunden";
        QTest::newRow("no files, part 2 of 3") << 2 << 3 << 0 << 0 << true << "Folge 2/3"
                                               << "Datei nicht gefunden";
        QTest::newRow("file row, file gone") << 0 << 0 << 1 << 0 << false << "Montag, 16.05.2016 (Datei 1/1)"
                                             << "Datei nicht gefunden";
    }

    void titlesAndMissingFiles()
    {
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(int, files);
        QFETCH(int, fileIndex);
        QFETCH(bool, fileOnDisk);
        QFETCH(QString, title);
        QFETCH(QString, status);
        const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
        const QString id = addRecording("-1", "Sender", "Sendung", start, start.addSecs(3600), 2, part, parts);
        // With fileOnDisk false the row names a path at which no file was made. Rows are numbered
        // from 1 here, while playlocalRecording() counts from 0.
        for (int i = 0; i < files; ++i) {
            QString path = dir->path() + QString("/teil_%1.mp3").arg(i);
            if (fileOnDisk)
                path = copyFixture("sine440_128k_stereo.mp3", QString("teil_%1.mp3").arg(i));
            addFileRow(id, path, i + 1);
        }
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        // The test does not wait after this call, so the titles and statuses checked below must
        // have been sent by the time it returns.
        ap->playlocalRecording(id, fileIndex);
        QCOMPARE(texts(spy, playerWidgetBase::STATUS).first(), QString("Lade..."));
        QStringList titles = texts(spy, playerWidgetBase::STREAMTITLE);
        QCOMPARE(titles.first(), QString()); // the reset of the display
        titles.removeFirst();
        // An empty expected title means that no message followed the reset, not that a second
        // empty one came.
        QCOMPARE(titles, title.isEmpty() ? QStringList() : QStringList{title});
        const QStringList statuses = texts(spy, playerWidgetBase::STATUS);
        if (status.isEmpty()) {
            // Cleared, then the file's codec as the player core announces it.
            QCOMPARE(statuses.mid(0, 3), QStringList({"Lade...", "", ".mp3"}));
        } else {
            QCOMPARE(statuses, QStringList({"Lade...", status}));
        }
        // The player object exists only when a file was found, while the output device below is
        // there in the failing rows too.
        QCOMPARE(bool(ap->player), status.isEmpty());
        QVERIFY(qobject_cast<cWavOutput*>(ap->outputDevice));
    }

    void invalidId()
    {
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        // An invalid id is turned down before loading starts: the one status is the error, without
        // the "Lade..." of the other cases.
        ap->playlocalRecording(QVariant(), 0);
        QCOMPARE(texts(spy, playerWidgetBase::STATUS), QStringList{"keine gueltige Datei"});
        QVERIFY(!ap->player);
    }

    // Seeking within the file moves the position; beyond its end changes nothing; the natural end
    // gives one endOfFile(true), a user stop endOfFile(false), a stop with nothing playing none.
    void seekAndEnd()
    {
        const QString file = copyFixture("stream_10s_128k.mp3", "lang.mp3");
        const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
        const QString id = addRecording("-1", "Sender", "Sendung", start, start.addSecs(10), 2);
        addFileRow(id, file, 1);
        QSignalSpy ends(ap.get(), &audioPlayer::endOfFile);
        QList<int> positions;
        connect(ap.get(), &audioPlayer::timeChanged, this, [&positions](int pos, int) { positions << pos; });

        ap->stop();
        QCOMPARE(ends.count(), 0);

        QElapsedTimer clock;
        clock.start();
        ap->playlocalRecording(id, 0);
        QVERIFY(ap->player);
        QTRY_VERIFY(!positions.isEmpty() && positions.last() >= 1);
        // Had this seek been carried out, the position would have jumped or the file ended. After
        // 400 ms it should stand between 1 and 2, well below 4.
        ap->seek(100); // beyond the end
        QTest::qWait(400);
        QVERIFY2(positions.last() < 4, qPrintable(QString::number(positions.last())));
        ap->seek(6);
        QTRY_VERIFY(positions.last() >= 6);
        // From second 6 about 4 s are left and they pass in real time, so the wait is longer than
        // the default of 5 s. In total 1 + 0.4 + 4 s make about 5.4 s, inside the limits below,
        // while the full 10 s would exceed them.
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
        QCOMPARE(ends.at(0).at(0).toBool(), true);
        // About 4 s of the 10 were skipped.
        QVERIFY2(clock.elapsed() > 4500 && clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!ap->player);
        // Leaves time for a second end signal, which the next check would then catch.
        QTest::qWait(300);
        QCOMPARE(ends.count(), 1);

        // The same audioPlayer must be able to start again after a natural end.
        ap->playlocalRecording(id, 0);
        QTRY_VERIFY(positions.last() >= 1);
        ap->stop();
        // Checked without waiting: stop() has to send the signal before it returns.
        QCOMPARE(ends.count(), 2);
        QCOMPARE(ends.at(1).at(0).toBool(), false);
    }
};

HALVANA_TEST_MAIN_CORE(tst_localplayback)
#include "tst_localplayback.moc"
