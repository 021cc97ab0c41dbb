#pragma once
#include <QString>

// The text columns of one localRecordings row as a planner writes it. A null text is stored
// as '' (never NULL); groupId and the periodic-rule columns are not part of it and stay NULL.
struct LocalRecordingColumns
{
    QString recordingId; // recording_id: the Funkwolke id, '' for a plan of our own
    QString status = QStringLiteral("0");
    QString channelId; // negative for an own station
    QString channelName;
    QString startTime; // yyyyMMddhhmmss
    QString endTime;
    QString preTime = QStringLiteral("0");
    QString postTime = QStringLiteral("0");
    QString title;
    QString description;
    QString format;
    QString broadcastId;
    QString bild; // logo URL
    QString bildQuelle;
    QString bildFotograf;
    QString genreText;
    QString genreIds; // "[id]"
    QString currentPart;
    QString numberOfParts;
};
