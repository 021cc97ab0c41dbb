#pragma once
// ffprobe and sox as the tests use them to check the audio files the program writes.
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace AudioTools {
// Standard output of a finished program, trimmed; exitCode -1 when it crashed or did not finish.
inline QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// "key=value" lines of ffprobe for the first audio stream.
inline QMap<QString, QString> probe(const QString& path)
{
    QMap<QString, QString> m;
    const QString out =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
             QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,sample_rate,channels,duration"),
             QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            m.insert(line.left(eq), line.mid(eq + 1));
    }
    return m;
}

// The length sox reads from the file, -1 when sox refuses it.
inline double soxSeconds(const QString& path)
{
    int code = -1;
    const QString out = run(QStringLiteral("sox"), {QStringLiteral("--i"), QStringLiteral("-D"), path}, &code);
    return code == 0 ? out.toDouble() : -1.0;
}
}
