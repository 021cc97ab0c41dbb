// The recording front end's tables and the base name of a recording file.
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "data/CanonicalName.h"

using namespace FrontEnd;

class tst_recordingnames : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        freshStore(dir->path(), QStringLiteral("MP3"));
    }

    void cleanup()
    {
        settle(50);
        Database::destroyInstance();
    }

    void baseName_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("raw");
        QTest::newRow("date first, channel for a missing title") << 0 << "" << 0 << 0 << "2016-05-14 - Sender Eisvogel";
        QTest::newRow("title first") << 1 << "" << 0 << 0 << "Sender Eisvogel - 2016-05-14";
        QTest::newRow("title") << 0 << "Abendjazz" << 0 << 0 << "2016-05-14 - Abendjazz";
        QTest::newRow("part 2 of 3") << 0 << "Abendjazz" << 2 << 3 << "2016-05-14 - Abendjazz Teil 2 von 3";
        QTest::newRow("one part: no suffix") << 0 << "Abendjazz" << 1 << 1 << "2016-05-14 - Abendjazz";
        // The whole name, suffix included, is made safe.
        QTest::newRow("unsafe title") << 1 << "Talk: Gäste/Gastgeber" << 1 << 2
                                      << "Talk: Gäste/Gastgeber - 2016-05-14 Teil 1 von 2";
    }

    void baseName()
    {
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(QString, raw);
        settingsBase::setRecordingFileNameFormat(format);
        const QDateTime start(QDate(2016, 5, 14), QTime(10, 0));
        const QString id = addRecording("5", "Sender Eisvogel", title, start, start.addSecs(3600), 0, part, parts);
        QModelIndex index;
        QObject ctx;
        connect(Database::instance(), &Database::localrecordingsDetailResp, &ctx, [&](QModelIndex i) { index = i; });
        Database::getLocalrecordingsDetails(id);
        QVERIFY(index.isValid());
        const QString name = audioPlayer::recordingBaseName(index);
        QCOMPARE(name, CanonicalName::make(raw));
        QVERIFY(!name.contains('/') && !name.contains(':'));
    }

    void qualityTable_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("hz");
        QTest::addColumn<bool>("vbr");
        QTest::newRow("0 is out of the table") << 0 << 256 << 48000 << false;
        QTest::newRow("1") << 1 << 256 << 48000 << true;
        QTest::newRow("2: 196, not 192") << 2 << 196 << 44000 << false;
        QTest::newRow("5") << 5 << 128 << 44000 << true;
        QTest::newRow("8") << 8 << 64 << 16000 << false;
        QTest::newRow("9") << 9 << 64 << 16000 << true;
        QTest::newRow("10 is out of the table") << 10 << 256 << 48000 << false;
    }

    void qualityTable()
    {
        QFETCH(int, quality);
        QFETCH(int, kbps);
        QFETCH(int, hz);
        QFETCH(bool, vbr);
        const audioPlayer::Quality q = audioPlayer::recordingQualityTable(quality);
        QCOMPARE(q.kbps, kbps);
        QCOMPARE(q.hz, hz);
        QCOMPARE(q.vbr, vbr);
    }

    // Part lengths; a setting outside the table keeps the previous recording's length.
    void partLengths()
    {
        const QList<int> expected = {0, 300, 600, 900, 1800, 3600, 5400};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(audioPlayer::recordingAutoCutTable(i), expected.at(i));
        QCOMPARE(audioPlayer::recordingAutoCutTable(7), -1);
        QCOMPARE(audioPlayer::recordingAutoCutTable(-1), -1);

        audioPlayer ap;
        settingsBase::setRecordingAutoCut(2);
        QVERIFY(ap.startRecording("erste", 0));
        QCOMPARE(ap.autoCutSeconds, 600);
        settingsBase::setRecordingAutoCut(9);
        QVERIFY(ap.startRecording("zweite", 0));
        QCOMPARE(ap.autoCutSeconds, 600);
        settingsBase::setRecordingAutoCut(0);
        QVERIFY(ap.startRecording("dritte", 0));
        QCOMPARE(ap.autoCutSeconds, 0);
        // Nothing played, so nothing was written.
        QCOMPARE(QDir(dir->path()).entryList({"*.mp3"}, QDir::Files), QStringList());
    }
};

HALVANA_TEST_MAIN_CORE(tst_recordingnames)
#include "tst_recordingnames.moc"
