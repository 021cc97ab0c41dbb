#pragma once
#include <QMetaObject>
#include <QModelIndex>
#include <QObject>
#include <QString>

// Plays the station of a broadcast: looks the broadcast up, then its station (role 279), and
// plays that station. Only the answers for the asked ids count; a new start replaces the
// chain still waiting, and a finished chain leaves no connection behind.
class BroadcastStationChain : public QObject
{
    Q_OBJECT
public:
    explicit BroadcastStationChain(QObject* parent = nullptr);

    void start(const QString& broadcastKey);
    // Skips the broadcast lookup: plays the station of that id once its details come.
    void playStation(const QString& stationId);
    void cancel();
    bool isWaiting() const { return m_broadcast || m_station; }

private slots:
    void onBroadcastDetailResp(QModelIndex index);
    void onChannelDetailResp(QModelIndex index);

private:
    void lookUpStation(const QString& stationId);

    QString m_broadcastKey;
    QString m_stationId;
    QMetaObject::Connection m_broadcast;
    QMetaObject::Connection m_station;
};
