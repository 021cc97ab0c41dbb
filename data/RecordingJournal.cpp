#include "data/RecordingJournal.h"

#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/RecordingStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kFileName = QStringLiteral("halvana_journal.jsonl");
std::atomic<bool> gEnabled{false};
std::atomic<qint64> gSeq{0};
bool gFailureLogged = false;

const QStringList kWrites{QStringLiteral("running"),      QStringLiteral("status"), QStringLiteral("statusEnd"),
                          QStringLiteral("stoppedEarly"), QStringLiteral("toPlan"), QStringLiteral("file")};
const QStringList kNotes{QStringLiteral("taken"), QStringLiteral("cause")};

// The journal open and locked for as long as it lives; not valid when there is none (or it
// cannot be opened).
class LockedFile
{
public:
    LockedFile(const QString& path, bool create)
    {
        const QByteArray name = QFile::encodeName(path);
        if (create) {
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            m_created = m_fd >= 0;
        }
        if (m_fd < 0)
            m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat st = {};
        // A regular file of the user's, nothing else (a link is refused by the open).
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            m_error = EPERM;
            close();
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                close();
                return;
            }
        }
    }
    ~LockedFile() { close(); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    bool created() const { return m_created; }
    int fd() const { return m_fd; }
    QString errorText() const { return QString::fromLocal8Bit(std::strerror(m_error)); }

    QByteArray readAll() const
    {
        QByteArray data;
        char buffer[16384];
        off_t at = 0;
        for (;;) {
            const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data.append(buffer, int(n));
            at += n;
        }
        return data;
    }
    bool writeAll(const QByteArray& bytes)
    {
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        if (end < 0)
            return fail();
        QByteArray out = bytes;
        // A line torn by a death mid-write stays a line of its own, which nobody reads.
        if (end > 0) {
            char last = '\n';
            if (::pread(m_fd, &last, 1, end - 1) == 1 && last != '\n')
                out.prepend('\n');
        }
        const char* p = out.constData();
        qint64 left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // What was written of it is a torn line; the next write starts a new one.
                return fail();
            }
            p += n;
            left -= n;
        }
        return true;
    }
    bool sync() { return ::fsync(m_fd) == 0 || fail(); }
    void empty() { (void)::ftruncate(m_fd, 0); }

private:
    bool fail()
    {
        m_error = errno ? errno : EIO;
        return false;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the flock too
        m_fd = -1;
    }

    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
};

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject toJson(const RecordingJournal::Entry& e)
{
    QJsonObject o{{QStringLiteral("w"), e.writer},
                  {QStringLiteral("seq"), double(e.seq)},
                  {QStringLiteral("op"), e.op},
                  {QStringLiteral("id"), e.id}};
    if (e.op == QLatin1String("status") || e.op == QLatin1String("statusEnd") || e.op == QLatin1String("cause"))
        o.insert(QStringLiteral("status"), e.status);
    if (e.op == QLatin1String("statusEnd"))
        o.insert(QStringLiteral("end"), e.endTime);
    if (e.op == QLatin1String("file")) {
        o.insert(QStringLiteral("file"), e.file);
        o.insert(QStringLiteral("n"), e.index);
    }
    return o;
}

// Complete lines only: whatever follows the last line break was torn.
void parse(const QByteArray& data, QList<RecordingJournal::Entry>* entries, QSet<QString>* struck)
{
    int from = 0;
    for (;;) {
        const int nl = data.indexOf('\n', from);
        if (nl < 0)
            break;
        const QByteArray text = data.mid(from, nl - from);
        from = nl + 1;
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        if (o.isEmpty())
            continue;
        if (o.contains(QStringLiteral("struck"))) {
            struck->insert(o.value(QStringLiteral("struck")).toString());
            continue;
        }
        RecordingJournal::Entry e;
        e.writer = o.value(QStringLiteral("w")).toString();
        e.seq = qint64(o.value(QStringLiteral("seq")).toDouble());
        e.op = o.value(QStringLiteral("op")).toString();
        e.id = o.value(QStringLiteral("id")).toString();
        e.status = o.value(QStringLiteral("status")).toInt();
        e.file = o.value(QStringLiteral("file")).toString();
        e.index = o.value(QStringLiteral("n")).toInt();
        e.endTime = o.value(QStringLiteral("end")).toString();
        bool number = false;
        e.id.toLongLong(&number);
        if (e.writer.isEmpty() || !number || !(kWrites.contains(e.op) || kNotes.contains(e.op)))
            continue;
        entries->append(e);
    }
}

QList<RecordingJournal::Entry> pendingIn(const QByteArray& data)
{
    QList<RecordingJournal::Entry> entries;
    QSet<QString> struck;
    parse(data, &entries, &struck);
    QList<RecordingJournal::Entry> left;
    for (const RecordingJournal::Entry& e : qAsConst(entries))
        if (!struck.contains(e.key()))
            left << e;
    return left;
}

void syncFolder(const QString& path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
}

bool RecordingJournal::Entry::isNote() const
{
    return kNotes.contains(op);
}

bool RecordingJournal::Entry::isFinal() const
{
    return op == QLatin1String("status") || op == QLatin1String("statusEnd") || op == QLatin1String("stoppedEarly")
           || op == QLatin1String("toPlan");
}

QString RecordingJournal::Entry::describe() const
{
    if (op == QLatin1String("running"))
        return QStringLiteral("Status 1 (laeuft)");
    if (op == QLatin1String("file"))
        return QStringLiteral("Datei %1 (%2)").arg(index).arg(file);
    if (op == QLatin1String("stoppedEarly"))
        return QStringLiteral("Ende vor der Zeit");
    if (op == QLatin1String("toPlan"))
        return QStringLiteral("zurueck in den Plan");
    if (op == QLatin1String("taken"))
        return QStringLiteral("uebernommen, nicht begonnen");
    return QStringLiteral("Status %1 (%2)").arg(status).arg(RecordingStatus::text(status));
}

QString RecordingJournal::filePath()
{
    return QFileInfo(Database::databaseFilePath()).absolutePath() + QLatin1Char('/') + kFileName;
}

void RecordingJournal::setEnabled(bool on)
{
    gEnabled = on;
}

bool RecordingJournal::enabled()
{
    return gEnabled;
}

QString RecordingJournal::writerToken()
{
    static const QString token = QStringLiteral("%1-%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return token;
}

bool RecordingJournal::append(Entry& entry)
{
    if (!gEnabled)
        return false;
    entry.writer = writerToken();
    entry.seq = ++gSeq;
    const QString path = filePath();
    LockedFile file(path, true);
    // A write is flushed to disk before the caller goes on; a note is evidence only, and what the
    // kernel holds outlives the process's death.
    const bool ok = file.valid() && file.writeAll(line(toJson(entry))) && (entry.isNote() || file.sync());
    if (ok && file.created())
        syncFolder(path);
    if (!ok) {
        // The adoption of files by name stays the last resort for what this loses.
        if (!gFailureLogged)
            PlayerDaemonBase::AddToLog(QStringLiteral("Journal nicht schreibbar: %1 (%2)").arg(path, file.errorText()));
        gFailureLogged = true;
        return false;
    }
    gFailureLogged = false;
    return true;
}

void RecordingJournal::strike(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    LockedFile file(filePath(), false);
    if (!file.valid())
        return;
    QByteArray lines;
    for (const QString& key : keys)
        lines += line(QJsonObject{{QStringLiteral("struck"), key}});
    // A strike lost to a crash only lets the write be applied once more.
    file.writeAll(lines);
    if (pendingIn(file.readAll()).isEmpty())
        file.empty();
}

void RecordingJournal::strikeNotes(const QString& id, const QString& op)
{
    QStringList keys;
    for (const Entry& e : notes(id))
        if (op.isEmpty() || e.op == op)
            keys << e.key();
    strike(keys);
}

QList<RecordingJournal::Entry> RecordingJournal::pending()
{
    LockedFile file(filePath(), false);
    if (!file.valid())
        return {};
    return pendingIn(file.readAll());
}

QList<RecordingJournal::Entry> RecordingJournal::notes(const QString& id)
{
    QList<Entry> found;
    for (const Entry& e : pending())
        if (e.isNote() && e.id.toLongLong() == id.toLongLong())
            found << e;
    return found;
}

bool RecordingJournal::statement(const Entry& e, QString* sql, QVariantMap* values)
{
    bool number = false;
    const qlonglong id = e.id.toLongLong(&number);
    if (!number || e.isNote() || !kWrites.contains(e.op))
        return false;
    const QString stillRunning = QStringLiteral(" where id = :id AND status = :running");
    values->clear();
    values->insert(QStringLiteral(":id"), id);
    if (e.op == QLatin1String("file")) {
        *sql =
            QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) select :id,:filename,"
                           ":number where not exists (select 1 from localRecording_files where filename = :known)");
        values->insert(QStringLiteral(":filename"), e.file);
        values->insert(QStringLiteral(":number"), e.index);
        values->insert(QStringLiteral(":known"), e.file);
        return true;
    }
    values->insert(QStringLiteral(":running"), int(RecordingStatus::Running));
    if (e.op == QLatin1String("running")) {
        // A planned row becomes running; one that has ended already stays as it is.
        *sql = QStringLiteral("update localRecordings set status = :running where id = :id AND status in (0, 1)");
    } else if (e.op == QLatin1String("status")) {
        *sql = QStringLiteral("update localRecordings set status = :status") + stillRunning;
        values->insert(QStringLiteral(":status"), e.status);
    } else if (e.op == QLatin1String("statusEnd")) {
        *sql = QStringLiteral("update localRecordings set status = :status, endTime = :end") + stillRunning;
        values->insert(QStringLiteral(":status"), e.status);
        values->insert(QStringLiteral(":end"), e.endTime);
    } else if (e.op == QLatin1String("stoppedEarly")) {
        *sql = QStringLiteral("update localRecordings set status = case when exists (select 1 from "
                              "localRecording_files where localRecordingId = localRecordings.id) then :lost else "
                              ":unreachable end")
               + stillRunning;
        values->insert(QStringLiteral(":lost"), int(RecordingStatus::ConnectionLost));
        values->insert(QStringLiteral(":unreachable"), int(RecordingStatus::StreamUnreachable));
    } else {
        *sql = QStringLiteral("update localRecordings set status = 0") + stillRunning;
    }
    return true;
}

int RecordingJournal::statusAfter(int status, const QList<Entry>& writes)
{
    for (const Entry& e : writes) {
        if (e.op == QLatin1String("running")) {
            if (status == RecordingStatus::Planned)
                status = RecordingStatus::Running;
        } else if (status != RecordingStatus::Running || !e.isFinal()) {
            continue;
        } else if (e.op == QLatin1String("toPlan")) {
            status = RecordingStatus::Planned;
        } else if (e.op == QLatin1String("stoppedEarly")) {
            // Whether it has a file is known only to the store: either way it has ended.
            status = RecordingStatus::ConnectionLost;
        } else {
            status = e.status;
        }
    }
    return status;
}
