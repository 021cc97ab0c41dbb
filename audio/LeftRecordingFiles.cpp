#include "audio/LeftRecordingFiles.h"

#include "audio/audioPlayer.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/RecordingRowWrites.h"
#include "data/SqlExec.h"
#include "data/kalvoroDataModel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>

namespace {
bool hasFileRow(const QString& file)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select 1 from localRecording_files where filename = ? limit 1"));
    q.addBindValue(file);
    // A store that cannot be read adopts nothing rather than a file twice.
    if (!SqlExec::run(q))
        return true;
    return q.next();
}

// The recording folder and the fallback folder, read without storing a default: a store that is
// locked must not hold up the recorder here.
QStringList writerFolders()
{
    const QString documents = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              + QStringLiteral("/Aufnahmen");
    QStringList folders;
    for (const char* key : {"re_getRecFolder", "re_getDefaultFolder"}) {
        const QString folder = Database::GetDBSettings(QLatin1String(key));
        folders << (folder.isEmpty() ? documents : folder);
    }
    return folders;
}

struct Candidate
{
    QString path;
    QDateTime written;
};
}

QStringList LeftRecordingFiles::find(const QString& baseName, const QStringList& folders, const QDateTime& start,
                                     const QDateTime& end)
{
    if (baseName.isEmpty() || !start.isValid())
        return {};
    // The writer's names: the base, or the base with a free-name number, as MP3 or as WAV.
    const QRegularExpression name(
        QStringLiteral("^%1(?:_(0[1-9]|[1-9][0-9]+))?\\.(?:mp3|wav)$").arg(QRegularExpression::escape(baseName)));
    QList<Candidate> found;
    QStringList seenFolders;
    for (const QString& folder : folders) {
        const QString dir = QDir::cleanPath(folder);
        if (folder.isEmpty() || seenFolders.contains(dir))
            continue;
        seenFolders << dir;
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // In the order the writer takes them: the base, then by number.
        auto number = [&name](const QString& n) { return name.match(n).captured(1).toInt(); };
        names.erase(
            std::remove_if(names.begin(), names.end(), [&name](const QString& n) { return !name.match(n).hasMatch(); }),
            names.end());
        std::stable_sort(names.begin(), names.end(),
                         [&number](const QString& a, const QString& b) { return number(a) < number(b); });
        for (const QString& n : qAsConst(names)) {
            const QString path = dir + QLatin1Char('/') + n;
            const QFileInfo info(path);
            if (info.isSymLink() || !info.isFile() || info.size() <= 0)
                continue;
            const QDateTime written = info.lastModified();
            if (!(start < written))
                continue;
            if (end.isValid() && end.addSecs(EndSlackSeconds) < written)
                continue;
            if (hasFileRow(path))
                continue;
            found.append({path, written});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.written < b.written; });
    QStringList files;
    for (const Candidate& c : qAsConst(found))
        files << c.path;
    return files;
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
    const QStringList left = find(audioPlayer::recordingBaseName(recording), writerFolders(),
                                  recording.data(kalvoroDataModel::StartTimeRole).toDateTime(),
                                  recording.data(kalvoroDataModel::EndTimeRole).toDateTime());
    for (const QString& file : left) {
        RecordingRowWrites::addFile(id, file, ++files.lastIndex);
        ++files.count;
        files.all << file;
        PlayerDaemonBase::AddToLog(QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(id) + file);
    }
    return files;
}
