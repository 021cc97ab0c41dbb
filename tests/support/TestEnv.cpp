#include "support/TestEnv.h"

#include <QDir>
#include <QMetaMethod>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

namespace {
QTemporaryDir* gHome = nullptr;

// The home goes with the test process: hundreds of test runs a pass would otherwise fill /tmp.
void removeHome()
{
    delete gHome;
    gHome = nullptr;
}

QString envOr(const char* name, const QString& fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}
}

void TestEnv::setUp()
{
    if (gHome)
        return;
    gHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/halvana-test-XXXXXX"));
    std::atexit(removeHome);
    const QString h = gHome->path();
    QDir(h).mkpath(QStringLiteral(".local/share"));
    QDir(h).mkpath(QStringLiteral(".config"));
    QDir(h).mkpath(QStringLiteral(".cache"));
    QDir(h).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(h + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", h.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (h + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (h + QStringLiteral("/.cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (h + QStringLiteral("/runtime")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests never reach the user's keyring; a test that needs one installs a stand-in.
    if (qEnvironmentVariableIsEmpty("HALVANA_KEYRING"))
        qputenv("HALVANA_KEYRING", "memory");
    // Never reach a user's own sound server, and never let libpulse spawn one: without the
    // private daemon of the test command, sound goes nowhere (the player falls back to its null output).
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", (h + QStringLiteral("/runtime/no-pulse-server")).toLocal8Bit().prepend("unix:"));
    // The portal is never the real one in tests unless a test points it elsewhere.
    if (qEnvironmentVariableIsEmpty("HALVANA_PORTAL_URL"))
        qputenv("HALVANA_PORTAL_URL", "http://127.0.0.1:9");
}

void TestEnv::setLogicalDpi(int dpi)
{
    // Qt's own switch: every platform plugin (offscreen, xcb) then reports this logical DPI.
    qputenv("QT_FONT_DPI", QByteArray::number(dpi));
}

QString TestEnv::home()
{
    return gHome ? gHome->path() : QDir::homePath();
}

QString TestEnv::sourceDir()
{
    return envOr("HALVANA_SOURCE_DIR", QStringLiteral(HALVANA_TEST_SOURCE_DIR));
}

QString TestEnv::python()
{
    return envOr("HALVANA_PYTHON", QStringLiteral("python3"));
}

QString TestEnv::fixturesDir()
{
    return envOr("HALVANA_FIXTURES", QStringLiteral(HALVANA_TEST_BUILD_DIR "/fixtures"));
}

QString TestEnv::fixture(const QString& name)
{
    return fixturesDir() + QLatin1Char('/') + name;
}

QString TestEnv::programPath()
{
    return envOr("HALVANA_BIN", QStringLiteral(HALVANA_TEST_BUILD_DIR "/bin/halvanaRecorder"));
}

bool TestEnv::privatePulseAvailable(QString* why)
{
    if (qEnvironmentVariableIsEmpty("HALVANA_PULSE_DIR") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        if (why)
            *why = QStringLiteral("no private PulseAudio daemon (run the tests through scripts/run-tests.sh)");
        return false;
    }
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!p.waitForFinished(5000) || p.exitCode() != 0) {
        if (why)
            *why = QStringLiteral("the private PulseAudio daemon does not answer at %1")
                       .arg(QString::fromLocal8Bit(qgetenv("PULSE_SERVER")));
        return false;
    }
    return true;
}

QStringList TestEnv::arguments(const QObject& test, int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QStringList part = QString::fromLatin1(qgetenv("HALVANA_TEST_PART")).split(QLatin1Char('/'));
    const int k = part.value(0).toInt();
    const int n = part.size() == 2 ? part.value(1).toInt() : 0;
    if (n < 1 || k < 1 || k > n)
        return args;
    // Options only (their values included): a named function runs as asked.
    for (const QString& a : args.mid(1))
        if (!a.startsWith(QLatin1Char('-')) && !a.contains(QLatin1Char('.')) && !a.contains(QLatin1Char('/')))
            return args;
    const QMetaObject* meta = test.metaObject();
    const QStringList fixed = {QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"),
                               QStringLiteral("init"), QStringLiteral("cleanup")};
    int index = 0;
    for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
        const QMetaMethod method = meta->method(m);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || fixed.contains(name) || name.endsWith(QLatin1String("_data")))
            continue;
        if (index++ % n == k - 1)
            args << name;
    }
    return args;
}
