#include "data/WaitingStoreWork.h"

#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/LockedFile.h"
#include "data/RecordingJournal.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <atomic>

namespace {
const QString kFileName = QStringLiteral("halvana_waiting.jsonl");
std::atomic<qint64> gSeq{0};

QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString keyOf(const QJsonObject& o)
{
    return o.value(QStringLiteral("w")).toString() + QLatin1Char(':')
           + QString::number(qint64(o.value(QStringLiteral("seq")).toDouble()));
}

// Every whole line's object, in order.
QList<QJsonObject> entries(const QByteArray& bytes)
{
    QList<QJsonObject> list;
    for (const QByteArray& text : bytes.split('\n')) {
        if (text.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (doc.isObject() && doc.object().value(QStringLiteral("w")).isString())
            list << doc.object();
    }
    return list;
}
}

QString WaitingStoreWork::filePath()
{
    return QFileInfo(Database::databaseFilePath()).absolutePath() + QLatin1Char('/') + kFileName;
}

QString WaitingStoreWork::append(const QString& kind, const QJsonObject& data)
{
    const QJsonObject entry{{QStringLiteral("w"), RecordingJournal::writerToken()},
                            {QStringLiteral("seq"), double(++gSeq)},
                            {QStringLiteral("k"), kind},
                            {QStringLiteral("d"), data}};
    const QString path = filePath();
    LockedFile file(path, true);
    const bool ok = file.valid() && file.append(line(entry)) && file.sync();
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
    if (key.isEmpty())
        return;
    LockedFile file(filePath(), false);
    if (!file.valid())
        return;
    QByteArray left;
    bool struck = false;
    for (const QJsonObject& o : entries(file.readAll())) {
        if (keyOf(o) == key)
            struck = true;
        else
            left += line(o);
    }
    // Torn lines go with the rewrite.
    if (struck)
        file.replaceWith(left);
}

QList<WaitingStoreWork::Entry> WaitingStoreWork::pending(const QString& kind)
{
    QList<Entry> list;
    LockedFile file(filePath(), false);
    if (!file.valid())
        return list;
    for (const QJsonObject& o : entries(file.readAll()))
        if (o.value(QStringLiteral("k")).toString() == kind)
            list << Entry{keyOf(o), o.value(QStringLiteral("d")).toObject()};
    return list;
}
