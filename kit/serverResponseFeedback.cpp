/*
 * Takes one request from sending to refreshing what it touched, all inside a popup. start() hands
 * m_request to a DownloadManager or, when it is empty, schedules the success text. The manager's
 * downloadReady leads to onServerResp(), which reduces the answer to a status code, emits done(),
 * gives the code to showResult() and, on Ok, lets applyUpdates() refresh rows and lists.
 * awaitResult() is the other way in: it sends nothing and relies on a later call of showResult().
 * Both ways end with m_closeTimer closing the popup.
 */
#include "kit/serverResponseFeedback.h"

#include "base/AppHooks.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "base/PortalUrl.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/InterfaceStatus.h"
#include "data/PodcastUpdater.h"
#include "data/kalvoroDataModel.h"
#include "kit/LinkOpener.h"
#include "kit/WaitingSpinnerWidget.h"

#include <QJsonValue>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Accepts the id as JSON text or number, so "42" and 42 both give 42. A missing key or text that
// is no number gives 0, which the callers treat as no podcast.
qint64 podcastIdOf(const QJsonObject& answer)
{
    const QJsonValue id = answer.value(QLatin1String("podcast_id"));
    return id.isString() ? id.toString().toLongLong() : id.toVariant().toLongLong();
}
}

// The index is kept as a QPersistentModelIndex: it follows its row while the request is under way
// and turns invalid when the row is removed, which applyUpdates() checks first.
serverResponseFeedback::serverResponseFeedback(QWidget* parent, QJsonObject request, QString busyText, QString okText,
                                               QString errorText, QModelIndex index, bool startNow)
    : popupWnd(parent, nullptr, true, true)
    , m_request(std::move(request))
    , m_busyText(std::move(busyText))
    , m_okText(std::move(okText))
    , m_errorText(std::move(errorText))
    , m_index(index)
{
    m_label = new QLabel(contentWidget());
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("QWidget{ color: ") + schriftSelect.name() + QStringLiteral("; }"));
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(16));
    m_label->setFont(font);
    // The locked-account link leaves through the one checked opener.
    m_label->setOpenExternalLinks(false);
    connect(m_label, &QLabel::linkActivated, this, [](const QString& link) { LinkOpener::openUrl(QUrl(link)); });

    m_spinner = new WaitingSpinnerWidget(contentWidget(), false, false, 30);
    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &popupWnd::close);

    m_label->setText(m_busyText);
    // Centres with the size the popup has at this moment; placeCentred() sets the fixed size once
    // start() or awaitResult() runs. Without a parent the position is left alone.
    if (parent)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
    show();
    // With startNow the request leaves before the constructor returns, so before a caller can
    // connect done(). A caller that needs done() passes false and calls start() after connecting.
    if (startNow)
        start();
}

serverResponseFeedback::~serverResponseFeedback()
{
    // If the spinner is destroyed with its parent widget before the deferred delete runs, Qt drops
    // the pending event, so it is not deleted twice.
    if (m_spinner)
        m_spinner->deleteLater();
}

void serverResponseFeedback::start()
{
    m_spinner->start();
    if (m_request.isEmpty()) {
        // Having this as context drops the callback when the popup is destroyed within the 100 ms.
        // This branch neither emits done() nor updates any row.
        QTimer::singleShot(100, this, [this] {
            m_label->setTextFormat(Qt::PlainText);
            m_label->setText(m_okText);
            m_spinner->stop();
            m_closeTimer->start(kCloseMs);
        });
    } else {
        // Owned by the popup: an answer after the popup is gone goes with it.
        auto* manager = new DownloadManager();
        manager->setParent(this);
        // Connected before the request goes out, so that an answer cannot arrive unheard.
        connect(manager, &DownloadManager::downloadReady, this, &serverResponseFeedback::onServerResp);
        manager->doRequest(m_request);
    }
    placeCentred();
}

void serverResponseFeedback::awaitResult()
{
    m_spinner->start();
    placeCentred();
}

// Gives the popup its fixed size in the middle of the parent. With a parent of 1000 by 700 and a
// scale of 1, the 350 by 150 popup lands at 325, 275. Without a parent it is only raised.
void serverResponseFeedback::placeCentred()
{
    if (QWidget* parent = parentWidget()) {
        const int w = PlayerMainBase::scaleToSystem(350);
        const int h = PlayerMainBase::scaleToSystem(150);
        move(parent->width() / 2 - w / 2, parent->height() / 2 - h / 2);
        resize(w, h);
    }
    raise();
}

void serverResponseFeedback::onServerResp()
{
    // The manager is found through sender(), so this slot works only when a DownloadManager's
    // signal calls it; a direct call returns without any effect.
    auto* manager = qobject_cast<DownloadManager*>(sender());
    if (!manager)
        return;
    int code = InterfaceStatus::read(manager);
    const QJsonObject answer = manager->response.object();
    // Deferred because the manager is still emitting the signal that led here; deleting it at once
    // would destroy the sender under its own call.
    manager->deleteLater();
    // An accepted feed without a usable id names no podcast: that is no success.
    if (code == InterfaceStatus::Ok
        && m_request.value(QLatin1String("actionName")).toString() == QLatin1String("addPodcast")
        && podcastIdOf(answer) <= 0)
        code = InterfaceStatus::TransportError;

    // Directly connected listeners run here, before the text changes and before any row is
    // updated. They must not delete the popup, since the lines below still use its members.
    emit done(code == InterfaceStatus::Ok);
    showResult(code);
    if (code == InterfaceStatus::Ok)
        applyUpdates(answer);
}

void serverResponseFeedback::applyUpdates(const QJsonObject& answer)
{
    const QString action = m_request.value(QLatin1String("actionName")).toString();
    AppHooks* hooks = AppHooks::instance();

    // Either no row was given or it vanished while the request ran. Only addPodcast has something
    // to do without a row.
    if (!m_index.isValid()) {
        if (action == QLatin1String("addPodcast")) {
            hooks->contentFilterChanged();
            const qint64 podcastId = podcastIdOf(answer);
            // A reply without a usable id names no podcast to copy.
            if (podcastId > 0) {
                auto* updater = new PodcastUpdater(QString::number(podcastId));
                // The updater's destruction serves as the sign that it has ended. The connection
                // has no receiver and captures nothing, so it still fires when the popup has
                // closed in the meantime.
                connect(updater, &QObject::destroyed, [] { AppHooks::instance()->contentLocalPodcastChanged(); });
            }
        }
        return;
    }

    const QModelIndex row = m_index;
    const int type = row.data(kalvoroDataModel::ItemTypeRole).toInt();
    // Without a "recording" in the answer this is an empty object, and the status and id written
    // for recordBroadcast are then 0.
    const QJsonObject recording = answer.value(QLatin1String("recording")).toObject();
    auto is = [&action](const char* name) { return action == QLatin1String(name); };

    switch (type) {
    case kalvoroDataModel::BroadcastItem:
        if (is("recordBroadcast")) {
            hooks->setContentModelData(row, recording.value(QLatin1String("status")).toInt(),
                                       kalvoroDataModel::RecordingStatusRole);
            hooks->setContentModelData(row, recording.value(QLatin1String("id")).toInt(),
                                       kalvoroDataModel::ServerRecordingIdRole);
        } else if (is("removeRecording")) {
            // An invalid QVariant clears the recording as a whole instead of setting a single
            // field of it.
            hooks->setContentModelData(row, QVariant(), kalvoroDataModel::RecordingRole);
        } else if (is("changeRecording")) {
            hooks->contentFilterChanged();
        }
        break;
    case kalvoroDataModel::WishlistItem:
        if (is("removeFromWishList")) {
            // An index hands out its model as const, hence the const_cast. The qobject_cast gives
            // null for a model of another class, such as a proxy, and then nothing is reset.
            if (auto* model = qobject_cast<kalvoroDataModel*>(const_cast<QAbstractItemModel*>(row.model())))
                model->resetContent();
        }
        break;
    case kalvoroDataModel::PodcastItem:
    case kalvoroDataModel::SubscribedPodcastItem:
        // Adding counts only for a PodcastItem, while removing works for both podcast kinds that
        // share this case.
        if (is("addToFavoritePodcasts") && type == kalvoroDataModel::PodcastItem)
            Database::instance()->addPodcastToLocalPodcasts(row);
        else if (is("removeFromFavoritePodcasts"))
            Database::instance()->removePodcastFromLocalPodcasts(row);
        break;
    case kalvoroDataModel::CloudRecordingItem:
        if (is("removeRecording") || is("changeRecording"))
            hooks->contentFilterChanged();
        break;
    case kalvoroDataModel::StationItem:
        // onFavChanged reloads the favourites list itself.
        if (is("removeFromFavoriten"))
            Database::instance()->onFavChanged(false, row);
        else if (is("addToFavoriten"))
            Database::instance()->onFavChanged(true, row);
        break;
    default:
        break;
    }
}

// Also the public end of awaitResult(), called with an InterfaceStatus code. Codes without a case
// of their own show the plain error text.
void serverResponseFeedback::showResult(int result)
{
    int delay = kCloseMs;
    // Set back on each call, because an earlier locked-account result leaves the label on rich
    // text, where a "<" in the next message would be read as markup.
    m_label->setTextFormat(Qt::PlainText);
    switch (result) {
    case InterfaceStatus::Ok:
        m_label->setText(m_okText);
        break;
    case InterfaceStatus::CloudLoginFailed:
        m_label->setText(m_errorText + QStringLiteral("\n\n") + tr("Anmeldung an der Cloud fehlgeschlagen."));
        break;
    case InterfaceStatus::CloudAccountLocked: {
        const QString link = PortalUrl::page(lockedInfoPath()).toString(QUrl::FullyEncoded);
        // The label now reads HTML, so each inserted text and the link are escaped: "A & B" goes
        // in as "A &amp; B" and cannot break the markup.
        m_label->setTextFormat(Qt::RichText);
        m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        m_label->setText(m_errorText.toHtmlEscaped() + QStringLiteral("<br/><br/>")
                         + tr("Dein Cloud-Konto ist gesperrt.").toHtmlEscaped() + QStringLiteral("<br/><br/><a href=\"")
                         + link.toHtmlEscaped() + QStringLiteral("\">") + tr("mehr Informationen").toHtmlEscaped()
                         + QStringLiteral("</a>"));
        delay = kLockedCloseMs;
        break;
    }
    default:
        m_label->setText(m_errorText);
        break;
    }
    m_spinner->stop();
    // Starting a running timer begins its interval anew, so a second result gets its full display
    // time.
    m_closeTimer->start(delay);
}
