#include "app/PortalUrl.h"
#include "support/TestMain.h"
#include "ui/LinkOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class tst_linkOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void cleanupTestCase() { LinkOpener::setHandler({}); }
    void init() { opened.clear(); }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.org/seite?a=1" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        QTest::newRow("hostless http") << "http:///pfad" << false;
        QTest::newRow("relative") << "/kick_me_to?site=x" << false;
        QTest::newRow("launcher path") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }

    void urls()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(LinkOpener::openUrl(QUrl(url)), accepted);
        QCOMPARE(opened.size(), accepted ? 1 : 0);
    }

    void folders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("existing folder") << "folder" << true;
        QTest::newRow("missing folder") << "missing" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("empty path") << "empty" << false;
    }

    void folders()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("aufnahme.mp3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString path;
        if (kind == "folder")
            path = dir.path();
        else if (kind == "missing")
            path = dir.filePath("fehlt");
        else if (kind == "file")
            path = file.fileName();
        QCOMPARE(LinkOpener::openFolder(path), accepted);
        QCOMPARE(opened.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(opened.first(), QUrl::fromLocalFile(QDir(dir.path()).absolutePath()));
    }

    void portalPages()
    {
        qputenv("HALVANA_PORTAL_URL", "http://127.0.0.1:9/basis");
        PortalUrl::reset();
        QVERIFY(LinkOpener::openPortalPage("/radio/radioaufnehmen/kalvoro-player"));
        QCOMPARE(opened.first(), QUrl("http://127.0.0.1:9/basis/radio/radioaufnehmen/kalvoro-player"));
        QUrlQuery query;
        query.addQueryItem("site", "channel");
        query.addQueryItem("id", "12&x=1");
        QCOMPARE(PortalUrl::page("kick_me_to", query).toString(QUrl::FullyEncoded),
                 QString("http://127.0.0.1:9/basis/kick_me_to?site=channel&id=12%26x%3D1"));
        qunsetenv("HALVANA_PORTAL_URL");
        PortalUrl::reset();
    }

private:
    QList<QUrl> opened;
};

HALVANA_TEST_MAIN_GUI(tst_linkOpener)
#include "tst_linkOpener.moc"
