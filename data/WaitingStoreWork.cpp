/*
 * Keeps work in a file beside the database, one JSON object per line, until somebody strikes it.
 * An append writes a line and hands back its key; pending gives out the entries of one kind but
 * leaves them in the file, so whoever finishes an entry has to strike it or will be given it
 * again. Pending and strike both read through readStriking, which also clears out lines that fail
 * the checks, whatever kind was asked for.
 */
#include "data/WaitingStoreWork.h"

#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/LockedFile.h"
#include "data/RecordingJournal.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <atomic>

namespace {
const QString kFileName = QStringLiteral("halvana_waiting.jsonl");
// Starts again at 0 in every process, so a number identifies an entry only together with the
// writer token. Atomic, so that appends on several threads get different numbers.
std::atomic<qint64> gSeq{0};

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// JSON holds the number as a double; the cast back gives the same text for a fresh entry and one
// read from the file, such as "ab:7" for writer "ab" and number 7.
QString keyOf(const QJsonObject& o)
{
    return o.value(QStringLiteral("w")).toString() + QLatin1Char(':')
           + QString::number(qint64(o.value(QStringLiteral("seq")).toDouble()));
}

void logDropped(const QString& where, const QString& reason)
{
    PlayerDaemonBase::AddToLog(QStringLiteral("Wartende Arbeit verworfen (%1): %2").arg(where, reason));
}

// Why a line is none the program writes; "" when it is an entry of a known kind.
QString whyNotOurs(const QByteArray& text, bool whole, QJsonObject* entry)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // The flag only picks the wording: a line that does not parse to an object is dropped either
    // way.
    if (!doc.isObject())
        return whole ? QStringLiteral("kein JSON-Objekt") : QStringLiteral("unvollstaendige letzte Zeile");
    *entry = doc.object();
    if (!entry->value(QStringLiteral("w")).isString() || !entry->value(QStringLiteral("seq")).isDouble())
        return QStringLiteral("ohne Schreiber und Nummer");
    const QJsonValue kind = entry->value(QStringLiteral("k"));
    if (!WaitingStoreWork::kinds().contains(kind.toString()))
        return QStringLiteral("unbekannte Art \"%1\"").arg(WaitingStoreWork::shown(kind.toString()));
    if (!entry->value(QStringLiteral("d")).isObject())
        return QStringLiteral("ohne Daten");
    return QString();
}

struct WaitingLines
{
    QList<QJsonObject> entries; // in order
    bool dropped = false;       // lines left out (logged), blank ones too
};

// Every entry the program could have written; the rest is logged and left out.
WaitingLines readWaiting(const LockedFile& file)
{
    WaitingLines read;
    int number = 0;
    file.readLines(
        WaitingStoreWork::MaxLineBytes,
        [&](const QByteArray& text, bool whole) {
            // Blank and overlong lines are counted too, so the number in the log is the line's
            // place in the file.
            ++number;
            if (text.trimmed().isEmpty()) {
                read.dropped = true;
                return;
            }
            QJsonObject entry;
            const QString reason = whyNotOurs(text, whole, &entry);
            if (reason.isEmpty()) {
                read.entries << entry;
                return;
            }
            read.dropped = true;
            logDropped(QStringLiteral("Zeile %1").arg(number), reason);
        },
        [&](qint64 length) {
            ++number;
            read.dropped = true;
            logDropped(QStringLiteral("Zeile %1").arg(number),
                       QStringLiteral("%1 Bytes, laenger als %2").arg(length).arg(WaitingStoreWork::MaxLineBytes));
        });
    return read;
}

// Under the file's lock: what is left once the entry with this key is out; the file is rewritten
// when that or a dropped line changed it.
QList<QJsonObject> readStriking(LockedFile& file, const QString& key)
{
    const WaitingLines all = readWaiting(file);
    QList<QJsonObject> left;
    for (const QJsonObject& o : all.entries)
        if (key.isEmpty() || keyOf(o) != key)
            left << o;
    // An untouched file is not rewritten. With an empty key nothing is struck, so only dropped
    // lines can lead here.
    if (all.dropped || left.size() != all.entries.size()) {
        QByteArray bytes;
        for (const QJsonObject& o : qAsConst(left))
            bytes += line(o);
        // Not rewritten: the next read drops the same lines again.
        file.replaceWith(bytes);
    }
    return left;
}
}

// These texts are stored in the file: after changing one, entries already waiting under the old
// text would be dropped as unknown.
const QString WaitingStoreWork::Setting = QStringLiteral("setting");
const QString WaitingStoreWork::CloudCopy = QStringLiteral("cloudCopy");
const QString WaitingStoreWork::UsageDelete = QStringLiteral("usageDelete");

// The reader accepts just these kinds, so a new one has to be listed here or its entries are
// dropped at the next read.
QStringList WaitingStoreWork::kinds()
{
    return {Setting, CloudCopy, UsageDelete};
}

QString WaitingStoreWork::filePath()
{
    return QFileInfo(Database::databaseFilePath()).absolutePath() + QLatin1Char('/') + kFileName;
}

QString WaitingStoreWork::shown(const QString& text)
{
    // Cut to 80 characters and without control characters, so text from a damaged line cannot
    // break up the log.
    QString out = text.left(80);
    for (QChar& c : out)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return out;
}

QString WaitingStoreWork::append(const QString& kind, const QJsonObject& data)
{
    const QJsonObject entry{{QStringLiteral("w"), RecordingJournal::writerToken()},
                            {QStringLiteral("seq"), double(++gSeq)},
                            {QStringLiteral("k"), kind},
                            {QStringLiteral("d"), data}};
    const QByteArray bytes = line(entry);
    const QString path = filePath();
    // The next start would drop it unread.
    if (bytes.size() - 1 > MaxLineBytes) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Wartende Arbeit (%1) nicht geschrieben: %2 Bytes, laenger als %3")
                                       .arg(kind)
                                       .arg(bytes.size() - 1)
                                       .arg(MaxLineBytes));
        return QString();
    }
    LockedFile file(path, true);
    // The key is returned only after both the write and the sync succeeded; an empty result means
    // the entry must not be relied on.
    const bool ok = file.valid() && file.append(bytes) && file.sync();
    // Syncing a file does not secure its name in the folder, so a newly created one needs the
    // folder synced as well.
    if (ok && file.created())
        LockedFile::syncFolder(path);
    if (!ok) {
        PlayerDaemonBase::AddToLog(
            QStringLiteral("Wartende Arbeit nicht schreibbar: %1 (%2)").arg(path, file.errorText()));
        return QString();
    }
    return keyOf(entry);
}

void WaitingStoreWork::strike(const QString& key)
{
    // A failed append gives an empty key, which may be passed here without effect.
    if (key.isEmpty())
        return;
    LockedFile file(filePath(), false);
    if (file.valid())
        readStriking(file, key);
}

void WaitingStoreWork::drop(const QString& kind, const Entry& entry, const QString& reason)
{
    logDropped(kind, reason);
    strike(entry.key);
}

QList<WaitingStoreWork::Entry> WaitingStoreWork::pending(const QString& kind)
{
    QList<Entry> list;
    // A file that cannot be opened gives an empty list, the same as no waiting work.
    LockedFile file(filePath(), false);
    if (!file.valid())
        return list;
    for (const QJsonObject& o : readStriking(file, QString()))
        if (o.value(QStringLiteral("k")).toString() == kind)
            list << Entry{keyOf(o), o.value(QStringLiteral("d")).toObject()};
    return list;
}
