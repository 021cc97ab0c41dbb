/*
 * Takes pictures of a window or screen and stores them as PNG files named after the running test.
 * The in-process grabs pass a pixmap to save(), while ofXScreen() lets xwd dump the screen and
 * ffmpeg write the target. Both routes get their path from pathFor(), which calls folder() and so
 * creates the directory first.
 */
#include "support/Screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Turns a run of other characters into a single underscore, so a data tag with a slash cannot add
// a directory: "a b/c" becomes "a_b_c".
QString safe(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
}

QString save(const QPixmap& pixmap, const QString& name, QString* error)
{
    if (pixmap.isNull()) {
        setError(error, QStringLiteral("the screen gave no picture"));
        return QString();
    }
    const QString path = Screenshot::pathFor(name);
    if (!pixmap.save(path, "PNG")) {
        setError(error, QStringLiteral("cannot write %1").arg(path));
        return QString();
    }
    return path;
}
}

QString Screenshot::folder()
{
    // A second run of the same test (under other fonts) keeps its screenshots apart.
    QString root = QString::fromLocal8Bit(qgetenv("HALVANA_SCREENSHOT_DIR"));
    // The screenshot variable wins, then the build folder from the environment, then the one
    // compiled in. The application's name is added below in each case, which keeps test programs
    // apart.
    if (root.isEmpty()) {
        QString build = QString::fromLocal8Bit(qgetenv("HALVANA_BUILD_DIR"));
        if (build.isEmpty())
            build = QStringLiteral(HALVANA_TEST_BUILD_DIR);
        root = build + QStringLiteral("/screenshots");
    }
    const QString dir = root + QLatin1Char('/') + safe(QCoreApplication::applicationName());
    QDir().mkpath(dir);
    return dir;
}

QString Screenshot::pathFor(const QString& name)
{
    // Function "opens", tag "dark" and name "menu" give opens-dark-menu.png. Two pictures with the
    // same three parts share one path, so the later replaces the earlier.
    QStringList parts;
    if (const char* function = QTest::currentTestFunction())
        parts << QString::fromLatin1(function);
    if (const char* tag = QTest::currentDataTag())
        parts << QString::fromLatin1(tag);
    if (!name.isEmpty())
        parts << name;
    if (parts.isEmpty())
        parts << QStringLiteral("screen");
    return folder() + QLatin1Char('/') + safe(parts.join(QLatin1Char('-'))) + QStringLiteral(".png");
}

QString Screenshot::ofWindow(QWidget* widget, const QString& name, QString* error)
{
    // A widget that was not shown yet may have no native window, and the screen is looked up
    // through that handle below.
    if (!widget || !widget->window()->windowHandle()) {
        setError(error, QStringLiteral("the widget has no window on screen"));
        return QString();
    }
    QWidget* window = widget->window();
    QScreen* screen = window->windowHandle()->screen();
    return save(screen->grabWindow(window->winId()), name, error);
}

QString Screenshot::ofScreen(const QString& name, QString* error)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setError(error, QStringLiteral("no screen"));
        return QString();
    }
    // Window id 0 asks grabWindow() for the whole screen.
    return save(screen->grabWindow(0), name, error);
}

QString Screenshot::ofXScreen(const QString& name, QString* error)
{
    const QString path = pathFor(name);
    // Deletes the dump with its directory on each return below, so it must outlive the ffmpeg run.
    QTemporaryDir tmp;
    const QString dump = tmp.filePath(QStringLiteral("screen.xwd"));
    // ffmpeg's xwd reader wants a file it can seek in, not a pipe.
    auto run = [error](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted(5000)) {
            setError(error, QStringLiteral("cannot start %1 (packages x11-apps, ffmpeg)").arg(program));
            return false;
        }
        // An exit code means something only after a normal exit. A program still running after a
        // minute counts as failed, and p's destructor then kills it.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            setError(error,
                     QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAllStandardError())));
            return false;
        }
        return true;
    };
    if (!run(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), dump}))
        return QString();
    // With -y a rerun replaces the picture of the run before; ffmpeg would otherwise refuse an
    // existing file.
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
              QStringLiteral("-i"), dump, QStringLiteral("-frames:v"), QStringLiteral("1"), path}))
        return QString();
    return path;
}
