/*
 * Shows a podcast with its episodes, and handles subscribing, playing, downloading and deleting.
 * The constructor connects to the store and the download manager, then asks for the details; the
 * answer leads to ShowDetails, which loads the episode model, creates the buttons and builds the
 * first rows, with more added on scrolling. Download reports carry a key of podcast id and row
 * number, which rowForKey maps to a built row. That mapping relies on m_episodeRows having the
 * same order as the model, starting at row 0.
 */
#include "views/podcastDetails.h"

#include "data/Database.h"
#include "data/PodcastUpdater.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastManager.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/ShellHooks.h"
#include "kit/elideLabel.h"
#include "kit/serverResponseFeedback.h"
#include "views/PaneButtons.h"
#include "views/RowActionDispatcher.h"
#include "views/podcastFolgeItem.h"
#include "views/starRating.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using R = kalvoroDataModel;

podcastDetails::podcastDetails(QWidget* parent, QModelIndex index)
    : masterDetails(parent, index)
{
    // All connections are made before the lookup at the end, since its answer may come during that
    // call.
    connect(Database::instance(), &Database::podcastDetailResp, this, &masterDetails::onDetailResp);
    podcastManager* downloads = podcastManager::instance();
    connect(downloads, &cloudRecordingManager::updateProgress, this, &podcastDetails::updateDownloadProgress);
    connect(downloads, &cloudRecordingManager::done, this, &podcastDetails::downloadDone);
    // Hidden until ShowDetails has the votes to draw the stars from.
    m_rating->hide();

    const QString id = index.data(R::IdRole).toString();
    if (index.data(R::ItemTypeRole).toInt() == R::PodcastItem)
        Database::getPodcastDetails(id);
    else
        Database::instance()->getLocalPodcastDetails(id);
}

// Members are destroyed before the QWidget base deletes its children, so rows left to the base
// would outlive a model held as a member. Deleting a child here also detaches it from its parent,
// so it is not deleted twice.
podcastDetails::~podcastDetails()
{
    // The rows point into the episode model: they go first.
    qDeleteAll(m_episodeRows);
}

// For podcast "42" the key "42|3" gives row 3. Another podcast's "7|3", a non-numeric "42|x", a
// negative row or a key with more than one separator gives -1.
int podcastDetails::rowOfKey(const QString& key, const QString& podcastId)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    if (parts.size() != 2 || parts.at(0) != podcastId)
        return -1;
    bool ok = false;
    const int row = parts.at(1).toInt(&ok);
    return ok && row >= 0 ? row : -1;
}

// Runs once per pane, as onDetailResp guarantees; a second run would double the buttons, the rows
// and the scroll connection. The base fills the common fields first, and this method then
// overrides those that differ for podcasts, such as the date line, replaced by country and
// language.
void podcastDetails::ShowDetails(QModelIndex index)
{
    masterDetails::ShowDetails(index);

    m_rating->setVotes(index.data(R::RatingCountRole).toInt());
    m_rating->setSum(index.data(R::RatingSumRole).toInt());
    m_rating->createImage();
    m_rating->show();
    QStringList facts;
    for (int role : {R::CountryRole, R::LanguageRole}) {
        const QString fact = index.data(role).toString();
        if (!fact.isEmpty())
            facts << fact;
    }
    m_belowTitle->setText(facts.join(QStringLiteral(" | ")));
    m_title->setText(index.data(R::NameRole).toString());
    m_aboveTitle->setText(index.data(R::GenreRole).toString());
    m_description->setText(index.data(R::DescriptionRole).toString());

    // The model needs its podcast before it can fetch, and the buttons below depend on whether the
    // fetch brought any episodes.
    m_episodeModel.podcastIndex = index;
    m_episodeModel.fetchMore(QModelIndex());

    const bool subscribed = index.data(R::FavoriteRole).toInt() == 1;
    for (const PaneButton& b : PaneButtons::podcast(subscribed, m_episodeModel.rowCount() > 0))
        init_label(b.text, b.icon, b.code);

    m_title->show();
    m_aboveTitle->show();
    m_description->show();
    m_duration->hide();

    m_shownRows = 0;
    appendRows(kFirstRows);
    // Connected after the first rows are in place, so building them cannot trigger
    // onScrollposChanged.
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &podcastDetails::onScrollposChanged);
}

// Continues at m_shownRows and stops at the model's end: with 10 rows shown, a count of 5 and 12
// episodes, it builds rows 10 and 11. Once all are shown, it does nothing.
void podcastDetails::appendRows(int count)
{
    const int end = qMin(m_shownRows + count, m_episodeModel.rowCount());
    for (int r = m_shownRows; r < end; ++r) {
        const QModelIndex episode = m_episodeModel.index(r, 0);
        auto* row = new podcastFolgeItem(episode, m_scrollContent);
        // Inserted before the trailing stretch, which keeps the rows in model order below the
        // description.
        m_scrollLayout->insertWidget(m_scrollLayout->count() - 1, row);
        m_episodeRows.append(row);
        row->titleLabel->setText(podcastFolgeItem::titleText(episode));
        row->descriptionLabel->setText(episode.data(R::DescriptionRole).toString());
        connect(row, &QHasMoreItem::clicked, this, &podcastDetails::onSubFktBtnClicked);
        ++m_shownRows;
    }
}

void podcastDetails::onScrollposChanged(int value)
{
    if (wantsMoreRows(value))
        appendRows(kMoreRows);
}

void podcastDetails::onOpened()
{
    masterDetails::onOpened();
}

void podcastDetails::onFktBtnClicked()
{
    auto* button = qobject_cast<Label*>(sender());
    if (!button)
        return;
    switch (button->fkt) {
    case contextMenu::LISTEN:
        if (m_episodeModel.rowCount() > 0)
            ShellHooks::instance()->playIndex(m_paneIndex, m_episodeModel.index(0, 0));
        break;
    case contextMenu::OPEN_FOLDER:
        openFolder();
        break;
    case contextMenu::SUBSCRIBE:
        toggleSubscription();
        break;
    default:
        break;
    }
}

void podcastDetails::openFolder()
{
    const QString folder = RowActionDispatcher::podcastFolder(m_paneIndex);
    // Also catches a path that exists but is a plain file.
    if (!QFileInfo(folder).isDir()) {
        new PlayerPopup(tr("Fehler"), tr("Der Ordner des Podcasts existiert noch nicht"), 0, this,
                        PlayerPopup::kErrorTimeoutSec);
        return;
    }
    LinkOpener::openFolder(folder);
}

void podcastDetails::toggleSubscription()
{
    const QString id = m_paneIndex.data(R::IdRole).toString();
    if (m_paneIndex.data(R::FavoriteRole).toInt() != 0) {
        const auto t = RowActionDispatcher::texts(QStringLiteral("removeFromFavoritePodcasts"));
        new serverResponseFeedback(ShellHooks::instance()->contentHost(), WebActions::unsubscribePodcast(id), t.busy,
                                   t.ok, t.error, m_paneIndex);
        return;
    }
    const auto t = RowActionDispatcher::texts(QStringLiteral("addToFavoritePodcasts"));
    new serverResponseFeedback(this, WebActions::subscribePodcast(id), t.busy, t.ok, t.error, m_paneIndex);
    // Copies the podcast and its episodes into the store whatever the answer; deletes itself.
    new PodcastUpdater(id);
}

void podcastDetails::onSubFktBtnClicked(contextMenu::CONTEXT_MENU_ITEM code)
{
    auto* row = qobject_cast<podcastFolgeItem*>(sender());
    // The row's index can turn invalid while the row is still on screen; such a click is ignored.
    if (!row || !row->index().isValid())
        return;
    const QModelIndex episode = row->index();
    switch (code) {
    case contextMenu::LISTEN:
        ShellHooks::instance()->playIndex(m_paneIndex, episode);
        break;
    case contextMenu::DOWNLOAD_EPISODE:
        podcastManager::instance()->startDownload(m_paneIndex, episode);
        row->downloadButton->updateText(tr("lade..."));
        // Stops a second click from starting the same download again. A failed download or
        // deleting the episode enables the button again.
        row->downloadButton->setEnabled(false);
        break;
    case contextMenu::DELETE_EPISODE:
        // The file stays with its row while the store cannot change it (the user is told).
        if (!Database::instance()->removePodcastFolge(m_paneIndex.data(R::IdRole).toString(),
                                                      episode.data(R::EpisodeUrlRole).toString()))
            break;
        row->downloadButton->updateText(tr("Herunterladen"));
        row->downloadButton->setEnabled(true);
        row->showDownloaded(false);
        break;
    default:
        break;
    }
}

// The key's row number is used directly as a position in m_episodeRows: with 10 rows built,
// "42|12" yields null, and callers skip the report.
podcastFolgeItem* podcastDetails::rowForKey(const QString& key) const
{
    const int r = rowOfKey(key, m_paneIndex.data(R::IdRole).toString());
    // A report for a row not built here (a download from an earlier pane scrolled further).
    if (r < 0 || r >= m_episodeRows.size())
        return nullptr;
    return m_episodeRows.at(r);
}

void podcastDetails::updateDownloadProgress(QString key)
{
    podcastFolgeItem* row = rowForKey(key);
    if (!row)
        return;
    const int progress = podcastManager::instance()->getProgress(key);
    // No running download for a reported key is taken as finished, so the row switches to its
    // downloaded look.
    if (progress == cloudRecordingManager::NoDownload) {
        row->showDownloaded(true);
        return;
    }
    // Still looking up the episode: "lade..." stays.
    if (progress < 0)
        return;
    row->downloadButton->updateText(QString::number(progress) + QStringLiteral(" %"));
}

// A failure puts the button back to its initial caption and enables it, so that the user can
// retry.
void podcastDetails::downloadDone(QString key, bool ok)
{
    podcastFolgeItem* row = rowForKey(key);
    if (!row)
        return;
    if (ok) {
        row->showDownloaded(true);
        return;
    }
    new PlayerPopup(tr("Fehler"), tr("Datei konnte nicht heruntergeladen werden"), 0, this,
                    PlayerPopup::kErrorTimeoutSec);
    row->downloadButton->updateText(tr("Herunterladen"));
    row->downloadButton->setEnabled(true);
    row->showDownloaded(false);
}
