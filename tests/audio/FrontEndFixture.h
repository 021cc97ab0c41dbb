/*
 * Runs two local test servers and gives tests direct SQL access to the recording tables. Servers
 * brings up the stream server first and hands its address to the portal simulator, so stations set
 * on the portal can point at real streams. The row helpers use Qt's default database connection,
 * so freshStore() comes before them; rows they insert are read back through column(), status() and
 * fileRows(). settle() lets pending events finish before a test checks the outcome.
 */
#pragma once
// Shared set-up of the front-end tests: the stream server, the portal simulator whose stations
// stream from it, an empty store, own stations, local recording rows and the log.
#include "support/RecorderLog.h"
#include "support/TestDatabase.h"
#include "support/TestPortal.h"

#include "audio/audioPlayer.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "base/PortalUrl.h"
#include "data/Database.h"
#include "data/settingsBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace FrontEnd {

// Fixed-width 24-hour digits, so text order equals time order: 5 March 2024, 07:08:09 becomes
// 20240305070809. No time zone is kept, and an invalid time gives an empty string.
inline QString stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyyMMddhhmmss"));
}

struct FileRow
{
    QString filename;
    int index;
};

// start() must have returned true before setStation(), resetPortal() or portalRequests() is
// called, as they dereference portal unchecked.
struct Servers
{
    TestServer stream{QStringLiteral("stream_server.py")};
    // Null until start() has the stream server running, because the simulator's arguments contain
    // that server's URL.
    std::unique_ptr<TestServer> portal;

    bool start()
    {
        if (!stream.start())
            return false;
        portal = std::make_unique<TestServer>(
            QStringLiteral("portal_sim.py"),
            QStringList{QStringLiteral("--stream-base"), stream.url(QStringLiteral("/stream")).toString()});
        return TestPortal::start(*portal);
    }
    // Joined as plain text, so pathAndQuery brings its own leading slash and any query part.
    QString streamUrl(const QString& pathAndQuery) const { return stream.url(QString()).toString() + pathAndQuery; }
    // The portal's station 4701 gets these streams (each {"id", "url"}; "{stream}" is the stream server's /stream).
    void setStation(const QString& id, const QJsonValue& streams)
    {
        // The id is sent as a number; text that is not a number becomes 0.
        const QJsonObject reply{{"id", id.toLongLong()},
                                {"name", QStringLiteral("Sender %1").arg(id)},
                                {"orig_streams", QJsonObject{{"stream", streams}}},
                                {"status", 0}};
        TestPortal::setReply(*portal, "getStationDetailRaw", reply);
    }
    void resetPortal() { portal->post("/_sim/reset", "{}"); }
    QJsonArray portalRequests(const QString& query)
    {
        // A reply that is not a JSON array gives an empty array, which looks the same as no
        // requests.
        return QJsonDocument::fromJson(portal->get("/_sim/requests?" + query)).array();
    }
};

// An own station (id below 0) streaming from url; returns its station id.
inline QString addOwnStation(const QString& name, const QString& url)
{
    Database::instance()->addUserStation(name, QString(), url, QString(), 0);
    // The new row is taken to be the one with the highest id. Row 3 is returned as "-3"; an empty
    // table gives null, hence "0".
    QSqlQuery q(QStringLiteral("select max(id) from rdb_user_stations"));
    q.next();
    return QString::number(-q.value(0).toLongLong());
}

// A local recording row; returns its id.
inline QString addRecording(const QString& channelId, const QString& channelName, const QString& title,
                            const QDateTime& start, const QDateTime& end, int status, int part = 0, int parts = 0)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,"
        "title,description,format,currentPart,numberOfParts) values ('',:status,:channel,:channelName,:start,:end,0,0,"
        ":title,'','',:part,:parts)"));
    q.bindValue(":status", status);
    q.bindValue(":channel", channelId);
    q.bindValue(":channelName", channelName);
    q.bindValue(":start", stamp(start));
    q.bindValue(":end", stamp(end));
    q.bindValue(":title", title);
    q.bindValue(":part", part);
    q.bindValue(":parts", parts);
    // A failed insert returns a null string, so callers can test the id with isEmpty().
    if (!q.exec())
        return QString();
    return q.lastInsertId().toString();
}

inline QVariant column(const QString& id, const QString& name)
{
    QSqlQuery q;
    // A column name cannot be a bound value, so it is put into the SQL text; only the id is bound.
    q.prepare(QStringLiteral("select %1 from localRecordings where id = :id").arg(name));
    q.bindValue(":id", id);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

inline int status(const QString& id)
{
    // A missing row or failed query also reads as 0, since an invalid QVariant converts to 0.
    return column(id, QStringLiteral("status")).toInt();
}

inline QList<FileRow> fileRows(const QString& id)
{
    QList<FileRow> rows;
    QSqlQuery q;
    q.prepare(QStringLiteral("select filename, index_nr from localRecording_files where localRecordingId = :id "
                             "order by index_nr"));
    // The id travels as text between the helpers but is bound as a number here, as in
    // addFileRow().
    q.bindValue(":id", id.toLongLong());
    if (q.exec())
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toInt()});
    return rows;
}

inline void addFileRow(const QString& id, const QString& file, int index)
{
    QSqlQuery q;
    q.prepare(
        QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values(:id,:f,:n)"));
    q.bindValue(":id", id.toLongLong());
    q.bindValue(":f", file);
    q.bindValue(":n", index);
    q.exec();
}

using RecorderLog::logTexts;

// Only the lines of the recording front end.
inline QStringList frontEndLogLines()
{
    QStringList out;
    for (const QString& l : logTexts())
        if (l.startsWith(QLatin1String("audioPlayer::")) || l.startsWith(QLatin1String("start recording ")))
            out << l;
    return out;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh store, recording settings pointing into folder, and a log of its own.
inline void freshStore(const QString& folder, const QString& format, int autoCut = 0)
{
    // Comes first, so the settings below are made against the new store.
    TestDatabase::fresh();
    Database::setDetailPollLimit(600);
    settingsBase::setRecordingFolder(folder);
    Database::SetDBSettings(QStringLiteral("re_getDefaultFolder"), folder + QStringLiteral("/fallback"));
    settingsBase::setRecordingFileFormat(format);
    settingsBase::setRecordingAutoCut(autoCut);
    settingsBase::setRecordingFileNameFormat(0);
    settingsBase::setRecordingQuality(5);
    // Removes the log left by an earlier test in the same folder, so its lines are not counted
    // again.
    QFile::remove(folder + QStringLiteral("/daemon.log"));
    PlayerDaemonBase::setLogFilePath(folder + QStringLiteral("/daemon.log"));
}

// Lets queued notices, deferred deletions and outstanding lookups run out.
inline void settle(int ms = 200)
{
    QTest::qWait(ms);
    // Carries out pending deleteLater() calls for all objects of this thread; the short wait after
    // it handles events their destructors may post.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}
}
