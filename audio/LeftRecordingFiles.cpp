#include "audio/LeftRecordingFiles.h"

#include "audio/RecordingFileMark.h"
#include "audio/audioPlayer.h"
#include "base/AsciiDate.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/RecordingFolders.h"
#include "data/RecordingJournal.h"
#include "data/RecordingRowWrites.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"
#include "data/StoreWriteQueue.h"
#include "data/kalvoroDataModel.h"
#include "platform/FreeFileName.h"
#include "platform/WavFileWriter.h"
#include "platform/WavSizeRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace {
struct KnownFiles
{
    QSet<QString> all; // every file some row names or a waiting write will name, cleaned
    QStringList own;   // those of the row asked about
};

// False when the store cannot be read (then nothing is adopted rather than a file twice).
bool knownFiles(const QString& id, KnownFiles* known)
{
    const qlonglong row = id.toLongLong();
    QSqlQuery q;
    q.prepare(QStringLiteral("select filename, localRecordingId from localRecording_files"));
    if (!SqlExec::run(q))
        return false;
    while (q.next()) {
        const QString file = QDir::cleanPath(q.value(0).toString());
        known->all.insert(file);
        if (q.value(1).toLongLong() == row)
            known->own << file;
    }
    for (const QString& file : StoreWriteQueue::instance()->filesWaiting())
        known->all.insert(file);
    for (const RecordingJournal::Entry& e : StoreWriteQueue::instance()->writesWaiting(id))
        if (e.op == QLatin1String("file"))
            known->own << QDir::cleanPath(e.file);
    for (const RecordingJournal::Entry& e : RecordingJournal::pending()) {
        if (e.op != QLatin1String("file"))
            continue;
        known->all.insert(QDir::cleanPath(e.file));
        if (e.id.toLongLong() == row)
            known->own << QDir::cleanPath(e.file);
    }
    return true;
}

struct Span
{
    QDateTime from;
    QDateTime to;
    bool holds(const QDateTime& t) const { return !(t < from) && !(to < t); }
};

// The times of the other rows whose files get the same names: a file whose first sound lies in
// one of them may be theirs.
QList<Span> rivals(const QString& id, const QString& baseName, const QDateTime& start)
{
    QList<Span> spans;
    QSqlQuery q;
    q.prepare(QStringLiteral("select id from localRecordings where id <> ? AND substr(startTime, 1, 8) = ?"));
    q.addBindValue(id.toLongLong());
    q.addBindValue(AsciiDate::format(start, QStringLiteral("yyyyMMdd")));
    if (!SqlExec::run(q))
        return spans;
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    q.finish();
    for (const QString& other : qAsConst(ids)) {
        const QModelIndex row = Database::instance()->getLocalRecordingDetailsFromHash(other);
        if (!row.isValid() || audioPlayer::recordingBaseName(row) != baseName)
            continue;
        const QDateTime from = row.data(kalvoroDataModel::StartTimeRole).toDateTime();
        const QDateTime to = row.data(kalvoroDataModel::EndTimeRole).toDateTime();
        spans.append({from.addSecs(-LeftRecordingFiles::StartSlackSeconds), to});
    }
    return spans;
}

int mp3BitRateKbps(const QByteArray& head)
{
    static const int mpeg1Layer3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg1Layer2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int mpeg2Layer23[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
    for (int i = 0; i + 3 < head.size(); ++i) {
        if (b[i] != 0xff || (b[i + 1] & 0xe0) != 0xe0)
            continue;
        const int version = (b[i + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (b[i + 1] >> 1) & 3;   // 1 layer III, 2 layer II
        const int rate = (b[i + 2] >> 4) & 15;
        const int sampling = (b[i + 2] >> 2) & 3;
        if (version == 1 || sampling == 3 || (layer != 1 && layer != 2))
            continue;
        const int kbps = version == 3 ? (layer == 1 ? mpeg1Layer3[rate] : mpeg1Layer2[rate]) : mpeg2Layer23[rate];
        if (kbps > 0)
            return kbps;
    }
    return 0;
}
}

double LeftRecordingFiles::secondsOfSound(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = file.size();
    if (path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        // The writer's WAV: its head, then 32-bit float stereo at 44100 Hz.
        return size > WavFileWriter::kHeaderBytes
                   ? (size - WavFileWriter::kHeaderBytes)
                         / double(WavFileWriter::kSampleRate * WavFileWriter::kBytesPerFrame)
                   : -1;
    }
    const int kbps = mp3BitRateKbps(file.read(65536));
    return kbps > 0 ? size * 8.0 / (kbps * 1000.0) : -1;
}

QStringList LeftRecordingFiles::find(const QString& id, const QString& baseName, const QStringList& folders,
                                     const QDateTime& start, const QDateTime& end)
{
    if (baseName.isEmpty() || !start.isValid())
        return {};
    KnownFiles known;
    if (!knownFiles(id, &known))
        return {};
    const QString ownId = QString::number(id.toLongLong());
    // The writer's names: the base, or the base with a free-name number, as MP3 or as WAV.
    const QRegularExpression name(
        QStringLiteral("^%1(?:_(0[1-9]|[1-9][0-9]+))?\\.(?:mp3|wav)$").arg(QRegularExpression::escape(baseName)));
    QList<QPair<QString, QDateTime>> found;
    QStringList seenFolders;
    bool rivalsRead = false;
    QList<Span> others;
    for (const QString& folder : folders) {
        const QString dir = QDir::cleanPath(folder);
        if (folder.isEmpty() || seenFolders.contains(dir))
            continue;
        seenFolders << dir;
        const QString first = dir + QLatin1Char('/') + baseName + QStringLiteral(".mp3");
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // In the order the writer takes them: the base, then by number.
        auto number = [&name](const QString& n) { return name.match(n).captured(1).toInt(); };
        names.erase(
            std::remove_if(names.begin(), names.end(), [&name](const QString& n) { return !name.match(n).hasMatch(); }),
            names.end());
        std::stable_sort(names.begin(), names.end(),
                         [&number](const QString& a, const QString& b) { return number(a) < number(b); });
        // Where the writer went on for this row: after the row's own files here, the first free
        // number then, and every number taken from there on. A number no file holds ends that
        // run: the writer would have taken it, so a file beyond it is not the writer's for this row.
        int from = 0;
        for (const QString& own : qAsConst(known.own))
            from = qMax(from, FreeFileName::numberOf(first, own) + 1);
        QSet<int> taken;
        for (const QString& n : qAsConst(names))
            taken.insert(number(n));
        int runEnd = from;
        while (taken.contains(runEnd))
            ++runEnd;
        for (const QString& n : qAsConst(names)) {
            const QString path = QDir::cleanPath(dir + QLatin1Char('/') + n);
            const QFileInfo info(path);
            // A row from the journal names the file by its resolved path.
            if (info.isSymLink() || !info.isFile() || info.size() <= 0 || known.all.contains(path)
                || known.all.contains(RecordingFolders::resolved(path)))
                continue;
            const QDateTime written = info.lastModified();
            if (!(start < written))
                continue;
            if (end.isValid() && end.addSecs(EndSlackSeconds) < written)
                continue;
            QString markedFor;
            const RecordingFileMark::State mark = RecordingFileMark::read(path, &markedFor);
            // Made for another row, or not made by the recorder at all (the user's own file).
            if (mark == RecordingFileMark::State::Unmarked
                || (mark == RecordingFileMark::State::Marked && markedFor != ownId))
                continue;
            if (mark == RecordingFileMark::State::Unsupported) {
                // Without a mark only a name the writer would have made for this row, ...
                const int k = number(n);
                if (k < from || k >= runEnd)
                    continue;
                // ... whose first sound lies in the row's time and in no other row's of the name.
                const double seconds = secondsOfSound(path);
                if (seconds < 0)
                    continue;
                const QDateTime firstSound = written.addMSecs(-qint64(seconds * 1000));
                if (!Span{start.addSecs(-StartSlackSeconds), end.isValid() ? end : written}.holds(firstSound))
                    continue;
                if (!rivalsRead) {
                    others = rivals(id, baseName, start);
                    rivalsRead = true;
                }
                if (std::any_of(others.begin(), others.end(),
                                [&firstSound](const Span& s) { return s.holds(firstSound); }))
                    continue;
            }
            found.append({path, written});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    QStringList files;
    for (const auto& c : qAsConst(found))
        files << c.first;
    return files;
}

int LeftRecordingFiles::statusFromFiles(const QStringList& files, const QDateTime& plannedEnd)
{
    QDateTime lastWrite;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Only a regular file of its own counts; a link could name anything.
        if (!info.isFile() || info.isSymLink() || info.size() <= 0)
            continue;
        if (!lastWrite.isValid() || info.lastModified() > lastWrite)
            lastWrite = info.lastModified();
    }
    if (!lastWrite.isValid())
        return RecordingStatus::UnknownError;
    // A recorder that went away while the file was still growing left it short.
    if (plannedEnd.isValid() && lastWrite.msecsTo(plannedEnd) > EndToleranceSeconds * 1000)
        return RecordingStatus::ConnectionLost;
    return RecordingStatus::Finished;
}

LeftRecordingFiles::Files LeftRecordingFiles::adopt(const QModelIndex& recording)
{
    Files files;
    const QString id = recording.data(kalvoroDataModel::IdRole).toString();
    if (id.isEmpty())
        return files;
    Database* db = Database::instance();
    files.count = db->recordingFileCount(id, &files.lastIndex);
    files.all = db->getRecordingFilesFromRecording(id);
    // Its file rows that still wait for the store (from the journal of a recorder that went away)
    // are its files as well.
    for (const RecordingJournal::Entry& e : StoreWriteQueue::instance()->writesWaiting(id)) {
        if (e.op != QLatin1String("file") || files.all.contains(e.file))
            continue;
        ++files.count;
        files.lastIndex = qMax(files.lastIndex, e.index);
        files.all << e.file;
    }
    const QStringList left = find(id, audioPlayer::recordingBaseName(recording), RecordingFolders::writerFolders(),
                                  recording.data(kalvoroDataModel::StartTimeRole).toDateTime(),
                                  recording.data(kalvoroDataModel::EndTimeRole).toDateTime());
    for (const QString& file : left) {
        // Logged once the store has taken it: a row another process gave the file meanwhile wins.
        RecordingRowWrites::addFile(id, file, ++files.lastIndex, [id, file] {
            PlayerDaemonBase::AddToLog(QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(id) + file);
        });
        ++files.count;
        files.all << file;
    }
    // A WAV whose writer was killed between two patches states less than it holds: players
    // would stop where the last patch left it.
    for (const QString& file : qAsConst(files.all)) {
        if (file.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)
            && WavSizeRepair::repair(file) == WavSizeRepair::Repaired)
            PlayerDaemonBase::AddToLog(QStringLiteral("aufnahme %1: Groessen der WAV-Datei angepasst: ").arg(id)
                                       + file);
    }
    return files;
}
