#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

// Measures one playback and leaves its usage row when destroyed: the listening time of a
// stream (when it played at least two seconds) or the start of a podcast episode.
class playerTracking : public QObject
{
    Q_OBJECT
public:
    explicit playerTracking(QObject* parent = nullptr);
    ~playerTracking() override;

    // The stream's sound started.
    void playStart(QString streamId, QString url);
    // An episode of this podcast was started.
    void playStart(QString podcastId);

    QString podcastId;
    QString streamId;
    QString url;
    QDateTime start;
    int connectSeconds = -1;
};
