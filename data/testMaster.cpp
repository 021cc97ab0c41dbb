/*
 * Turns the measured parameters of one stream into a small XML document and hands it to a
 * DownloadManager. SendManuellTestResult() drops every status except "ok", has buildReport()
 * assemble the text and then starts the request.
 */
#include "data/testMaster.h"

#include "data/DownloadManager.h"

namespace {
// The peer reads the URL with this escaping, backslashes doubled included.
QString escapeUrl(QString text)
{
    // The ampersand goes first, or the ones brought in by the later replacements would be escaped
    // again and "<" would end as "&amp;lt;". In this order a&b<c becomes a&amp;b&lt;c.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return text;
}

// Id and codec come from stream data too; they must not break the document.
QString escapeText(QString text)
{
    // Same order rule as in escapeUrl, but a backslash stays single here.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}
}

QString testMaster::buildReport(const QString& foundUrl, const QVariant& streamId, const QString& codecName,
                                int bitrate, int nchannels, int samplesPerSecond, int avgBytesPerSecond)
{
    QString item = QStringLiteral("<item>");
    // An invalid QVariant converts to an empty string, so the element is still written, only
    // without content.
    item += QStringLiteral("<streamId>") + escapeText(streamId.toString()) + QStringLiteral("</streamId>");
    item += QStringLiteral("<url>") + escapeUrl(foundUrl) + QStringLiteral("</url>");
    item += QStringLiteral("<format>") + escapeText(codecName) + QStringLiteral("</format>");
    item += QStringLiteral("<bandbreite>") + QString::number(bitrate) + QStringLiteral("</bandbreite>");
    item += QStringLiteral("<nc>") + QString::number(nchannels) + QStringLiteral("</nc>");
    item += QStringLiteral("<abr>") + QString::number(avgBytesPerSecond) + QStringLiteral("</abr>");
    item += QStringLiteral("<sr>") + QString::number(samplesPerSecond) + QStringLiteral("</sr>");
    item += QStringLiteral("</item>");
    return QStringLiteral("<?xml version = \"1.0\"?><Streamscanner>") + item + QStringLiteral("</Streamscanner>");
}

void testMaster::SendManuellTestResult(QString status, QString foundUrl, QVariant streamId, QString codecName,
                                       int bitrate, int nchannels, int samplesPerSecond, int avgBytesPerSecond)
{
    if (status != QLatin1String("ok"))
        return;
    const QString xml =
        buildReport(foundUrl, streamId, codecName, bitrate, nchannels, samplesPerSecond, avgBytesPerSecond);
    auto* dm = new DownloadManager;
    // Nothing else owns the manager, so it deletes itself once downloadReady arrives. The
    // connection is made before the request starts, so that an early signal is not missed.
    QObject::connect(dm, &DownloadManager::downloadReady, dm, &QObject::deleteLater);
    dm->doStreamScannerRequest(xml);
}
