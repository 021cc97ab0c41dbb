/*
 * Checks which addresses and folders may reach the desktop, and what the user sees when a link
 * cannot be opened. A handler installed in LinkOpener takes the desktop's place: it notes the URL
 * in a shared list and answers whether it was taken, so no browser starts. The list is emptied
 * before each test row, which lets its size count the calls of that row. Tests that change the
 * handler or the portal address put them back at their end, because later tests use the same
 * global state.
 */
#include "base/PortalUrl.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "kit/errorPopup.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

class tst_linkOpener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The handler captures this object, so cleanupTestCase() takes it out again before the
        // object goes away.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void cleanupTestCase() { LinkOpener::setHandler({}); }
    void init() { opened.clear(); }

    // What passes is http or https with a host. The other rows each miss one of these: another
    // scheme, no host, or a bare path.
    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://example.org/seite?a=1" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/x" << true;
        // Schemes are case-insensitive, and QUrl turns them to lower case when it parses.
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://server/share" << false;
        QTest::newRow("hostless http") << "http:///pfad" << false;
        QTest::newRow("relative") << "/kick_me_to?site=x" << false;
        QTest::newRow("launcher path") << "/usr/bin/xterm" << false;
        QTest::newRow("empty") << "" << false;
    }

    // The return value and the handler must agree: a refused address returns false and never gets
    // as far as the handler.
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
        // Created in every row, so that the file row names something that exists and is refused
        // for not being a folder.
        QFile file(dir.filePath("aufnahme.mp3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Stays empty in the row whose kind has no branch below.
        QString path;
        if (kind == "folder")
            path = dir.path();
        else if (kind == "missing")
            path = dir.filePath("fehlt");
        else if (kind == "file")
            path = file.fileName();
        QCOMPARE(LinkOpener::openFolder(path), accepted);
        QCOMPARE(opened.size(), accepted ? 1 : 0);
        // A folder is handed over as a file: URL with an absolute path, although openUrl() refuses
        // that scheme; openFolder() is thus the one way in for local paths here.
        if (accepted)
            QCOMPARE(opened.first(), QUrl::fromLocalFile(QDir(dir.path()).absolutePath()));
    }

    // A link the user clicked: when nothing opens it, an error popup over the window says so.
    void openForTheUser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browser"); // whether the desktop takes the link
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("popup");
        QTest::newRow("taken") << "https://example.org/hilfe" << true << true << false;
        QTest::newRow("no browser") << "https://example.org/hilfe" << false << true << true;
        QTest::newRow("refused address") << "file:///etc/passwd" << true << true << true;
        QTest::newRow("no browser, no window") << "https://example.org/hilfe" << false << false << false;
    }

    // Runs openUrlFor() with a handler that takes or declines the link, and with or without a
    // widget to show the error over.
    void openForTheUser()
    {
        QFETCH(QString, url);
        QFETCH(bool, browser);
        QFETCH(bool, withParent);
        QFETCH(bool, popup);
        LinkOpener::setHandler([this, browser](const QUrl& u) {
            opened << u;
            return browser;
        });
        QWidget window;
        window.resize(600, 400);
        // A child is passed instead of the window, to show that the popup still attaches to the
        // top-level window.
        QWidget* button = new QWidget(&window);
        window.show();
        const bool ok = LinkOpener::openUrlFor(withParent ? button : nullptr, QUrl(url));
        // Success needs a widget in this table and no popup. For the refused address the handler
        // would say yes, yet the result is false because it is not asked; without a browser and
        // window the result is false too, with no popup.
        QCOMPARE(ok, !popup && withParent);
        const QList<QWidget*> popups = PopupRegistry::instance()->popups();
        QCOMPARE(popups.size(), popup ? 1 : 0);
        if (popup) {
            auto* error = qobject_cast<errorPopup*>(popups.first());
            QVERIFY(error);
            QCOMPARE(error->parentWidget(), &window);
            QVERIFY(error->messageLabel()->text().startsWith("Die Seite konnte nicht geoeffnet werden."));
            // The pointer turns null when the popup is deleted. Waiting for that leaves the
            // registry empty for the next row's count.
            QPointer<errorPopup> gone(error);
            error->okButton()->click();
            QTRY_VERIFY(gone.isNull());
        }
        // The handler outlives this slot, so the accepting one must return before portalPages()
        // runs.
        LinkOpener::setHandler([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }

    void portalPages()
    {
        // PortalUrl::reset() follows each change of the variable, here and at the end, so that the
        // next address is built from the new setting.
        qputenv("HALVANA_PORTAL_URL", "http://127.0.0.1:9/basis");
        PortalUrl::reset();
        QVERIFY(LinkOpener::openPortalPage("/radio/radioaufnehmen/kalvoro-player"));
        // The base path is kept: a page that starts with a slash is appended after /basis and does
        // not replace it.
        QCOMPARE(opened.first(), QUrl("http://127.0.0.1:9/basis/radio/radioaufnehmen/kalvoro-player"));
        QUrlQuery query;
        query.addQueryItem("site", "channel");
        // The value contains & and =, which must arrive as %26 and %3D. Unencoded, the portal
        // would read x=1 as a parameter of its own.
        query.addQueryItem("id", "12&x=1");
        QCOMPARE(PortalUrl::page("kick_me_to", query).toString(QUrl::FullyEncoded),
                 QString("http://127.0.0.1:9/basis/kick_me_to?site=channel&id=12%26x%3D1"));
        qunsetenv("HALVANA_PORTAL_URL");
        PortalUrl::reset();
    }

private:
    // URLs the handler received since init(), in order of arrival.
    QList<QUrl> opened;
};

HALVANA_TEST_MAIN_GUI(tst_linkOpener)
#include "tst_linkOpener.moc"
