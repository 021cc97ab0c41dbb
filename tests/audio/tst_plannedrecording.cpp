// Planned recordings as the recorder runs them: one self-deleting front end per row, no sound
// output, a station of the store (own) or of the portal (simulator) streaming from the stream server.
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "audio/MAC_FileWrite.h"
#include "data/RecordingStatus.h"
#include "support/AudioTools.h"
#include "support/FileSizeLimit.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <optional>

using namespace FrontEnd;

namespace {
QDateTime wholeSecondNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// Every file below folder except the log.
QStringList recordedFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.endsWith(QLatin1String("daemon.log")))
            files << f;
    }
    files.sort();
    return files;
}

double mp3Seconds(const QString& file)
{
    return QFileInfo(file).size() / 16000.0; // the fixture's 128 kbit/s
}

double wavSeconds(const QString& file)
{
    return (QFileInfo(file).size() - 44) / 352800.0;
}
}

class tst_plannedrecording : public QObject
{
    Q_OBJECT
    Servers servers;
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;

    QPointer<audioPlayer> startPlanned(const QString& id)
    {
        QPointer<audioPlayer> ap = new audioPlayer();
        ap->startPlannedRecording(id);
        return ap;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        qputenv("HALVANA_AUDIO", "null");
        QVERIFY2(servers.start(), "stream server or portal simulator did not start");
    }

    void init()
    {
        servers.resetPortal();
        dir = std::make_unique<QTemporaryDir>();
        folder = dir->path();
        freshStore(folder, QStringLiteral("MP3"));
    }

    void cleanup()
    {
        settle();
        Database::destroyInstance();
        Clock::setNow(QDateTime());
    }

    void endAlreadyPassed()
    {
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Sendung", now.addSecs(-120), now.addSecs(-60), 1);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY(ap.isNull());
        QCOMPARE(status(id), -4);
        QVERIFY(fileRows(id).isEmpty());
        QVERIFY(recordedFiles(folder).isEmpty());
        QVERIFY(frontEndLogLines().isEmpty());
    }

    void recordsFromStartToEnd_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("MP3") << "MP3";
        QTest::newRow("WAV") << "WAV";
    }

    // Plays from the take-up, records from the start time (on time: taken up 0.6 s into a second, a
    // look once a second from there began 0.6 s late), ends at the end time with status 2.
    void recordsFromStartToEnd()
    {
        QFETCH(QString, format);
        settingsBase::setRecordingFileFormat(format);
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        const QDateTime now = wholeSecondNow();
        Clock::setNow(now.addMSecs(600));
        const QDateTime start = now.addSecs(3);
        const QDateTime end = now.addSecs(6);
        const QString id = addRecording(station, "Sender", "Sendung", start, end, 0);

        QPointer<audioPlayer> ap = startPlanned(id);
        QCOMPARE(status(id), 1);
        QCOMPARE(ap->plannedId, id);
        QVERIFY(!ap->outputDevice); // no sound output in the recorder
        QTRY_VERIFY(ap->player);
        QTest::qWait(1500);
        QVERIFY(recordedFiles(folder).isEmpty()); // playing, not recording yet
        QCOMPARE(ap->mode, 1);
        QVERIFY(QTest::qWaitFor([&] { return ap && ap->mode == 2; }, 5000));
        const qint64 lateMs = start.msecsTo(Clock::now());
        QVERIFY2(lateMs >= 0 && lateMs <= 300, qPrintable(QStringLiteral("begun %1 ms after its start").arg(lateMs)));
        QVERIFY(qobject_cast<MAC_FileWrite*>(ap->outputDevice));
        QCOMPARE(status(id), 1);

        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 10000);
        QCOMPARE(status(id), 2);
        QCOMPARE(column(id, "endTime").toString(), stamp(end));
        const QString ext = format == "MP3" ? "mp3" : "wav";
        const QString file = folder + "/" + start.toString("yyyy-MM-dd") + " - Sendung." + ext;
        const QList<FileRow> rows = fileRows(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).filename, file);
        QCOMPARE(rows.at(0).index, 1);
        QCOMPARE(recordedFiles(folder), QStringList{file});
        // From the start time (or the first check after it) to the first check after the end.
        const double seconds = format == "MP3" ? mp3Seconds(file) : wavSeconds(file);
        QVERIFY2(seconds > 1.5 && seconds < 5.5, qPrintable(QString::number(seconds)));
        if (format == "MP3") {
            const QByteArray got = readAll(file);
            QCOMPARE(uchar(got.at(0)), uchar(0xFF));
        }
        const QString base = start.toString("yyyy-MM-dd") + " - Sendung";
        QCOMPARE(frontEndLogLines(),
                 QStringList({"start recording " + base, "audioPlayer::startRecording aufnahme starten..." + file,
                              "audioPlayer::onFileCreated ..." + file}));
    }

    // The recorder quits: it stops each running recording before its end. The file is complete at
    // once and playable; the row says the recording did not run to its end (-3) and keeps its
    // planned end.
    void stopDuringRecording()
    {
        settingsBase::setRecordingFileFormat("WAV");
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Jetzt", now.addSecs(-1), now.addSecs(600), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(fileRows(id).size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(fileRows(id).at(0).filename).size() > 44 + 352800, 10000);
        QSignalSpy finished(ap.data(), &audioPlayer::recordingFinished);
        ap->stop();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(status(id), -3);
        QCOMPARE(column(id, "endTime").toString(), stamp(now.addSecs(600)));
        // The header states the audio that is in the file.
        const QString file = fileRows(id).at(0).filename;
        const QByteArray wav = readAll(file);
        QVERIFY(wav.size() > 44 + 352800);
        const int data = wav.indexOf("data");
        quint32 dataBytes = 0;
        memcpy(&dataBytes, wav.constData() + data + 4, 4);
        QCOMPARE(qint64(dataBytes), qint64(wav.size() - data - 8));
        const QMap<QString, QString> probe = AudioTools::probe(file);
        QCOMPARE(probe.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
        QVERIFY2(probe.value(QStringLiteral("duration")).toDouble() >= 1.0,
                 qPrintable(probe.value(QStringLiteral("duration"))));
        delete ap.data();
        settle();
        QCOMPARE(status(id), -3);
        QCOMPARE(fileRows(id).size(), 1);
    }

    // A station that never answers: the writer made no file, so the row fails instead of finishing.
    void streamNeverDelivered()
    {
        const int closedPort =
            QJsonDocument::fromJson(servers.stream.get("/control/info")).object().value("closed_port").toInt();
        const QString station =
            addOwnStation("Sender", QStringLiteral("http://127.0.0.1:%1/stream.mp3").arg(closedPort));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Sendung", now.addSecs(-1), now.addSecs(3), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 10000);
        QCOMPARE(status(id), -2);
        QVERIFY(fileRows(id).isEmpty());
        QVERIFY(recordedFiles(folder).isEmpty());
        const QStringList log = frontEndLogLines();
        QCOMPARE(log.size(), 2);
        QVERIFY(log.at(0).startsWith("start recording "));
        QVERIFY(log.at(1).startsWith("audioPlayer::startRecording aufnahme starten..."));
    }

    // Parts of 300 s from a stream served as fast as it is read: base, base_01, base_02 in order,
    // each holding its 300 s; the row stays running until the end.
    void autoCutParts()
    {
        settingsBase::setRecordingAutoCut(1);
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=burst"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Lang", now.addSecs(-1), now.addSecs(600), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(fileRows(id).size() >= 3, 120000);
        QCOMPARE(status(id), 1);
        QVERIFY(ap);
        // A new end time in the row takes effect at the next check.
        QSqlQuery q;
        q.prepare("update localRecordings set endTime = :end where id = :id");
        q.bindValue(":end", stamp(wholeSecondNow().addSecs(-1)));
        q.bindValue(":id", id);
        QVERIFY(q.exec());
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 10000);
        QCOMPARE(status(id), 2);

        const QString base = folder + "/" + now.addSecs(-1).toString("yyyy-MM-dd") + " - Lang";
        const QList<FileRow> rows = fileRows(id);
        QVERIFY(rows.size() >= 3);
        const QStringList expected = {base + ".mp3", base + "_01.mp3", base + "_02.mp3"};
        QStringList rowFiles;
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).index, i + 1);
            rowFiles << rows.at(i).filename;
        }
        QCOMPARE(rowFiles.mid(0, 3), expected);
        QCOMPARE(recordedFiles(folder), rowFiles);
        for (int i = 0; i < 2; ++i) {
            const double seconds = mp3Seconds(expected.at(i));
            QVERIFY2(seconds >= 300.0 && seconds < 304.0, qPrintable(QString::number(seconds)));
        }
    }

    // An AAC station with the MP3 setting is recorded as WAV, and so are its later parts: their
    // names end in ".wav" and skip a ".wav" name another recording holds.
    void partsAfterWavFallbackAreWav()
    {
        settingsBase::setRecordingAutoCut(99); // outside the table: the part length set below stays
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s.aac?pace=real"));
        const QDateTime now = wholeSecondNow();
        const QDateTime start = now.addSecs(2);
        const QString id = addRecording(station, "Sender", "Teile", start, now.addSecs(10), 0);
        const QString base = folder + "/" + start.toString("yyyy-MM-dd") + " - Teile";
        {
            QFile other(base + "_01.wav");
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("another recording");
        }
        QPointer<audioPlayer> ap = startPlanned(id);
        ap->autoCutSeconds = 1;
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 30000);
        QCOMPARE(status(id), 2);

        const QList<FileRow> rows = fileRows(id);
        QVERIFY2(rows.size() >= 3, qPrintable(QString::number(rows.size())));
        QStringList rowFiles;
        for (const FileRow& r : rows)
            rowFiles << r.filename;
        QCOMPARE(rowFiles.mid(0, 3), (QStringList{base + ".wav", base + "_02.wav", base + "_03.wav"}));
        QCOMPARE(readAll(base + "_01.wav"), QByteArray("another recording"));
        QStringList expectedOnDisk = rowFiles;
        expectedOnDisk << base + "_01.wav";
        expectedOnDisk.sort();
        QCOMPARE(recordedFiles(folder), expectedOnDisk); // no ".mp3" anywhere
        for (int i = 0; i < rows.size() - 1; ++i) {
            const QString f = rowFiles.at(i);
            QCOMPARE(AudioTools::probe(f).value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
            // Cut at the second that passes the part length.
            const double seconds = wavSeconds(f);
            QVERIFY2(seconds >= 2.0 && seconds < 2.5, qPrintable(f + ": " + QString::number(seconds)));
        }
    }

    // Neither the recording folder nor the fallback folder takes a file: the recording ends at once,
    // not as "stream unreachable" (the stream was there) but with -50, or -3 when an earlier run
    // left a file; the log names the folder.
    void noWritableFolder_data()
    {
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<int>("after");
        QTest::newRow("no earlier file") << false << -50;
        QTest::newRow("an earlier file") << true << -3;
    }
    void noWritableFolder()
    {
        QFETCH(bool, earlierFile);
        QFETCH(int, after);
        // A folder below a plain file cannot be made, whoever runs the test.
        QFile blocker(folder + "/keine-mappe");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        settingsBase::setRecordingFolder(folder + "/keine-mappe/Aufnahmen");
        const QString fallback = folder + "/keine-mappe/Ersatz";
        Database::SetDBSettings(QStringLiteral("re_getDefaultFolder"), fallback);

        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Nirgends", now.addSecs(-1), now.addSecs(20), 0);
        if (earlierFile)
            addFileRow(id, folder + "/frueher.mp3", 1);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 25000);
        QVERIFY2(QDateTime::currentDateTime() < now.addSecs(20),
                 qPrintable(logTexts().join('\n'))); // before its planned end
        settle();
        QCOMPARE(status(id), after);
        QCOMPARE(fileRows(id).size(), earlierFile ? 1 : 0);
        QVERIFY(recordedFiles(folder).filter(".mp3").isEmpty() && recordedFiles(folder).filter(".wav").isEmpty());
        const QStringList log = logTexts();
        QVERIFY2(
            log.contains(
                QStringLiteral("aufnahme %1: keine Datei angelegt, Ordner nicht beschreibbar: %2").arg(id, fallback)),
            qPrintable(log.join('\n')));
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^aufnahme %1 beendet mit ").arg(id))),
                 QStringList{QStringLiteral("aufnahme %1 beendet mit %2 (%3)")
                                 .arg(id)
                                 .arg(after)
                                 .arg(RecordingStatus::text(after))});
    }

    // The log of a planned recording: one line when its stream cannot be opened and one at its
    // end, each with the row's id and the status it ends with; a recording that runs has only
    // the end.
    void logsFailureAndEnd_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("after");
        QTest::newRow("answers 404") << "/stream/keiner.mp3" << -2;
        QTest::newRow("nobody listens") << "closed" << -2;
        QTest::newRow("records") << "/stream/stream_10s_128k.mp3?pace=real" << 2;
    }
    void logsFailureAndEnd()
    {
        QFETCH(QString, path);
        QFETCH(int, after);
        QString url = servers.streamUrl(path);
        if (path == "closed") {
            const int port =
                QJsonDocument::fromJson(servers.stream.get("/control/info")).object().value("closed_port").toInt();
            url = QStringLiteral("http://127.0.0.1:%1/stream.mp3").arg(port);
        }
        const QString station = addOwnStation("Sender", url);
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Protokoll", now.addSecs(-1), now.addSecs(3), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 15000);
        settle();
        QCOMPARE(status(id), after);
        const QStringList mine = logTexts().filter(QRegularExpression(QStringLiteral("^aufnahme %1\\b").arg(id)));
        QStringList expected;
        if (after != 2)
            expected << QStringLiteral("aufnahme %1: Stream nicht erreichbar, endet mit %2").arg(id).arg(after);
        expected
            << QStringLiteral("aufnahme %1 beendet mit %2 (%3)").arg(id).arg(after).arg(RecordingStatus::text(after));
        QCOMPARE(mine, expected);
    }

    // An unwritable recording folder: the fallback folder, where base .. base_09 are taken.
    void fallbackFolderAndFreeNames()
    {
        QFile blocker(folder + "/keine-mappe");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString badFolder = folder + "/keine-mappe/Aufnahmen";
        settingsBase::setRecordingFolder(badFolder);
        const QString fallback = folder + "/fallback";
        QVERIFY(QDir().mkpath(fallback));

        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Frei", now.addSecs(-1), now.addSecs(2), 0);
        const QString base = now.addSecs(-1).toString("yyyy-MM-dd") + " - Frei";
        QStringList taken;
        for (int n = 0; n < 10; ++n) {
            const QString name = fallback + "/" + base + (n == 0 ? QString() : QString("_0%1").arg(n)) + ".mp3";
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("taken");
            taken << name;
        }
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 10000);
        const QString file = fallback + "/" + base + "_10.mp3";
        QCOMPARE(status(id), 2);
        QCOMPARE(fileRows(id).size(), 1);
        QCOMPARE(fileRows(id).at(0).filename, file);
        QVERIFY(QFileInfo(file).size() > 0);
        for (const QString& t : taken)
            QCOMPARE(readAll(t), QByteArray("taken"));
        const QString first = badFolder + "/" + base + ".mp3";
        QCOMPARE(frontEndLogLines(),
                 QStringList({"start recording " + base, "audioPlayer::startRecording aufnahme starten..." + first,
                              "audioPlayer::startRecording unable to write to " + first + ". Retry with fallback...",
                              "audioPlayer::startRecording aufnahme starten..." + file,
                              "audioPlayer::onFileCreated ..." + file}));
    }

    // The row is taken up after its start with the station cached: the writer is attached while
    // the stream opens and must not be attached again when it starts (each buffer written once).
    void cachedStationTakenUpAfterStart()
    {
        servers.setStation(
            "4701",
            QJsonArray{QJsonObject{{"id", 47011}, {"url", "{stream}/stream_10s_128k.mp3?pace=real&metaint=8192"}}});
        QSignalSpy details(Database::instance(), &Database::stationDetailResp);
        Database::getStationDetails("4701");
        QTRY_VERIFY_WITH_TIMEOUT(details.count() > 0, 10000);

        const QDateTime now = wholeSecondNow();
        const QString id = addRecording("4701", "Sender 4701", "Cache", now.addSecs(-5), now.addSecs(3), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QVERIFY(ap->openThread); // opening
        QVERIFY(ap->writer);     // and the writer already made
        QCOMPARE(ap->mode, 2);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 10000);

        QCOMPARE(status(id), 2);
        const QList<FileRow> rows = fileRows(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(recordedFiles(folder), QStringList{rows.at(0).filename});
        const QByteArray served = readAll(TestEnv::fixture("stream_10s_128k.mp3"));
        const QByteArray got = readAll(rows.at(0).filename);
        QVERIFY2(got.size() > 16000, qPrintable(QString::number(got.size())));
        // A run of the looping stream, byte for byte: no buffer twice, nothing cut away.
        const QByteArray cycle = served + served + served;
        const int at = cycle.indexOf(got.left(4096));
        QVERIFY(at >= 0);
        QVERIFY(cycle.mid(at).startsWith(got.left(served.size())));
        int created = 0;
        for (const QString& l : frontEndLogLines())
            created += l.startsWith("audioPlayer::onFileCreated ...") ? 1 : 0;
        QCOMPARE(created, 1);
    }

    // A write that fails for want of space (the file size limit stands in for a full disk): the
    // error reaches the front end as kind 5 and as the log line, and the recording ends at once
    // with 3, its file kept.
    void writerErrorReachesFrontEnd()
    {
        settingsBase::setRecordingFileFormat("WAV");
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Voll", now.addSecs(-1), now.addSecs(8), 0);

        // Lifted also when a check below fails, so the next tests can write.
        std::optional<FileSizeLimit> limit;
        limit.emplace(512 * 1024);

        QPointer<audioPlayer> ap = startPlanned(id);
        QSignalSpy infos(ap.data(), &audioPlayer::info);
        auto writeErrors = [&] {
            QStringList texts;
            for (const QList<QVariant>& s : infos)
                if (s.at(0).value<playerWidgetBase::INFOTYPE>() == playerWidgetBase::RECORDERROR)
                    texts << s.at(1).toString();
            return texts;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!writeErrors().isEmpty(), 10000);
        limit.reset();

        const QString file = folder + "/" + now.addSecs(-1).toString("yyyy-MM-dd") + " - Voll.wav";
        QCOMPARE(writeErrors(), QStringList{"Datei kann nicht geschrieben werden. " + file});
        QVERIFY(frontEndLogLines().contains("audioPlayer::onError ..." + file));
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 5000);
        QVERIFY(QDateTime::currentDateTime() < now.addSecs(8)); // before its planned end
        QCOMPARE(status(id), 3);
        QCOMPARE(fileRows(id).size(), 1);
        const QByteArray wav = readAll(file);
        const int data = wav.indexOf("data");
        QVERIFY(data > 0 && wav.size() > 44 + 352800);
        quint32 dataBytes = 0;
        memcpy(&dataBytes, wav.constData() + data + 4, 4);
        QCOMPARE(qint64(dataBytes), qint64(wav.size() - data - 8));
    }

    // A station that drops twice during a 60 s recording (each of its first two connections ends
    // after 15 s): the stream is opened again each time, the one file goes on across the drops,
    // and the row ends with -3, as part of the span is missing.
    void streamDropsAreReopened()
    {
        audioPlayer::setReopenDelays(2000, 30000);
        servers.stream.get("/control/reset");
        const QString path = "/stream/stream_10s_128k.mp3";
        const QString station =
            addOwnStation("Sender", servers.streamUrl(path + "?pace=real&limit=240000&limit_first=2"));
        const QDateTime now = wholeSecondNow();
        const QString id = addRecording(station, "Sender", "Wackelig", now.addSecs(-1), now.addSecs(60), 0);
        QPointer<audioPlayer> ap = startPlanned(id);
        QTRY_VERIFY_WITH_TIMEOUT(ap.isNull(), 75000);

        QCOMPARE(status(id), -3);
        const QList<FileRow> rows = fileRows(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(recordedFiles(folder), QStringList{rows.at(0).filename});
        const int requests =
            QJsonDocument::fromJson(servers.stream.get("/control/counts")).object().value(path).toInt();
        QCOMPARE(requests, 3);
        // Both dropped connections whole, and audio of the third after them; the file starts
        // with a frame and has no gap larger than the back-off.
        const double seconds = mp3Seconds(rows.at(0).filename);
        QVERIFY2(seconds > 40 && seconds < 60, qPrintable(QString::number(seconds)));
        QCOMPARE(uchar(readAll(rows.at(0).filename).at(0)), uchar(0xFF));
        QCOMPARE(logTexts().filter(QRegularExpression("^Verbindung zum Sender verloren")).size(), 2);
    }
};

HALVANA_TEST_MAIN_CORE(tst_plannedrecording)
#include "tst_plannedrecording.moc"
