/*
 * Checks where the program keeps its data, socket and lock, how the log is written, escaped and
 * rotated, and which portal addresses are accepted. The log path, the clock and the environment
 * belong to the whole process, so tests that change them collect their results and reset that
 * state before comparing. The executable is also its own helper: main looks for a child argument
 * first, and some tests start the program again with one to get a second writer or a separate
 * stderr.
 */
#include "base/Clock.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "base/PortalUrl.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Child mode: "--log-child <path> <tag> <count>" appends count lines to the log at path.
static int runLogChild(const QStringList& args)
{
    PlayerDaemonBase::setLogFilePath(args.at(2));
    // Index 0 is the program and 1 the mode, so path, tag and count sit at 2, 3 and 4; main checks
    // for five arguments before calling. A count that is no number becomes 0 and writes nothing.
    const int count = args.at(4).toInt();
    for (int i = 0; i < count; ++i)
        PlayerDaemonBase::AddToLog(QStringLiteral("%1 line %2").arg(args.at(3)).arg(i));
    return 0;
}

static int modeOf(const QString& path)
{
    // Gives only the nine permission bits, without file type or sticky bit, so a result can be
    // compared with an octal literal. A failed stat gives -1, which equals no mode a test expects.
    // stat follows links, so for a link the mode is that of its target.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

class tst_placesandlog : public QObject
{
    Q_OBJECT
private slots:
    void dataFolderIsPrivate()
    {
        const QString folder = Places::dataFolder();
        QVERIFY(folder.startsWith(TestEnv::home()));
        QVERIFY(folder.endsWith(QLatin1String("/kalvoro-Player")));
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(Places::databasePath(), folder + QStringLiteral("/halvana_db.db"));
        QCOMPARE(Places::logFilePath(), folder + QStringLiteral("/interfaceOut/daemon.log"));
    }

    void socketFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        QCOMPARE(Places::socketPath(QStringLiteral("kalvoro-Zurovo4Halvana")),
                 QString::fromLocal8Bit(saved) + QStringLiteral("/kalvoro-Zurovo4Halvana"));
        // Without XDG_RUNTIME_DIR (as in CI) a private folder below the temp folder is used.
        qunsetenv("XDG_RUNTIME_DIR");
        const QString fallback = Places::runtimeFolder();
        // Restored before the checks, because a failing QVERIFY returns from the function at once
        // and would leave the variable unset for the tests after it.
        qputenv("XDG_RUNTIME_DIR", saved);
        QVERIFY(fallback.startsWith(QDir::tempPath()));
        QVERIFY(QFileInfo(fallback).isDir());
        QCOMPARE(modeOf(fallback), 0700);
        QCOMPARE(QFileInfo(fallback).ownerId(), ::getuid());
    }

    // XDG_RUNTIME_DIR is taken only as a real folder of this user that nobody else may enter;
    // anything else falls back to the private folder below the temp folder. The recorder's lock
    // never lies there: the runtime folder may be emptied while the recorder lives.
    void runtimeFolderChoice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("private folder of ours") << "private" << true;
        QTest::newRow("group may enter") << "0750" << false;
        QTest::newRow("others may enter") << "0701" << false;
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's folder") << "stranger" << false;
    }
    void runtimeFolderChoice()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QString candidate = dir.path() + QStringLiteral("/rt");
        const QString target = dir.path() + QStringLiteral("/target");
        // The target exists for every kind but matters only for "link". It gets mode 0700 so that
        // it would qualify by itself; the link is then the one reason left for a refusal.
        QVERIFY(QDir().mkpath(target));
        ::chmod(QFile::encodeName(target).constData(), 0700);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(target, candidate));
        } else if (kind == QLatin1String("file")) {
            QFile f(candidate);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(QDir().mkpath(candidate));
            // "private" and "stranger" both get 0700, so the stranger's folder differs only in its
            // owner. The mode is set by chmod after the folder is made, because the mode from
            // mkpath depends on the umask.
            const int mode = kind == QLatin1String("0750") ? 0750 : kind == QLatin1String("0701") ? 0701 : 0700;
            ::chmod(QFile::encodeName(candidate).constData(), mode_t(mode));
            if (kind == QLatin1String("stranger")) {
                // Only root may give a folder away, so for other users this row is skipped. The
                // environment has not been touched yet, so leaving here needs no cleanup.
                if (::getuid() != 0)
                    QSKIP("making another user's folder needs root");
                QCOMPARE(::chown(QFile::encodeName(candidate).constData(), 65534, 65534), 0);
            }
        }
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_RUNTIME_DIR");
        // Taken with the variable unset, as the yardstick for the refused rows: a refused folder
        // must lead to exactly the same place as no setting at all.
        const QString fallback = Places::runtimeFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(candidate));
        const QString chosen = Places::runtimeFolder();
        const QString socket = Places::socketPath(QStringLiteral("s"));
        // Asked for while the candidate is still set, so the last check shows that even an
        // accepted runtime folder does not draw the lock away from the data folder.
        const QString lock = Places::recorderLockPath();
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(chosen, used ? candidate : fallback);
        QCOMPARE(socket, chosen + QStringLiteral("/s"));
        QCOMPARE(QFileInfo(lock).absolutePath(), Places::dataFolder());
    }

    void logLineFormat()
    {
        QTemporaryDir dir;
        // Nothing here creates interfaceOut, so the logging code has to make the folder itself
        // before the file can be read back.
        const QString path = dir.path() + QStringLiteral("/interfaceOut/daemon.log");
        PlayerDaemonBase::setLogFilePath(path);
        // With the clock frozen the time stamp is known and the whole file can be compared byte
        // for byte, including the line end, which is "\n\r" in that order, and the UTF-8 form of
        // the umlaut.
        Clock::freezeAt(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        PlayerDaemonBase::AddToLog(QStringLiteral("Aufnahme gestartet: Müller"));
        PlayerDaemonBase::AddToLog(QStringLiteral("zweite"));
        Clock::setNow(QDateTime());
        PlayerDaemonBase::setLogFilePath(QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QStringLiteral("2026-03-04T05:06:07 Aufnahme gestartet: Müller\n\r"
                                             "2026-03-04T05:06:07 zweite\n\r")
                                  .toUtf8());
    }

    // Whatever a text from outside holds, each call stays one line: control characters are
    // written as escapes, everything else as it is.
    void logEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR LF forging a line") << QStringLiteral("Folge\r\n2026-03-04T05:06:07 gefälscht")
                                              << QByteArray("Folge\\x0d\\x0a2026-03-04T05:06:07 gef\xc3\xa4lscht");
        // The NUL must not end the text: the b behind it has to reach the file too.
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QByteArray("a\\x00b");
        QTest::newRow("tab, escape, DEL") << QStringLiteral("a\tb\x1b[2Jc\x7f") << QByteArray("a\\x09b\\x1b[2Jc\\x7f");
        // The character is joined on as a QChar because inside a literal the b after \x85 would be
        // read as one more hex digit.
        QTest::newRow("C1 next line") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")
                                      << QByteArray("a\\x85b");
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029)
            << QByteArray("a\\u2028b\\u2029");
        // A backslash is not doubled. Typed text such as \x00 therefore looks in the log just like
        // an escaped NUL, and the original cannot be rebuilt from the log with certainty.
        QTest::newRow("plain text, backslash and umlauts stay")
            << QStringLiteral("C:\\x00 Müller") << QByteArray("C:\\x00 M\xc3\xbcller");
    }
    void logEscapesControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/daemon.log");
        PlayerDaemonBase::setLogFilePath(path);
        Clock::freezeAt(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        PlayerDaemonBase::AddToLog(text);
        Clock::setNow(QDateTime());
        PlayerDaemonBase::setLogFilePath(QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "2026-03-04T05:06:07 " + written + "\n\r");
    }

    void twoProcessesLoseNoLine()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/daemon.log");
        const int perProcess = 300;
        QProcess a, b;
        const QString self = QCoreApplication::applicationFilePath();
        a.start(self, {QStringLiteral("--log-child"), path, QStringLiteral("A"), QString::number(perProcess)});
        // Started before the first child is waited for, so that both can append to the same file
        // at the same time.
        b.start(self, {QStringLiteral("--log-child"), path, QStringLiteral("B"), QString::number(perProcess)});
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line ends in "\n\r", so the split leaves an empty piece after the last one;
        // SkipEmptyParts drops it and the count comes to 600.
        const QStringList entries = QString::fromUtf8(f.readAll()).split(QStringLiteral("\n\r"), Qt::SkipEmptyParts);
        QCOMPARE(entries.size(), 2 * perProcess);
        // The pattern is anchored at both ends, so two lines run into each other or a torn one
        // fails even if the count happens to be right.
        const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d [AB] line \\d+$"));
        for (const QString& e : entries)
            QVERIFY2(shape.match(e).hasMatch(), qPrintable(e));
        // With 600 entries, all of them from A or B, 300 from A leaves 300 for B.
        QCOMPARE(entries.filter(QStringLiteral("A line")).size(), perProcess);
    }

    // Past its cap the log moves to ".1" (replacing the older one) and a new one begins, so the
    // log never holds more than two files' worth however long the recorder runs.
    void logRotation_data()
    {
        QTest::addColumn<qint64>("startBytes");
        QTest::addColumn<bool>("olderExists");
        QTest::addColumn<bool>("rotated");
        const qint64 cap = PlayerDaemonBase::maxLogBytes;
        QTest::newRow("below the cap") << cap - 100 << false << false;
        // The size before the write decides, and only a size above the cap rotates. A log of
        // exactly the cap still takes the 25 bytes of the new line and ends at cap + 25; one byte
        // more at the start and the log moves away first.
        QTest::newRow("at the cap") << cap << false << false;
        QTest::newRow("past the cap") << cap + 1 << false << true;
        QTest::newRow("past the cap, older file replaced") << cap + 1 << true << true;
    }
    void logRotation()
    {
        QFETCH(qint64, startBytes);
        QFETCH(bool, olderExists);
        QFETCH(bool, rotated);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/daemon.log");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // resize gives the file its length without writing the content. The block closes it
            // again before the log is used.
            QVERIFY(f.resize(startBytes));
        }
        if (olderExists) {
            QFile older(path + QStringLiteral(".1"));
            QVERIFY(older.open(QIODevice::WriteOnly));
            // Three bytes are enough to tell the files apart: after the rotation ".1" must have
            // startBytes, so the old content cannot have survived.
            older.write("old");
        }
        PlayerDaemonBase::setLogFilePath(path);
        PlayerDaemonBase::AddToLog(QStringLiteral("neu"));
        PlayerDaemonBase::setLogFilePath(QString());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (rotated) {
            QVERIFY(f.readAll().endsWith(" neu\n\r"));
            // The clock is not frozen here, but a stamp of this form is 19 characters long at any
            // time, so the sample line has the right size: 19 + 1 + 3 + 2 = 25 bytes. The new file
            // therefore holds this one line and nothing of the old log.
            QCOMPARE(f.size(), qint64(QByteArray("2026-01-01T00:00:00 neu\n\r").size()));
            QCOMPARE(QFileInfo(path + QStringLiteral(".1")).size(), startBytes);
        } else {
            QVERIFY(f.size() > startBytes);
            QCOMPARE(QFileInfo::exists(path + QStringLiteral(".1")), olderExists);
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".2")));
    }

    void unwritableLogGoesToStderr()
    {
        QTemporaryDir dir;
        // A regular file where the folder should be: the folder cannot be created.
        QFile blocker(dir.path() + QStringLiteral("/interfaceOut"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess p;
        // A child process is used so that its stderr can be read on its own. Its exit code must
        // still be 0: a log that cannot be written does not stop the program.
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--log-child"), dir.path() + QStringLiteral("/interfaceOut/daemon.log"),
                 QStringLiteral("X"), QStringLiteral("1")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.startsWith(QLatin1String("Could not open logfile for writing: ")), qPrintable(err));
        QVERIFY(err.endsWith(QLatin1Char('\n')));
    }

    void portalUrlRules_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("expectedBase");
        // The refused rows expect this same value, so a refused setting counts as no setting. An
        // empty env column stands for an unset variable.
        const QString def = PortalUrl::buildDefault();
        QTest::newRow("unset uses the https default") << QString() << def;
        QTest::newRow("https override") << "https://portal.example.org"
                                        << "https://portal.example.org";
        QTest::newRow("http loopback accepted") << "http://127.0.0.1:8080"
                                                << "http://127.0.0.1:8080";
        // The slash at the end is dropped; otherwise the interface path, which starts with one,
        // would follow a double slash.
        QTest::newRow("http localhost accepted") << "http://localhost:8080/"
                                                 << "http://localhost:8080";
        QTest::newRow("http remote refused") << "http://portal.example.org" << def;
        QTest::newRow("other scheme refused") << "ftp://127.0.0.1" << def;
        QTest::newRow("garbage refused") << "not a url" << def;
    }
    void portalUrlRules()
    {
        QFETCH(QString, env);
        QFETCH(QString, expectedBase);
        const QByteArray saved = qgetenv("HALVANA_PORTAL_URL");
        if (env.isEmpty())
            qunsetenv("HALVANA_PORTAL_URL");
        else
            qputenv("HALVANA_PORTAL_URL", env.toUtf8());
        // Called after every change of the variable: here before the base is read, and again once
        // the old value is back, so that the later tests do not start from this row's setting.
        PortalUrl::reset();
        const QString base = PortalUrl::base().toString();
        const QString web = PortalUrl::webInterface().toString();
        qputenv("HALVANA_PORTAL_URL", saved);
        PortalUrl::reset();
        QVERIFY(PortalUrl::buildDefault().startsWith(QLatin1String("https://")));
        QCOMPARE(base, expectedBase);
        QCOMPARE(web, expectedBase + QStringLiteral("/interfaces/kalvoro_mobile_interface.json"));
    }

    // Without configuration the program talks to nobody: the default host is of the reserved
    // top-level domain that never resolves.
    void defaultPortalCannotResolve()
    {
        const QUrl def(PortalUrl::buildDefault());
        QCOMPARE(def.scheme(), QStringLiteral("https"));
        QVERIFY2(def.host().endsWith(QLatin1String(".invalid")), qPrintable(def.host()));
    }

    void portalUrlRefusalIsReported()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVANA_PORTAL_URL"), QStringLiteral("http://portal.example.org"));
        // The variable is changed only in the child's environment, so this process needs no
        // restoring. The child prints the address it ended up with to stdout, while the notice is
        // expected on stderr, so the two can be checked apart.
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--portal-child")});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(out, PortalUrl::buildDefault());
        QVERIFY2(err.contains(QLatin1String("HALVANA_PORTAL_URL ignored")), qPrintable(err));
    }
};

int main(int argc, char** argv)
{
    // Runs before the application object exists and ahead of the mode checks, so the child modes
    // get the same set-up as the tests.
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes return before QTest sees the arguments, which it would otherwise try to read
    // as its own options. The size checks come first because at() needs a valid index.
    if (args.size() >= 5 && args.at(1) == QLatin1String("--log-child"))
        return runLogChild(args);
    if (args.size() >= 2 && args.at(1) == QLatin1String("--portal-child")) {
        printf("%s\n", qPrintable(PortalUrl::base().toString()));
        return 0;
    }
    tst_placesandlog tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_placesandlog.moc"
