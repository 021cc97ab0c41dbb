#include "data/RecordingJournal.h"

#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/LockedFile.h"
#include "data/RecordingStatus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>

namespace {
const QString kFileName = QStringLiteral("halvana_journal.jsonl");
std::atomic<bool> gEnabled{false};
std::atomic<qint64> gSeq{0};
bool gFailureLogged = false;

const QStringList kWrites{QStringLiteral("running"),      QStringLiteral("status"), QStringLiteral("statusEnd"),
                          QStringLiteral("stoppedEarly"), QStringLiteral("toPlan"), QStringLiteral("file")};
const QStringList kNotes{QStringLiteral("taken"), QStringLiteral("cause")};

bool carriesStatus(const QString& op)
{
    return op == QLatin1String("status") || op == QLatin1String("statusEnd") || op == QLatin1String("cause");
}

// A row id as the store's ids are written: decimal digits, no sign, no spaces, no leading zero.
bool isRowId(const QString& id)
{
    if (id.isEmpty() || id.size() > 19 || id.at(0) == QLatin1Char('0'))
        return false;
    for (const QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool number = false;
    id.toLongLong(&number);
    return number;
}

// A whole number within int; anything else (a fraction, beyond int, text) is no value of ours.
bool intValue(const QJsonValue& v, int* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(INT_MIN) || d > double(INT_MAX))
        return false;
    *out = int(d);
    return true;
}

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
    if (carriesStatus(e.op))
        o.insert(QStringLiteral("status"), e.status);
    if (e.op == QLatin1String("statusEnd"))
        o.insert(QStringLiteral("end"), e.endTime);
    if (e.op == QLatin1String("file")) {
        o.insert(QStringLiteral("file"), e.file);
        o.insert(QStringLiteral("n"), e.index);
        if (!e.folder.isEmpty())
            o.insert(QStringLiteral("dir"), e.folder);
    }
    if (e.writtenMs > 0)
        o.insert(QStringLiteral("t"), double(e.writtenMs));
    if (e.heldMs > 0)
        o.insert(QStringLiteral("h"), double(e.heldMs));
    return o;
}

// One line's entry; false for a line that makes no sense: unknown kind, an id that is not a row
// id (spaces, a sign, text), a status that is none a recorder ends a row with or no whole number
// within int, a file that is not absolute, an index below 1.
bool fromJson(const QJsonObject& o, RecordingJournal::Entry* e)
{
    e->writer = o.value(QStringLiteral("w")).toString();
    e->seq = qint64(o.value(QStringLiteral("seq")).toDouble());
    e->op = o.value(QStringLiteral("op")).toString();
    e->id = o.value(QStringLiteral("id")).toString();
    if (carriesStatus(e->op) && !intValue(o.value(QStringLiteral("status")), &e->status))
        return false;
    e->file = o.value(QStringLiteral("file")).toString();
    e->folder = o.value(QStringLiteral("dir")).toString();
    e->writtenMs = qint64(o.value(QStringLiteral("t")).toDouble());
    // A hold that is no whole number of ms is none: it starts again.
    const QJsonValue h = o.value(QStringLiteral("h"));
    const double heldValue = h.toDouble();
    e->heldMs = h.isDouble() && std::isfinite(heldValue) && heldValue > 0 && heldValue < 9.0e15
                        && heldValue == std::floor(heldValue)
                    ? qint64(heldValue)
                    : 0;
    if (e->op == QLatin1String("file") && !intValue(o.value(QStringLiteral("n")), &e->index))
        return false;
    e->endTime = o.value(QStringLiteral("end")).toString();
    return !e->writer.isEmpty() && e->isSensible();
}

struct Parsed
{
    QList<RecordingJournal::Entry> left; // not struck, in the order written
    int lines = 0;                       // every line, struck, torn and senseless ones too
    int senseless = 0;                   // lines that are neither an entry nor a strike
    bool notes = false;                  // some of left are notes
};

// Whether a line is a note of a row that is not in running, read without parsing it (a journal
// left by an older build may hold megabytes of such notes): its "op" and "id" as this file writes
// them. Only ever drops a line; anything else is parsed in full.
bool staleNote(const QByteArray& line, const QSet<qlonglong>& running)
{
    static const QByteArray opKey("\"op\":\"");
    static const QByteArray idKey("\"id\":\"");
    int at = line.indexOf(opKey);
    if (at < 0)
        return false;
    at += opKey.size();
    const char* p = line.constData();
    const int n = line.size();
    auto startsWith = [&](int from, const char* text) {
        const int length = int(qstrlen(text));
        return from + length <= n && qstrncmp(p + from, text, uint(length)) == 0;
    };
    if (!startsWith(at, "cause\"") && !startsWith(at, "taken\""))
        return false;
    at = line.indexOf(idKey);
    if (at < 0)
        return false;
    at += idKey.size();
    qlonglong id = 0;
    int digits = 0;
    for (; at < n && p[at] >= '0' && p[at] <= '9' && digits < 18; ++at, ++digits)
        id = id * 10 + (p[at] - '0');
    return digits > 0 && at < n && p[at] == '"' && !running.contains(id);
}

// Complete lines only: whatever follows the last line break was torn. With running given, notes
// of rows not in it are left out unread.
Parsed parse(const QByteArray& data, const QSet<qlonglong>* running = nullptr)
{
    Parsed parsed;
    QList<RecordingJournal::Entry> entries;
    QSet<QString> struck;
    int from = 0;
    while (from < data.size()) {
        int nl = data.indexOf('\n', from);
        const bool torn = nl < 0;
        if (torn)
            nl = data.size();
        // A view of the line, not a copy.
        const QByteArray text = QByteArray::fromRawData(data.constData() + from, nl - from);
        from = nl + 1;
        if (text.trimmed().isEmpty())
            continue;
        ++parsed.lines;
        if (running && !torn && staleNote(text, *running))
            continue;
        const QJsonObject o = torn ? QJsonObject() : QJsonDocument::fromJson(text).object();
        if (o.contains(QStringLiteral("struck"))) {
            struck.insert(o.value(QStringLiteral("struck")).toString());
            continue;
        }
        RecordingJournal::Entry e;
        if (o.isEmpty() || !fromJson(o, &e)) {
            ++parsed.senseless;
            continue;
        }
        entries.append(e);
    }
    if (struck.isEmpty()) {
        parsed.left = entries;
    } else {
        for (const RecordingJournal::Entry& e : qAsConst(entries))
            if (!struck.contains(e.key()))
                parsed.left << e;
    }
    for (const RecordingJournal::Entry& e : qAsConst(parsed.left))
        parsed.notes = parsed.notes || e.isNote();
    return parsed;
}

// The file's lines of at most MaxLineBytes, in order; a longer one is left out unread (with overlong
// given, where the file is rewritten without it, counted and logged).
QByteArray readBounded(const LockedFile& file, int* overlong = nullptr)
{
    QByteArray data;
    file.readLines(
        RecordingJournal::MaxLineBytes,
        [&](const QByteArray& text, bool whole) {
            data += text;
            if (whole)
                data += '\n';
        },
        [&](qint64 length) {
            if (!overlong)
                return;
            ++*overlong;
            PlayerDaemonBase::AddToLog(QStringLiteral("Journal %1: Zeile von %2 Bytes verworfen, laenger als %3")
                                           .arg(RecordingJournal::filePath())
                                           .arg(length)
                                           .arg(RecordingJournal::MaxLineBytes));
        });
    return data;
}

// The rows that may still want their notes: planned or running. False when the store cannot say.
bool rowsStillRunning(QSet<qlonglong>* rows)
{
    if (!Database::isOpen())
        return false;
    QSqlQuery q;
    // A read: it goes on while the other process holds the write lock.
    if (!q.exec(QStringLiteral("select id from localRecordings where status in (0, 1)")))
        return false;
    while (q.next())
        rows->insert(q.value(0).toLongLong());
    return true;
}

// Under the file's lock: reads it once, leaves out what drop says and the notes of rows that no
// longer run, rewrites the file when that is less than it holds, and returns what is left.
QList<RecordingJournal::Entry> compact(LockedFile& file,
                                       const std::function<bool(const RecordingJournal::Entry&)>& drop,
                                       const QStringList& strikesIfNotRewritten, int* senseless = nullptr)
{
    int overlong = 0;
    const QByteArray data = readBounded(file, &overlong);
    // The store says once which rows may still want their notes.
    QSet<qlonglong> running;
    const bool judgeNotes = !data.isEmpty() && rowsStillRunning(&running);
    const Parsed parsed = parse(data, judgeNotes ? &running : nullptr);
    if (senseless)
        *senseless = parsed.senseless;
    QList<RecordingJournal::Entry> kept;
    for (const RecordingJournal::Entry& e : parsed.left) {
        if ((drop && drop(e)) || (judgeNotes && e.isNote() && !running.contains(e.id.toLongLong())))
            continue;
        kept << e;
    }
    if (kept.size() == parsed.lines && overlong == 0)
        return kept;
    QByteArray bytes;
    for (const RecordingJournal::Entry& e : qAsConst(kept))
        bytes += line(toJson(e));
    if (!file.replaceWith(bytes)) {
        // The file stays as it is; a strike is kept as a line of its own, which costs no read. A
        // strike lost altogether only lets the write be applied once more.
        QByteArray lines;
        for (const QString& key : strikesIfNotRewritten)
            lines += line(QJsonObject{{QStringLiteral("struck"), key}});
        if (!lines.isEmpty())
            file.append(lines);
    }
    return kept;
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

bool RecordingJournal::Entry::isSensible() const
{
    if (!(kWrites.contains(op) || kNotes.contains(op)) || !isRowId(id))
        return false;
    // Only what ends a row: a status that would put it back to the plan or to running is none.
    if (carriesStatus(op) && !RecordingStatus::isDone(status))
        return false;
    if (op == QLatin1String("statusEnd") && !AsciiDate::dateTime(endTime, AsciiDate::storedFormat()).isValid())
        return false;
    if (op == QLatin1String("file")
        && (index < 1 || !file.startsWith(QLatin1Char('/'))
            || !(folder.isEmpty() || folder.startsWith(QLatin1Char('/')))))
        return false;
    return true;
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
    entry.writtenMs = Clock::now().toMSecsSinceEpoch();
    const QString path = filePath();
    const QByteArray bytes = line(toJson(entry));
    // Never longer than a read takes (the paths are bounded by the system's): refused all the same.
    if (bytes.size() - 1 > MaxLineBytes) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Journal: Eintrag von %1 Bytes nicht geschrieben").arg(bytes.size()));
        return false;
    }
    LockedFile file(path, true);
    // A write is flushed to disk before the caller goes on; a note is evidence only, and what the
    // kernel holds outlives the process's death.
    const bool ok = file.valid() && file.append(bytes) && (entry.isNote() || file.sync());
    if (ok && file.created())
        LockedFile::syncFolder(path);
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

void RecordingJournal::strike(const QStringList& keys, const QSet<QString>& endedRows)
{
    if (keys.isEmpty() && endedRows.isEmpty())
        return;
    LockedFile file(filePath(), false);
    if (!file.valid())
        return;
    const QSet<QString> done(keys.begin(), keys.end());
    QSet<qlonglong> ended;
    for (const QString& id : endedRows)
        ended.insert(id.toLongLong());
    compact(
        file,
        [&](const Entry& e) { return done.contains(e.key()) || (e.isNote() && ended.contains(e.id.toLongLong())); },
        keys);
}

void RecordingJournal::strikeNotes(const QString& id, const QString& op)
{
    LockedFile file(filePath(), false);
    if (!file.valid())
        return;
    const qlonglong row = id.toLongLong();
    QStringList keys;
    compact(
        file,
        [&](const Entry& e) {
            const bool drop = e.isNote() && e.id.toLongLong() == row && (op.isEmpty() || e.op == op);
            if (drop)
                keys << e.key();
            return drop;
        },
        keys);
}

QList<RecordingJournal::Entry> RecordingJournal::pending()
{
    LockedFile file(filePath(), false);
    if (!file.valid())
        return {};
    return parse(readBounded(file)).left;
}

QList<RecordingJournal::Entry> RecordingJournal::notes(const QString& id)
{
    return notesIn(pending(), id);
}

QList<RecordingJournal::Entry> RecordingJournal::notesIn(const QList<Entry>& entries, const QString& id)
{
    QList<Entry> found;
    for (const Entry& e : entries)
        if (e.isNote() && e.id.toLongLong() == id.toLongLong())
            found << e;
    return found;
}

QList<RecordingJournal::Entry> RecordingJournal::takeUp()
{
    const QString path = filePath();
    LockedFile file(path, false);
    if (!file.valid())
        return {};
    int senseless = 0;
    const QList<Entry> left = compact(file, {}, {}, &senseless);
    if (senseless > 0)
        PlayerDaemonBase::AddToLog(
            QStringLiteral("Journal %1: %2 unlesbare oder unsinnige Zeilen verworfen").arg(path).arg(senseless));
    return left;
}

void RecordingJournal::noteHeld(const QHash<QString, qint64>& heldMs)
{
    if (heldMs.isEmpty())
        return;
    LockedFile file(filePath(), false);
    if (!file.valid())
        return;
    Parsed parsed = parse(readBounded(file));
    bool changed = false;
    QByteArray bytes;
    for (Entry& e : parsed.left) {
        const auto it = heldMs.constFind(e.key());
        if (it != heldMs.constEnd() && it.value() > e.heldMs) {
            e.heldMs = it.value();
            changed = true;
        }
        bytes += line(toJson(e));
    }
    // Not noted: a later take-up notes it again; a restart meanwhile holds it that much longer.
    if (changed)
        file.replaceWith(bytes);
}

bool RecordingJournal::statement(const Entry& e, QString* sql, QVariantMap* values)
{
    if (e.isNote() || !e.isSensible())
        return false;
    const qlonglong id = e.id.toLongLong();
    const QString stillRunning = QStringLiteral(" where id = :id AND status = :running");
    values->clear();
    values->insert(QStringLiteral(":id"), id);
    values->insert(QStringLiteral(":running"), int(RecordingStatus::Running));
    if (e.op == QLatin1String("file")) {
        // Only to a row that exists and runs (not one finished or deleted meanwhile), and only once.
        *sql = QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) select "
                              ":id,:filename,:number where exists (select 1 from localRecordings where id = :row "
                              "AND status = :running) AND not exists (select 1 from localRecording_files where "
                              "filename in (:known, :written))");
        values->insert(QStringLiteral(":row"), id);
        values->insert(QStringLiteral(":filename"), e.file);
        values->insert(QStringLiteral(":number"), e.index);
        values->insert(QStringLiteral(":known"), e.file);
        values->insert(QStringLiteral(":written"), e.asWritten.isEmpty() ? e.file : e.asWritten);
        return true;
    }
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
