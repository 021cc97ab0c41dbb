#pragma once
#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One logo fetch: a plain GET of `url` (redirects not followed, body capped) whose result,
// the decoded image or the theme's broken-link icon, is handed back with `downloadReady`.
// It runs on Qt's asynchronous network access of the image cache, so a fetch costs no thread.
class ImageManagerThread : public QObject
{
    Q_OBJECT
public:
    explicit ImageManagerThread(QObject* parent);

    // Sends the request on the cache's network access manager (main thread).
    void start(QNetworkAccessManager* nam);

    // A body beyond this many bytes is not read: the logo counts as broken.
    static constexpr qint64 maxBodyBytes = 10 * 1024 * 1024;
    // A picture beyond this many pixels is not decoded (a small file can claim a huge size).
    static constexpr qint64 maxPixels = 4096LL * 4096LL;
    // A remote logo that sends nothing for this long counts as broken.
    static constexpr int transferTimeoutMs = 30000;

    // Only http and https logos are fetched (after resolving a path against the portal): a
    // reply must never make the program read a local file or another scheme.
    static bool isFetchable(const QString& url);
    // The theme's icon for a logo that could not be had.
    static QImage brokenLinkImage();

    // Decodes image bytes within the pixel cap; a null image when they are no image or too large.
    static QImage decodeImage(const QByteArray& data);

    QString url;
    QImage image;
    // Persistent, so a row that went away while the logo was loading reads as invalid.
    QPersistentModelIndex index;

signals:
    void downloadReady(ImageManagerThread* request);

private slots:
    void downloadFinished(QNetworkReply* reply);

private:
    bool m_done = false;
};
