#pragma once
#include <QString>
#include <QVariant>

// The stream-test report: in stream-test mode the playback front end sends the parameters
// of every stream it could play to the portal's scanner interface.
class testMaster
{
public:
    static void SendManuellTestResult(QString status, QString foundUrl, QVariant streamId, QString codecName,
                                      int bitrate, int nchannels, int samplesPerSecond, int avgBytesPerSecond);
    // The XML document of one report (exposed for tests).
    static QString buildReport(const QString& foundUrl, const QVariant& streamId, const QString& codecName, int bitrate,
                               int nchannels, int samplesPerSecond, int avgBytesPerSecond);
};
