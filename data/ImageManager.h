#pragma once
#include <QCache>
#include <QHash>
#include <QImage>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>

class ImageManagerThread;
class QNetworkAccessManager;

// The process-wide image cache: theme-recoloured resource icons and the logos of list rows
// (remote URLs, stored logos of local recordings, the Base64 logos of subscribed podcasts).
// A logo not yet cached is answered at once with the theme's default logo; `imageLoaded`
// announces the row that asked first once the fetched logo is stored, `imageArrived` the logo's
// address, for every place that drew it meanwhile. Main thread only; works without a GUI.
class ImageManager : public QObject
{
    Q_OBJECT
public:
    static ImageManager* instance();

    QImage getResourceImage(QString name, bool selected);
    QImage getImage(QString url, QModelIndex index);
    QImage getImageFromHash(QString key);
    // Whether the logo of url is on its way (asked for, not arrived): what getImage gives for it
    // now is the default logo.
    bool isLoading(const QString& url) const { return pending.contains(url); }
    // Drops what is kept under key (a stored logo that was replaced), so it is read again.
    void forget(const QString& key) { images.remove(key); }
    void onThemeChanged();

    // Fetches running at the same time; further ones wait their turn.
    static constexpr int maxParallelFetches = 4;
    // Bytes of decoded logos kept; the least recently used go first (and are fetched again when asked).
    static constexpr int maxCacheBytes = 64 * 1024 * 1024;
    int cachedBytes() const { return images.totalCost(); }

    // The colour that themed resource icons are drawn in and that is replaced at load.
    static constexpr unsigned int templateColor = 0xff8684a4;

signals:
    void imageLoaded(QModelIndex index);
    // Right after imageLoaded: the logo of url is in the cache (or its broken-link icon).
    void imageArrived(const QString& url);

private slots:
    void loaded(ImageManagerThread* request);

private:
    ImageManager();
    void startWaitingFetches();

    static ImageManager* p_Manager;

    // Stores the image in the painter's own format and returns what it stored.
    QImage cache(const QString& key, const QImage& image);
    QCache<QString, QImage> images;
    QHash<QString, QImage> icons;
    QHash<QString, ImageManagerThread*> pending;
    QImage defaultLogo;
    QString m_logoTheme;                   // the theme of defaultLogo (null: none loaded yet)
    QPair<QRgb, QRgb> m_iconColours{0, 0}; // the selected and unselected colour of the icons

    QNetworkAccessManager* m_nam = nullptr;
    QQueue<ImageManagerThread*> m_waiting;
    int m_running = 0;
};
