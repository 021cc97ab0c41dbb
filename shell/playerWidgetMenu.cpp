// The player bar's own menu and its actions, the one-button live recording of the station that
// plays, and the progress of the episode download the bar started itself.
#include "shell/playerWidget.h"

#include "audio/audioPlayer.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/GermanDate.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/LocalRecordingColumns.h"
#include "data/RecordingStatus.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastManager.h"
#include "kit/IndexText.h"
#include "kit/PopupFactory.h"
#include "kit/ShellHooks.h"
#include "kit/customButton.h"
#include "kit/errorPopup.h"
#include "kit/serverResponseFeedback.h"
#include "views/ActionIcons.h"
#include "views/RowActionDispatcher.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QJsonObject>
#include <QKeyEvent>

namespace {
using R = kalvoroDataModel;

// The row's item type; a row that does not say is of no type.
int itemType(const QModelIndex& index)
{
    const QVariant type = index.data(R::ItemTypeRole);
    return type.isValid() ? type.toInt() : -1;
}

// The keys that open a menu button's menu, and the keyboard's menu request.
bool opensMenuAtButton(const QEvent* event)
{
    if (event->type() == QEvent::ContextMenu)
        return static_cast<const QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu:
        return modifiers == Qt::NoModifier;
    case Qt::Key_F10:
        return modifiers == Qt::ShiftModifier;
    default:
        return false;
    }
}

}

// ---- the menu

QList<playerWidget::MenuEntry> playerWidget::menuEntries(const QModelIndex& index)
{
    switch (itemType(index)) {
    case R::StationItem: {
        const bool favorite = index.data(R::FavoriteRole).toInt() == 1;
        return {{tr("Anhoeren"), ActionIcons::kListen, contextMenu::LISTEN},
                favorite ? MenuEntry{tr("Favoriten-"), ActionIcons::kFavMinus, contextMenu::FAVORITE}
                         : MenuEntry{tr("Favoriten+"), ActionIcons::kFavPlus, contextMenu::FAVORITE},
                {tr("Details"), ActionIcons::kDetails, contextMenu::STATION_DETAILS},
                {tr("Aufnehmen"), ActionIcons::kRecord, contextMenu::RECORD},
                {tr("Homepage"), ActionIcons::kHomepage, contextMenu::STATION_HOMEPAGE}};
    }
    case R::LocalRecordingItem:
    case R::CloudRecordingItem:
        return {{tr("Details"), ActionIcons::kDetails, contextMenu::DETAILS},
                {tr("Loeschen"), ActionIcons::kDelete, contextMenu::DELETE}};
    default:
        return {};
    }
}

QPoint playerWidget::menuPosition(QPoint cursor, QSize menu, QSize parent)
{
    int x = cursor.x() > 10 ? cursor.x() - 10 : 0;
    int y = cursor.y() - menu.height() / 2;
    if (y <= 0)
        y = 0;
    if (y + menu.height() > parent.height())
        y = parent.height() - menu.height();
    if (x + menu.width() > parent.width())
        x = parent.width() - menu.width();
    return QPoint(x, y);
}

void playerWidget::onContextMenuBtn()
{
    openMenu(false);
}

void playerWidget::openMenu(bool atButton)
{
    if (!m_currentIndex.isValid())
        return;
    if (m_menu)
        m_menu->close();
    // Over the bar's parent, so the menu may reach beyond the bar.
    QWidget* host = parentWidget() ? parentWidget() : this;
    auto* menu = new contextMenu(host, m_currentIndex, false);
    menu->setObjectName(QStringLiteral("playerBarMenu"));
    m_menu = menu;
    connect(menu, &contextMenu::itemClicked, this, &playerWidget::onContextMenuClicked);
    for (const MenuEntry& e : menuEntries(m_currentIndex))
        menu->init_label(e.text, e.icon, e.code);
    const QSize size = menu->sizeHint();
    // From the keys it opens as if the pointer were on the button, wherever the pointer is.
    const QPoint anchor =
        atButton ? menuBtn->mapTo(host, menuBtn->rect().center()) : host->mapFromGlobal(QCursor::pos());
    menu->setOpenedWithoutPointer(atButton);
    const QPoint at = menuPosition(anchor, size, host->size());
    menu->growTo(at.x(), at.y(), size);
    menu->raise();
}

bool playerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != menuBtn || !opensMenuAtButton(event))
        return QWidget::eventFilter(watched, event);
    // X sends the context-menu key also as the keyboard's menu request: one menu for both.
    if (!(m_menu && m_menu->openedWithoutPointer() && !m_menu->isClosing()))
        openMenu(true);
    event->accept();
    return true;
}

void playerWidget::onContextMenuClicked(QModelIndex _index, contextMenu::CONTEXT_MENU_ITEM item)
{
    ShellHooks* shell = ShellHooks::instance();
    shell->closePopUps();
    QWidget* contentHost = shell->contentHost() ? shell->contentHost() : window();
    QWidget* mainWindow = shell->mainWindow() ? shell->mainWindow() : window();
    const QModelIndex current = m_currentIndex;
    // Each action checks its row: it may have gone while the menu was open (a list reloaded).

    switch (item) {
    case contextMenu::LISTEN:
        // Plays the station again as it is: no splash, no "recentChannel", no request.
        if (current.isValid()) {
            takeOver();
            m_calls->playChannel(current.data(R::IdRole));
        }
        break;
    case contextMenu::RECORD:
        if (current.isValid())
            shell->popups()->manualRecording(contentHost, current);
        break;
    case contextMenu::STATION_DETAILS:
        if (current.isValid())
            shell->popups()->stationDetails(mainWindow, current);
        break;
    case contextMenu::STATION_HOMEPAGE:
        if (current.isValid())
            RowActionDispatcher::openStationPage(current);
        break;
    case contextMenu::FAVORITE:
        if (current.isValid())
            toggleFavorite();
        break;
    case contextMenu::DETAILS:
        if (itemType(_index) == R::LocalRecordingItem)
            shell->popups()->localrecordingDetails(mainWindow, _index);
        else if (itemType(_index) == R::CloudRecordingItem)
            shell->popups()->cloudrecordingDetails(mainWindow, _index);
        break;
    case contextMenu::DELETE:
        if (itemType(_index) == R::LocalRecordingItem) {
            Database::instance()->deleteLocalRecording(_index);
        } else if (itemType(_index) == R::CloudRecordingItem) {
            new serverResponseFeedback(contentHost, WebActions::removeRecording(indexText(_index, R::IdRole)),
                                       tr("entferne die Aufnahme..."), tr("Aufnahme erfolgreich entfernt"),
                                       tr("Fehler beim Entfernen der Aufnahme"), _index, true);
        }
        break;
    default:
        break;
    }
}

void playerWidget::toggleFavorite()
{
    ShellHooks* shell = ShellHooks::instance();
    QWidget* contentHost = shell->contentHost() ? shell->contentHost() : window();
    const bool favorite = m_currentIndex.data(R::FavoriteRole).toInt() == 1;
    const QString id = indexText(m_currentIndex, R::IdRole);
    const QString busy = tr("bearbeite Favoriten...");
    serverResponseFeedback* feedback = nullptr;
    if (!favorite) {
        feedback = new serverResponseFeedback(contentHost, WebActions::addFavorite(id), busy,
                                              tr("Der Sender wurde zu den Favoriten hinzugefuegt"),
                                              tr("Fehler beim Hinzufuegen"), m_currentIndex, false);
        connect(feedback, &serverResponseFeedback::done, this, &playerWidget::onFavAdded);
    } else if (id.toLongLong() < 0) {
        // An own station lives only here: removed locally, nothing is sent. The popup of an
        // empty request reports no outcome, so the favourites reload now.
        Database::instance()->removeUserStation(m_currentIndex);
        feedback = new serverResponseFeedback(contentHost, QJsonObject(), busy,
                                              tr("Der Sender wurde aus deinen Favoriten entfernt"),
                                              tr("Fehler beim Entfernen"), QModelIndex(), false);
        shell->favoritesChanged();
    } else {
        feedback = new serverResponseFeedback(contentHost, WebActions::removeFavorite(id), busy,
                                              tr("Der Sender wurde aus deinen Favoriten entfernt"),
                                              tr("Fehler beim Entfernen"), m_currentIndex, false);
        connect(feedback, &serverResponseFeedback::done, this, &playerWidget::onFavRemoved);
    }
    feedback->start();
    Database::instance()->removeStationFromHash(id);
}

void playerWidget::onFavAdded(bool ok)
{
    if (ok) {
        Database::instance()->setModelData(m_currentIndex, 1, R::FavoriteRole);
        ShellHooks::instance()->favoritesChanged();
    }
    update();
}

void playerWidget::onFavRemoved(bool ok)
{
    if (ok) {
        Database::instance()->setModelData(m_currentIndex, 0, R::FavoriteRole);
        ShellHooks::instance()->favoritesChanged();
    }
    update();
}

// ---- live recording

int playerWidget::createOnTouchRecording()
{
    // One moment for start, end and title.
    const QDateTime pressed = Clock::now();
    const QModelIndex station = m_currentIndex;
    LocalRecordingColumns row;
    row.recordingId = QStringLiteral("");
    row.status = QStringLiteral("1");
    row.channelId = indexText(station, R::IdRole);
    row.channelName = indexText(station, R::NameRole);
    row.startTime = AsciiDate::format(pressed, QStringLiteral("yyyyMMddhhmmss"));
    row.endTime = row.startTime;
    row.title = row.channelName + QStringLiteral(", ")
                + GermanDate::format(pressed, QStringLiteral("yyyy-MM-dd hh:mm ")) + tr("Uhr");
    row.bild = indexText(station, R::ImageRole);
    row.bildQuelle = indexText(station, R::ImageSourceRole);
    row.bildFotograf = indexText(station, R::PhotographerRole);
    row.genreText = indexText(station, R::GenreRole);
    const QImage logo = ImageManager::instance()->getImage(row.bild, station);
    return int(Database::addLocalRecordingRow(row, logo));
}

void playerWidget::onRecordBtn()
{
    // The button is checked exactly while it is checkable; a click has flipped it already.
    recordBtn->setChecked(recordBtn->isCheckable());
    if (!m_currentIndex.isValid() || itemType(m_currentIndex) != R::StationItem)
        return;
    if (liveRecording) {
        // Stays checked until the audio side reports the end.
        liveRecording = false;
        m_player->stopRecording();
        return;
    }
    const int id = createOnTouchRecording();
    if (id <= 0) {
        new errorPopup(window(), tr("Aufnahme konnte nicht angelegt werden."));
        return;
    }
    // The station shown is what is recorded: when it does not play (stopped, or shown at
    // start-up without playing), it starts now, as the menu's "Anhoeren" starts it, and the
    // recording begins with its first sound. Started before the recording, whose writer a new
    // playback would otherwise end at once.
    const QVariant station = m_currentIndex.data(R::IdRole);
    if (!m_player->playsStation(station.toString())) {
        takeOver();
        m_calls->playChannel(station);
    }
    // Starting ends a recording the audio side still has open, with its own recordingFinished:
    // that one must not take the new recording's button with it, so the bar listens only after.
    m_player->startOnTouchRecording(QString::number(id));
    connect(m_player, &audioPlayer::recordingFinished, this, &playerWidget::onRecordingFinished, Qt::UniqueConnection);
    recordBtn->setCheckable(true);
    recordBtn->setChecked(true);
    // The name stays, so a screen reader stops the recording by the name it started it with.
    recordBtn->setAccessibleDescription(RecordingStatus::text(RecordingStatus::Running));
    liveRecording = true;
}

void playerWidget::onRecordingFinished()
{
    disconnect(m_player, &audioPlayer::recordingFinished, this, &playerWidget::onRecordingFinished);
    recordBtn->setChecked(false);
    recordBtn->setCheckable(false);
    recordBtn->setAccessibleDescription(QString());
    liveRecording = false;
}

// ---- the bar's own episode download

bool playerWidget::isOwnDownload(const QString& key) const
{
    if (!autoDownload || !m_currentIndex.isValid() || !m_seqIndex.isValid())
        return false;
    const QStringList parts = key.split(QLatin1Char('|'));
    return parts.size() == 2 && parts.at(0) == indexText(m_currentIndex, R::IdRole)
           && parts.at(1) == QString::number(m_seqIndex.row());
}

void playerWidget::updateDownloadProgress(QString recordingId)
{
    if (!isOwnDownload(recordingId))
        return;
    // Below 0 no bytes flow yet (none, or the episode's details are still asked for).
    const int progress = podcastManager::instance()->getProgress(recordingId);
    if (progress < 0)
        return;
    statusLabel->setText(tr("Lade...") + QLatin1Char(' ') + QString::number(progress) + QStringLiteral(" %"));
}

void playerWidget::downloadDone(QString recordingId, bool ok)
{
    Q_UNUSED(ok)
    if (!isOwnDownload(recordingId))
        return;
    // Straight to the audio side, never through the play path again: that could fetch the
    // episode once more when its file was not stored. A missing file is reported there.
    m_calls->playPodcast(m_seqIndex);
}
