#include "data/Database.h"

#include "base/AppHooks.h"
#include "base/AsciiDate.h"
#include "base/PlayerDaemonBase.h"
#include "data/DownloadManager.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"
#include "data/TimerBroadcastMatch.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>

namespace {
bool recordToCloud()
{
    return settingsBase::getUseCloud() && settingsBase::getRecordToCloud();
}

// The feedback popup of a planned timer recording. With nobody to show it (the recorder, a
// test) a request that must reach the portal is sent here, its reply dropped.
void feedback(const QJsonObject& request, const QModelIndex& row)
{
    const bool shown = AppHooks::instance()->serverResponseFeedback(
        request, QCoreApplication::translate("Database", "programmiere die Aufnahme..."),
        QCoreApplication::translate("Database", "Aufnahme erfolgreich eingeplant"),
        QCoreApplication::translate("Database", "Fehler beim einplanen der Aufnahme"), row);
    if (shown || request.isEmpty())
        return;
    auto* send = new DownloadManager();
    QObject::connect(send, &DownloadManager::downloadReady, send, &QObject::deleteLater);
    send->doRequest(request);
}
}

void Database::findBroadcast(QString channelId, QString start, QString stop, QString command)
{
    auto* request = new DownloadManager();
    request->setParent(this); // deleted by the reply slot, or with the store before the reply
    connect(request, &DownloadManager::downloadReady, this, &Database::onFindBroadcastResp);
    request->requestTag = command;
    ++m_broadcastLookups;
    request->doRequest(WebActions::findBroadcast(channelId, start, stop));
}

void Database::onFindBroadcastResp()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    --m_broadcastLookups;
    request->deleteLater();
    if (request->error)
        return; // nothing planned, nothing shown
    const QJsonObject reply = request->response.object();
    const QString command = request->requestTag;

    const QStringList parts = command.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 6) {
        PlayerDaemonBase::AddToLog(QStringLiteral("timer: unvollstaendiger Befehl"));
        return;
    }
    const QDateTime start = AsciiDate::dateTime(parts.at(4), AsciiDate::storedFormat());
    QDateTime end = AsciiDate::dateTime(parts.at(5), AsciiDate::storedFormat());
    if (end.isValid() && start.isValid() && end < start)
        end = end.addDays(1);
    const QString endText = end.isValid() ? AsciiDate::format(end, AsciiDate::storedFormat()) : parts.at(5);

    // Only a broadcast of the asked station in the asked time is the link's broadcast; any other
    // answer is handled as no broadcast found.
    const QJsonValue found = reply.value(QStringLiteral("broadcast"));
    if (found.isObject() && TimerBroadcastMatch::fits(found.toObject(), parts.at(3), start, end)) {
        // Cached like a detail answer (with its local recording, when there is one), so the
        // planning below is answered at once.
        const QModelIndex row = addBroadcastDetail(found.toObject());
        if (recordToCloud()) {
            feedback(WebActions::recordBroadcast(row.data(kalvoroDataModel::IdRole).toString()), row);
        } else {
            localRecordingFromBroadcast(row);
            feedback(QJsonObject(), QModelIndex());
            AppHooks::instance()->contentFilterChanged();
        }
        return;
    }
    if (found.isObject())
        PlayerDaemonBase::AddToLog(QStringLiteral("timer: Sendung des Portals passt nicht zu Sender und Zeit"));

    if (recordToCloud()) {
        feedback(WebActions::recordTimer(parts.at(3), parts.at(4), endText, parts.at(2)), QModelIndex());
        return;
    }
    planTimerSlot(parts, endText);
}

void Database::planTimerSlot(const QStringList& parts, const QString& endText)
{
    // The lookup's answer names no station here: its name comes from the station's details, as a
    // broadcast's comes with the broadcast. The slot is stored at once, with the name of a known
    // station (cached, or an own one); another's name is filled in when the portal answers, so a
    // window closed before that answer still leaves the recording planned.
    const QString stationId = parts.at(3);
    const bool own = stationId.toLongLong() < 1;
    if (own && !m_stations.cache.contains(stationId))
        cacheOwnStation(stationId);
    auto knownName = [this, stationId] {
        return m_stations.cache.value(stationId).data(kalvoroDataModel::NameRole).toString();
    };
    const bool known = own || m_stations.cache.contains(stationId);
    const QString id = storeTimerSlot(parts, endText, known ? knownName() : QString());
    if (known || id.isEmpty())
        return;
    auto* request = new DownloadManager();
    request->setParent(this); // deleted by the detail reply slot, or with the store before the reply
    request->requestTag = stationId;
    // Cached like any detail answer first; an answer that failed or names another station leaves
    // the name empty.
    connect(request, &DownloadManager::downloadReady, this, &Database::onRecentChannelResp);
    connect(request, &DownloadManager::downloadReady, this, [this, id, knownName] {
        --m_broadcastLookups;
        fillTimerSlotStation(id, knownName());
    });
    ++m_broadcastLookups;
    request->doRequest(WebActions::stationDetail(stationId));
}

QString Database::storeTimerSlot(const QStringList& parts, const QString& endText, const QString& stationName)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,"
        "title,description,format,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,genreIds,currentPart,"
        "numberOfParts) values(:recording_id,:status,:channelId,:channelName,:startTime,:endTime,:preTime,:postTime,"
        ":title,:description,:format,:broadcast_id,:bild,:bild_quelle,:bild_fotograf,:genreText,:genreIds,"
        ":currentPart,:numberOfParts)"));
    const QString empty(QLatin1String(""));
    for (const char* key : {":recording_id", ":description", ":format", ":broadcast_id", ":bild", ":bild_quelle",
                            ":bild_fotograf", ":genreText", ":genreIds", ":currentPart", ":numberOfParts"})
        q.bindValue(QLatin1String(key), empty);
    q.bindValue(QStringLiteral(":status"), QStringLiteral("0"));
    q.bindValue(QStringLiteral(":channelId"), parts.at(3));
    q.bindValue(QStringLiteral(":channelName"), stationName.isNull() ? empty : stationName);
    q.bindValue(QStringLiteral(":startTime"), parts.at(4));
    q.bindValue(QStringLiteral(":endTime"), endText);
    q.bindValue(QStringLiteral(":preTime"), QStringLiteral("0"));
    q.bindValue(QStringLiteral(":postTime"), QStringLiteral("0"));
    q.bindValue(QStringLiteral(":title"), parts.at(2));
    if (!SqlExec::run(q)) {
        // Nothing was stored: say so instead of the success text.
        PlayerDaemonBase::AddToLog(QStringLiteral("timer: Aufnahme nicht gespeichert"));
        AppHooks::instance()->showMessage(QCoreApplication::translate("Database", "Aufnahme"),
                                          QCoreApplication::translate("Database", "Fehler beim einplanen der Aufnahme"),
                                          0, 5);
        return QString();
    }
    const QString id = q.lastInsertId().toString();
    feedback(QJsonObject(), QModelIndex());
    AppHooks::instance()->contentLocalRecordingChanged();
    AppHooks::instance()->contentFilterChanged();
    return id;
}

void Database::fillTimerSlotStation(const QString& id, const QString& stationName)
{
    if (stationName.isEmpty())
        return;
    QSqlQuery q;
    q.prepare(QStringLiteral("update localRecordings set channelName = ? where id = ? AND "
                             "(channelName = '' OR channelName IS NULL)"));
    q.addBindValue(stationName);
    q.addBindValue(id.toLongLong());
    if (!SqlExec::run(q) || q.numRowsAffected() < 1)
        return;
    removeLocalRecordingFromHash(id);
    AppHooks::instance()->contentLocalRecordingChanged();
}
