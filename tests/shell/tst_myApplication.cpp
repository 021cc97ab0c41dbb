#include "app/Globals.h"
#include "app/gui/MyApplication.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "ui/PlayerMain.h"

#include <QFileOpenEvent>
#include <QSignalSpy>
#include <QtTest>

class tst_myApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestDatabase::fresh(); }
    void cleanupTestCase() { delete PlayerMain::instance(); }

    void fileOpenGivesCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        // What the desktop delivered comes back when it does not parse; a URL that parses has none.
        QTest::newRow("blank and bars") << "dazivid:|channelid|42 x"
                                        << "dazivid:\\dazivid:|channelid|42 x";
        QTest::newRow("umlaut") << "dazivid:|podcast| http://h/ä"
                                << "dazivid:\\dazivid:|podcast| http://h/ä";
        QTest::newRow("parses") << "dazivid:abc"
                                << "dazivid:\\";
    }

    // Posted like the desktop's event: the text goes to the window as a command.
    void fileOpenGivesCommand()
    {
        QFETCH(QString, text);
        QFETCH(QString, command);
        auto* app = qobject_cast<MyApplication*>(qApp);
        QVERIFY(app);
        QSignalSpy calls(app, &MyApplication::externCall);
        QCoreApplication::postEvent(app, new QFileOpenEvent(QUrl(text, QUrl::StrictMode)));
        QVERIFY(calls.wait(5000));
        QCOMPARE(calls.first().first().toString(), command);
        QVERIFY(PlayerMain::exists());
    }

    void fontsAndIcon()
    {
        MyApplication::loadFonts();
        QVERIFY(!normalFont.isEmpty());
        QVERIFY(!boldFont.isEmpty());
        QVERIFY(!listeFont.isEmpty());
        QVERIFY(normalFont != boldFont);
        const QIcon icon = MyApplication::applicationIcon();
        QCOMPARE(icon.availableSizes().size(), 6);
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    MyApplication app(argc, argv);
    tst_myApplication tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_myApplication.moc"
