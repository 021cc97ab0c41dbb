// The application icon on real X windows: what task bars, window switchers and docks read from
// _NET_WM_ICON (xprop), on the mini player and on any other top-level window of the program.
#include "app/gui/MyApplication.h"
#include "shell/miniPlayer.h"
#include "shell/playerWidget.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

namespace {
struct IconImage
{
    int width = 0;
    int height = 0;
    int visible = 0; // pixels with some opacity
};

// xprop's reading of a window property; maxBytes 0 keeps xprop's own limit.
QString xprop(WId window, const QStringList& arguments, int maxBytes = 0)
{
    QProcess process;
    QStringList args;
    if (maxBytes > 0)
        args << QStringLiteral("-len") << QString::number(maxBytes);
    args << QStringLiteral("-id") << QString::number(window) << arguments;
    process.start(QStringLiteral("xprop"), args);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

// The images of a window's _NET_WM_ICON, in the property's order.
QList<IconImage> iconImages(WId window)
{
    const QString text = xprop(window, {"-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON"}, 64 << 20);
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    QVector<quint32> values;
    for (const QString& part : text.mid(equals + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const quint32 v = part.trimmed().toUInt(&ok);
        if (!ok)
            return {};
        values << v;
    }
    QList<IconImage> images;
    int at = 0;
    while (at + 2 <= values.size()) {
        IconImage image{int(values[at]), int(values[at + 1]), 0};
        const int pixels = image.width * image.height;
        if (pixels <= 0 || at + 2 + pixels > values.size())
            break;
        for (int i = 0; i < pixels; ++i)
            image.visible += (values[at + 2 + i] >> 24) != 0;
        images << image;
        at += 2 + pixels;
    }
    return images;
}
}

class tst_windowIcon : public QObject
{
    Q_OBJECT

    // Every size the bundle renders, smallest first, each with something to see; and xprop's
    // plain reading (which stops after about 250 kB) shows whole images, not an empty value.
    void checkIcon(QWidget* window)
    {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QList<IconImage> images;
        QTRY_VERIFY((images = iconImages(window->winId())).size() == 6);
        QList<int> sizes;
        for (const IconImage& image : images) {
            QCOMPARE(image.width, image.height);
            QVERIFY2(image.visible > image.width * image.height / 2, qPrintable(QString::number(image.width)));
            sizes << image.width;
        }
        QCOMPARE(sizes, (QList<int>{16, 32, 48, 128, 256, 512}));
        const QString plain = xprop(window->winId(), {"_NET_WM_ICON"});
        QVERIFY2(plain.contains("Icon (16 x 16):") && plain.contains("Icon (32 x 32):"), qPrintable(plain.left(200)));
    }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        TestDatabase::fresh();
        MyApplication::installIcon(MyApplication::applicationIcon());
    }

    void miniPlayer()
    {
        QWidget host;
        auto* bar = new playerWidget(&host);
        QPointer<::miniPlayer> mini = new ::miniPlayer(bar);
        mini->show();
        checkIcon(mini);
        mini->close();
        QTRY_VERIFY(!mini);
    }

    // Dialogs of the system kind (the folder chooser) and every other window take it too.
    void anyOtherWindow()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        checkIcon(&window);
    }
};

HALVANA_TEST_MAIN_GUI(tst_windowIcon)
#include "tst_windowIcon.moc"
