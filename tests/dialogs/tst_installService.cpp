/*
 * Drives the popup that installs a service and checks what gets started and what becomes of the
 * typed password. initTestCase() hands a record path and a service name to the test service
 * through environment variables; the service writes a line to the record, which recorded() reads
 * back. A QtServiceController of the same name tells whether the install took effect. cleanup()
 * uninstalls and deletes the record, so one case doesn't see the results of another.
 */
#include "../ui/PopupTestHost.h"
#include "dialogs/installService.h"
#include "kit/PopupRegistry.h"
#include "service/control/QtServiceController.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

class tst_installService : public QObject
{
    Q_OBJECT

    PopupTestHost host;
    QTemporaryDir dir;

    QString recordPath() const { return dir.filePath("record.txt"); }
    // A record that can't be opened gives an empty list, which the cases read as "the service was
    // never started". Empty parts are skipped, so a final newline adds no entry.
    QStringList recorded() const
    {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(dir.isValid());
        QVERIFY(host.showActive());
        // Child processes inherit the environment, so this must be set before a popup starts the
        // service. The name has to match the one given to the controllers below.
        qputenv("HALVANA_TEST_SERVICE_RECORD", recordPath().toUtf8());
        qputenv("HALVANA_TEST_SERVICE_NAME", "halvanaInstallPopupTest");
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        QtServiceController("halvanaInstallPopupTest").uninstall();
        QFile::remove(recordPath());
        // The path is static and would otherwise carry over into the next case.
        installService::setServicePath(QString());
    }

    void defaultPath()
    {
        QCOMPARE(installService::servicePath(), QCoreApplication::applicationDirPath() + "/kalvoroService");
    }

    void installs_data()
    {
        QTest::addColumn<bool>("serviceExists");
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("button") << true << false;
        QTest::newRow("Return in the password field") << true << true;
        QTest::newRow("failed install") << false << false;
    }

    void installs()
    {
        QFETCH(bool, serviceExists);
        QFETCH(bool, byReturn);
        // Nothing creates "missing" in the temporary directory, so starting it fails.
        installService::setServicePath(serviceExists ? QString(HALVANA_TEST_SERVICE) : dir.filePath("missing"));

        QtServiceController controller("halvanaInstallPopupTest");
        // The popup deletes itself after closing, and the QPointer shows when.
        QPointer<installService> popup = new installService(&controller, &host, nullptr);
        QSignalSpy installed(popup.data(), &installService::did_installed);
        popup->show();
        QTRY_VERIFY(!popup->isAnimating());
        QCOMPARE(popup->passEdit()->echoMode(), QLineEdit::Password);
        popup->userEdit()->setText("dienst");
        popup->passEdit()->setText("geheim 123");
        if (byReturn) {
            popup->passEdit()->setFocus();
            QTest::keyClick(popup->passEdit(), Qt::Key_Return);
        } else {
            QTest::mouseClick(popup->installButton(), Qt::LeftButton);
        }
        // Counted without waiting: the signal comes while the click or key is handled, and it
        // comes for a failed install too.
        QCOMPARE(installed.size(), 1);
        // The password does not outlive the install.
        QVERIFY(popup.isNull() || popup->passEdit()->text().isEmpty());
        QTRY_VERIFY(popup.isNull());

        const QStringList lines = recorded();
        if (serviceExists) {
            QCOMPARE(lines.size(), 1);
            // The JSON array begins after a prefix of five characters.
            const QJsonArray args = QJsonDocument::fromJson(lines[0].mid(5).toUtf8()).array();
            QCOMPARE(args.size(), 2);
            QCOMPARE(args[1].toString(), QString("-i"));
            // Neither name nor password may go on the command line, where other processes could
            // read them.
            QVERIFY(!lines[0].contains("geheim") && !lines[0].contains("dienst"));
            QVERIFY(controller.isInstalled());
        } else {
            QVERIFY(lines.isEmpty());
        }
    }

    void closeClearsPassword()
    {
        QtServiceController controller("halvanaInstallPopupTest");
        QPointer<installService> popup = new installService(&controller, &host, nullptr);
        QSignalSpy installed(popup.data(), &installService::did_installed);
        popup->show();
        QTRY_VERIFY(!popup->isAnimating());
        popup->passEdit()->setText("geheim");
        popup->close();
        QVERIFY(popup.isNull() || popup->passEdit()->text().isEmpty());
        QTRY_VERIFY(popup.isNull());
        // Closing without installing reports nothing and starts nothing.
        QCOMPARE(installed.size(), 0);
        QVERIFY(recorded().isEmpty());
    }

    void accessibleNames()
    {
        // No controller is needed, as nothing is installed here.
        auto* popup = new installService(nullptr, &host, nullptr);
        QCOMPARE(popup->installButton()->accessibleName(), QString("Installieren"));
        QCOMPARE(popup->userEdit()->accessibleName(), QString("Anmeldename"));
        QCOMPARE(popup->passEdit()->accessibleName(), QString("Passwort"));
        QVERIFY(popup->closeButton() && !popup->closeButton()->accessibleName().isEmpty());
    }
};

HALVANA_TEST_MAIN_GUI(tst_installService)
#include "tst_installService.moc"
