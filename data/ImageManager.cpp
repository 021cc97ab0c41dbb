#include "data/ImageManager.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/ImageManagerThread.h"
#include "data/SqlExec.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {
using Role = kalvoroDataModel::dataRole;
}

ImageManager* ImageManager::p_Manager = nullptr;

ImageManager* ImageManager::instance()
{
    if (!p_Manager) {
        p_Manager = new ImageManager();
        // Gone before the application object is: the thread of its network manager must not
        // deliver an event while the application is being torn down (a crash at exit).
        qAddPostRoutine([] {
            delete p_Manager;
            p_Manager = nullptr;
        });
    }
    return p_Manager;
}

ImageManager::ImageManager()
    : QObject(nullptr)
{
    images.setMaxCost(maxCacheBytes);
    onThemeChanged();
}

namespace {
// The raster painter's own formats: tiles scale and draw the picture without converting it
// first, every time they are rendered.
QImage forPainting(const QImage& image)
{
    if (image.isNull())
        return image;
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}
}

QImage ImageManager::cache(const QString& key, const QImage& image)
{
    const QImage stored = forPainting(image);
    // A picture larger than the whole cache is not kept.
    images.insert(key, new QImage(stored), int(qMin<qint64>(stored.sizeInBytes(), maxCacheBytes + 1LL)));
    return stored;
}

void ImageManager::onThemeChanged()
{
    // A window rebuilt in the same theme (a zoom step, a new window) keeps what is decoded: the
    // large default logo and the recoloured icons cost more than the rest of the build.
    const QString theme = settingsBase::getTheme();
    if (m_logoTheme.isNull() || theme != m_logoTheme) {
        defaultLogo =
            forPainting(QImage(QStringLiteral(":/Images/") + theme + QStringLiteral("-DefaultLogo-1024px.png")));
        m_logoTheme = theme.isNull() ? QStringLiteral("") : theme;
    }
    const QPair<QRgb, QRgb> colours(schriftSelect.rgba(), schriftUnselect.rgba());
    if (colours != m_iconColours) {
        icons.clear();
        m_iconColours = colours;
    }
}

QImage ImageManager::getResourceImage(QString name, bool selected)
{
    const QString key = name + (selected ? QStringLiteral("S") : QStringLiteral("U"));
    auto it = icons.constFind(key);
    if (it != icons.constEnd())
        return it.value();

    // A fixed 32-bit format, so the exact-colour comparison sees every pixel's ARGB value
    // (an indexed PNG would otherwise have its palette indexes overwritten).
    QImage image = QImage(name).convertToFormat(QImage::Format_ARGB32);
    const QColor& to = selected ? schriftSelect : schriftUnselect;
    PlayerMainBase::replaceColor(image, templateColor, to.rgb());
    if (image.width() > 100)
        image = image.scaledToHeight(100, Qt::SmoothTransformation);
    icons.insert(key, image);
    return image;
}

QImage ImageManager::getImage(QString url, QModelIndex index)
{
    const int itemType = index.data(Role::ItemTypeRole).toInt();

    if (itemType == kalvoroDataModel::LocalRecordingItem) {
        const QString key = index.data(Role::IdRole).toString();
        if (const QImage* cached = images.object(key))
            return *cached;
        QImage logo = defaultLogo;
        QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
        if (db.isOpen()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select logo from localRecordingLogos where localRecordingId = ?"));
            query.addBindValue(key.toLongLong());
            if (SqlExec::run(query) && query.next())
                logo = ImageManagerThread::decodeImage(query.value(0).toByteArray());
        }
        return cache(key, logo);
    }

    if (itemType == kalvoroDataModel::SubscribedPodcastItem) {
        const QByteArray data = QByteArray::fromBase64(index.data(Role::ImageRole).toString().toLatin1());
        return cache(index.data(Role::IdRole).toString(), ImageManagerThread::decodeImage(data));
    }

    if (const QImage* cached = images.object(url))
        return *cached;
    if (url.isEmpty() || pending.contains(url))
        return defaultLogo;
    if (!ImageManagerThread::isFetchable(url)) {
        return cache(url, ImageManagerThread::brokenLinkImage());
    }

    auto* request = new ImageManagerThread(this);
    pending.insert(url, request);
    request->url = url;
    request->index = index;
    connect(request, &ImageManagerThread::downloadReady, this, &ImageManager::loaded);
    m_waiting.enqueue(request);
    startWaitingFetches();
    return defaultLogo;
}

QImage ImageManager::getImageFromHash(QString key)
{
    const QImage* cached = images.object(key);
    return cached ? *cached : defaultLogo;
}

void ImageManager::startWaitingFetches()
{
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    while (m_running < maxParallelFetches && !m_waiting.isEmpty()) {
        ++m_running;
        m_waiting.dequeue()->start(m_nam);
    }
}

void ImageManager::loaded(ImageManagerThread* request)
{
    request->deleteLater();
    --m_running;
    pending.remove(request->url);
    cache(request->url, request->image);
    emit imageLoaded(QModelIndex(request->index));
    emit imageArrived(request->url);
    startWaitingFetches();
}
