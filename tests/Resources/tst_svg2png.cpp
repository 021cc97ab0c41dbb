/*
 * Runs the renderer as a separate process and judges it by exit code, error output and the PNG it
 * writes. initTestCase has to find the tool and the circle drawing first, since the other tests
 * build their command lines from these two paths. Output goes to a temporary folder that is
 * removed with the test object.
 */
#include "support/TestMain.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

// The build-time renderer, run as the build runs it.
class tst_svg2png : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString tool;
    QString circleSvg;

    // Returns the exit code, or -1 if the tool does not start, crashes or takes longer than 30
    // seconds. As the tests expect 0, 1 or 2, -1 always fails. After a failed wait *errors is left
    // untouched.
    int run(const QStringList& args, QString* errors = nullptr)
    {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(30000))
            return -1;
        if (errors)
            *errors = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // An unset variable gives an empty path, which the next check rejects.
        tool = qEnvironmentVariable("HALVANA_SVG2PNG");
        QVERIFY2(QFile::exists(tool), "HALVANA_SVG2PNG does not name the built renderer");
        circleSvg = QFINDTESTDATA("fixtures/circle.svg");
        QVERIFY(!circleSvg.isEmpty());
    }

    // A 32-pixel circle drawn in the template colour: the template cut keeps two values, the
    // colour image keeps its soft edge but moves the template value aside.
    void antiAliasedCircle_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("isTemplate");
        QTest::newRow("template, own size") << QStringList{"template"} << QSize(32, 32) << true;
        QTest::newRow("template, 64x48") << QStringList{"64x48", "template"} << QSize(64, 48) << true;
        QTest::newRow("colour, own size") << QStringList{"colour"} << QSize(32, 32) << false;
        QTest::newRow("colour by default, 16x16") << QStringList{"16x16"} << QSize(16, 16) << false;
    }
    void antiAliasedCircle()
    {
        QFETCH(QStringList, options);
        QFETCH(QSize, size);
        QFETCH(bool, isTemplate);
        // The file is named after the row, so rows do not overwrite each other: "template, 64x48"
        // writes "template,_64x48.png".
        const QString out = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".png");
        QString errors;
        QCOMPARE(run(QStringList{circleSvg, out} + options, &errors), 0);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));

        const QImage image = QImage(out).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), size);
        QSet<QRgb> values;
        int partial = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                values.insert(px);
                // Counts the pixels of the soft edge, those neither clear nor opaque.
                partial += qAlpha(px) > 0 && qAlpha(px) < 255;
            }
        if (isTemplate) {
            // Comparing whole sets demands both values and no third: clear pixels around the
            // circle, the opaque template colour inside.
            QCOMPARE(values, (QSet<QRgb>{0u, 0xff8684a4u}));
        } else {
            QVERIFY2(partial > 0, "the anti-aliased edge was lost");
            QVERIFY(!values.contains(0xff8684a4u));
            // The circle's inside is shifted by one step of blue, from a4 to a5, so the colour
            // image no longer holds the value that marks a template.
            QVERIFY(values.contains(0xff8684a5u));
        }
    }

    void badCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // Exit code 2 stands for arguments the tool cannot use, 1 for a drawing it cannot read or
        // a file it cannot write.
        QTest::newRow("no arguments") << QStringList{} << 2;
        QTest::newRow("unknown kind") << QStringList{"@circle", "@out", "sepia"} << 2;
        QTest::newRow("zero size") << QStringList{"@circle", "@out", "0x16"} << 2;
        QTest::newRow("missing drawing") << QStringList{"@missing", "@out"} << 1;
        QTest::newRow("unwritable output") << QStringList{"@circle", "/nonexistent-folder/x.png"} << 1;
    }
    void badCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        // The rows hold placeholders for paths in the temporary folder and for the fixture; other
        // arguments pass through unchanged.
        for (QString& a : args) {
            if (a == QLatin1String("@circle"))
                a = circleSvg;
            else if (a == QLatin1String("@missing"))
                a = dir.filePath("missing.svg");
            else if (a == QLatin1String("@out"))
                a = dir.filePath("bad.png");
        }
        QString errors;
        QCOMPARE(run(args, &errors), exitCode);
        QVERIFY(!errors.isEmpty());
        // The rows share this name, so a file left behind by one of them would also fail those
        // after it.
        QVERIFY(!QFile::exists(dir.filePath("bad.png")));
    }
};

HALVANA_TEST_MAIN_CORE(tst_svg2png)
#include "tst_svg2png.moc"
