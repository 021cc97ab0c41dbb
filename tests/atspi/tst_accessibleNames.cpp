/*
 * Shows a gallery of image buttons and has a Python script look for their tool tips as names on
 * the accessibility bus. The script is run again until it exits with 0 or a minute has passed.
 */
#include "WidgetGallery.h"

#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSignalSpy>

class tst_accessibleNames : public QObject
{
    Q_OBJECT

    QString m_lastOutput;

    // One query from a fresh process (pyatspi never reconnects); its exit code.
    int query(const QStringList& names)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{TestEnv::sourceDir() + QStringLiteral("/tests/support/atspi_buttons.py"),
                                 QCoreApplication::applicationName()}
                         + names);
        // Waiting on the signal keeps this program's event loop running, so it can answer the bus
        // while the script asks; a blocking waitForFinished would not. A script that cannot start
        // never emits finished and ends in the timeout.
        QSignalSpy finished(&python, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        if (!finished.wait(30000)) {
            python.kill();
            python.waitForFinished();
            return -1;
        }
        m_lastOutput = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
        return python.exitCode();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QProcess::ExitStatus>();
        TestDatabase::fresh();
    }

    void imageButtonsAreNamedOnTheBus()
    {
        WidgetGallery gallery;
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QStringList names;
        for (customButton* button : qAsConst(gallery.buttons))
            names << button->toolTip();
        // Makes sure the list holds a known tool tip with an umlaut, so the query cannot pass on
        // an empty list.
        QVERIFY(names.contains(QStringLiteral("nächster Track")));
        // The first query starts the bus; the program joins it a moment later.
        QTRY_VERIFY2_WITH_TIMEOUT(query(names) == 0, qPrintable(m_lastOutput), 60000);
    }
};

HALVANA_TEST_MAIN_GUI(tst_accessibleNames)
#include "tst_accessibleNames.moc"
