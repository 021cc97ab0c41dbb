/*
 * Shows the page chosen in the navigation in a single list view, by swapping the model, the
 * delegate and the filter group behind it. The models are built once and stay connected, so their
 * signals arrive here for hidden pages too. Those signals drive the spinner, the notices for empty
 * lists and the pageLoaded signal, which is sent once the opened page has its answer and no
 * request is left. The list view's edit flag decides what an item click and the two header labels
 * do: play or add outside edit mode, select and delete inside it.
 */
#include "shell/ContentWidget.h"

#include "base/AppHooks.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/podcastMyDataModel.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/PopupFactory.h"
#include "kit/ShellHooks.h"
#include "kit/WaitingSpinnerWidget.h"
#include "models/broadcastsMyBroadcastsDataModel.h"
#include "models/broadcastsSearchDataModel.h"
#include "models/broadcastsSkinDefineDataModel.h"
#include "models/broadcastsTippsDataModel.h"
#include "models/broadcastsWishlistDataModel.h"
#include "models/cloudRecordingsMyDataModel.h"
#include "models/cloudRecordingsPlannedDataModel.h"
#include "models/localRecordingsMyDataModel.h"
#include "models/localRecordingsPlannedDataModel.h"
#include "models/podcastSearchDataModel.h"
#include "models/podcastSkinDefineDataModel.h"
#include "models/stationFavoritesDataModel.h"
#include "models/stationNearByDataModel.h"
#include "models/stationRecentDataModel.h"
#include "models/stationSearchDataModel.h"
#include "models/stationSkinDefineDataModel.h"
#include "models/stationTopStationsDataModel.h"
#include "shell/FirstHelpPopup.h"
#include "shell/Navi.h"
#include "views/AbstractListView.h"
#include "views/BroadcastDelegate.h"
#include "views/ChannelDelegate.h"
#include "views/WishlistDelegate.h"
#include "views/cloudrecordingDelegate.h"
#include "views/localrecordingDelegate.h"
#include "views/podcastDelegate.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Page ids that the navigation and the content area share.
enum Page
{
    // The values are the keys of m_models and of the page table in onMenuChanged. An id needs an
    // entry in both: onMenuChanged looks it up in the table and then uses its model without a null
    // check.
    Favorites = 1,
    Top = 2,
    Recent = 3,
    StationSearch = 4,
    NearBy = 6,
    PodcastSearch = 8,
    MyPodcasts = 9,
    LocalDone = 12,
    LocalPlanned = 13,
    CloudDone = 16,
    CloudPlanned = 17,
    MyProgramme = 19,
    Wishlists = 21,
    Tips = 22,
    BroadcastSearch = 23,
    SkinStations = 39,
    SkinBroadcasts = 40,
    SkinPodcasts = 41
};

// Built anew at each call from normalFont as it is at that moment; onThemeChanged relies on this
// to refresh the header.
QFont headerFont()
{
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(18));
    return font;
}
}

ContentWidget::ContentWidget(QWidget* parent)
    : QWidget(parent)
    , listView(new AbstractListView)
    , titleLabel(new QLabel)
    , commandLabel(new Label)
    , editLabel(new Label)
{
    setObjectName(QStringLiteral("contentArea"));
    setAccessibleName(tr("Inhalt"));
    listView->setObjectName(QStringLiteral("listView"));
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    // Without this Qt guesses from the text whether it is rich text and would render markup found
    // in a title.
    titleLabel->setTextFormat(Qt::PlainText);
    commandLabel->setObjectName(QStringLiteral("commandLabel"));
    editLabel->setObjectName(QStringLiteral("editLabel"));

    m_models = {
        {Favorites, new stationFavoritesDataModel},
        {Top, new stationTopStationsDataModel},
        {Recent, new stationRecentDataModel},
        {StationSearch, new stationSearchDataModel},
        {NearBy, new stationNearByDataModel},
        {PodcastSearch, new podcastSearchDataModel},
        {MyPodcasts, new podcastMyDataModel},
        {LocalDone, new localRecordingsMyDataModel},
        {LocalPlanned, new localRecordingsPlannedDataModel},
        {CloudDone, new cloudRecordingsMyDataModel},
        {CloudPlanned, new cloudRecordingsPlannedDataModel},
        {MyProgramme, new broadcastsMyBroadcastsDataModel},
        {Wishlists, new broadcastsWishlistDataModel},
        {Tips, new broadcastsTippsDataModel},
        {BroadcastSearch, new broadcastsSearchDataModel},
        {SkinStations, new stationSkinDefineDataModel},
        {SkinBroadcasts, new broadcastsSkinDefineDataModel},
        {SkinPodcasts, new podcastSkinDefineDataModel},
    };
    // The models live as long as the content area; parenting them frees them with it.
    for (kalvoroDataModel* model : qAsConst(m_models))
        model->setParent(this);

    // One delegate per kind of item, shared by the pages that show this kind, so a page switch
    // picks a delegate and builds none.
    m_channelDelegate = new ChannelDelegate(listView);
    m_broadcastDelegate = new BroadcastDelegate(listView);
    m_wishlistDelegate = new WishlistDelegate(listView);
    m_cloudDelegate = new cloudrecordingDelegate(listView);
    m_localDelegate = new localrecordingDelegate(listView);
    m_podcastDelegate = new podcastDelegate(listView);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The filter is a shared instance; adding it to this layout makes the content area its parent
    // widget.
    row->addWidget(filterView::instance());
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    auto* header = new QHBoxLayout;
    header->addWidget(commandLabel);
    header->addWidget(titleLabel, 1);
    header->addWidget(editLabel);
    column->addLayout(header);
    column->addWidget(listView);

    for (Label* label : {commandLabel, editLabel}) {
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        // A hidden label keeps its room in the row, so the centred title does not jump when a
        // command appears or goes.
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
        // One line: a wrapped "Podcast anlegen" would lose its second word under the row's height.
        label->setWordWrap(false);
        label->hide();
    }
    titleLabel->setAlignment(Qt::AlignCenter);
    editLabel->setAlignment(Qt::AlignRight);
    for (QWidget* w :
         {static_cast<QWidget*>(commandLabel), static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(editLabel)})
        w->setFont(headerFont());

    listView->setAutoFillBackground(false);
    listView->setViewMode(QListView::IconMode);
    listView->setResizeMode(QListView::Adjust);
    listView->setUniformItemSizes(true);
    // A starting size; resizeEvent replaces it whenever fittedCell finds a cell that fills the row
    // better.
    listView->setGridSize(QSize(PlayerMainBase::scaleToSystem(180), PlayerMainBase::scaleToSystem(180)));

    // Connected once and for hidden models too, so a slot that concerns the page on screen has to
    // check which model is meant.
    for (kalvoroDataModel* model : qAsConst(m_models))
        createConnect(model);
    connect(listView, &QAbstractItemView::clicked, this, &ContentWidget::onItemClicked);
    connect(ImageManager::instance(), &ImageManager::imageLoaded, listView, &AbstractListView::updateImg);
    connect(filterView::instance(), &filterView::filterChanged, this, &ContentWidget::slotFilterChanged);
    connect(editLabel, &Label::clicked, this, &ContentWidget::onEditList);
    connect(commandLabel, &Label::clicked, this, &ContentWidget::onEditCmd);
    connect(Database::instance(), &Database::localPodcastChanged, this, &ContentWidget::onLocalPodcastChanged);
    connect(Database::instance(), &Database::localRecordingChanged, this, &ContentWidget::onLocalRecordingChanged);
    commandLabel->setText(tr("Loeschen"), QString(), false, 2);
    editLabel->setText(tr("Bearbeiten"), QString(), false, 2);
    styleHeaderLabels();
}

ContentWidget::~ContentWidget()
{
    // The view must not outlive its models' signals into a half-destroyed area.
    listView->setModel(nullptr);
    // Deleting the view by hand also takes it out of this widget's children, so the base class
    // does not delete it again. The models are children as well and are still alive here; they go
    // later, with the base class.
    delete listView;
}

void ContentWidget::setNavi(Navi* navi)
{
    m_navi = navi;
}

// onResultCountChanged learns the model from sender(), while onAnswerTaken gets it through the
// lambda. For totalCountChanged the filter is connected first and so hears a new count before this
// widget does.
void ContentWidget::createConnect(kalvoroDataModel* model)
{
    connect(model, &kalvoroDataModel::requestStarted, this, &ContentWidget::onRequestStarted);
    connect(model, &kalvoroDataModel::requestDone, this, &ContentWidget::onRequestDone);
    connect(model, &kalvoroDataModel::totalCountChanged, filterView::instance(), &filterView::onResultCountChanged);
    connect(model, &kalvoroDataModel::totalCountChanged, this, &ContentWidget::onResultCountChanged);
    connect(model, &kalvoroDataModel::answerTaken, this, [this, model] { onAnswerTaken(model); });
}

// Compares pointers with the models built in the constructor; setModelData needs this proof before
// it writes through an index.
bool ContentWidget::ownsModel(const QAbstractItemModel* model) const
{
    for (kalvoroDataModel* own : m_models)
        if (own == model)
            return true;
    return false;
}

// Null while the view has no model, so callers test the result unless showing() has already held.
kalvoroDataModel* ContentWidget::currentModel() const
{
    return qobject_cast<kalvoroDataModel*>(listView->model());
}

bool ContentWidget::showing(int menuId) const
{
    // The first test matters for an unknown id: m_models.value() then gives null, which would
    // equal the model of an empty view.
    return listView->model() && listView->model() == m_models.value(menuId);
}

// Works in a fixed order: the header and edit mode go back to their defaults, then the page's
// model, delegate and filter are set, and the model is reset last. An id without a page entry
// leaves the former model in the view; that model is still reset, but no pageLoaded follows.
void ContentWidget::onMenuChanged(int menuId)
{
    if (m_navi)
        titleLabel->setText(m_navi->getCurrentMainText() + QStringLiteral(" - ") + m_navi->getCurrentItemText());
    titleLabel->setStyleSheet(QStringLiteral("QLabel { color : %1; }").arg(schriftSelect.name()));

    // The page before may have left its own command text or an active edit mode, so both are
    // undone before the new page adds what it needs.
    commandLabel->hide();
    commandLabel->setText(tr("Loeschen"), QString(), false, 2);
    editLabel->hide();
    editLabel->setText(tr("Bearbeiten"), QString(), false, 2);
    listView->setEditMode(false);

    struct PageDef
    {
        QAbstractItemDelegate* delegate;
        filterView::Group group;
    };
    const QMap<int, PageDef> pages = {
        {Favorites, {m_channelDelegate, filterView::StationFavorites}},
        {Top, {m_channelDelegate, filterView::StationTop}},
        {Recent, {m_channelDelegate, filterView::StationRecent}},
        {StationSearch, {m_channelDelegate, filterView::StationSearch}},
        {NearBy, {m_channelDelegate, filterView::StationNearBy}},
        {PodcastSearch, {m_podcastDelegate, filterView::PodcastSearch}},
        {MyPodcasts, {m_podcastDelegate, filterView::PodcastsSubscribed}},
        {LocalDone, {m_localDelegate, filterView::LocalRecordingsDone}},
        {LocalPlanned, {m_localDelegate, filterView::LocalRecordingsPlanned}},
        {CloudDone, {m_cloudDelegate, filterView::CloudRecordingsDone}},
        {CloudPlanned, {m_cloudDelegate, filterView::CloudRecordingsPlanned}},
        {MyProgramme, {m_broadcastDelegate, filterView::MyBroadcasts}},
        {Wishlists, {m_wishlistDelegate, filterView::WishLists}},
        {Tips, {m_broadcastDelegate, filterView::BroadcastTips}},
        {BroadcastSearch, {m_broadcastDelegate, filterView::BroadcastSearch}},
        {SkinStations, {m_channelDelegate, filterView::SkinStations}},
        {SkinBroadcasts, {m_broadcastDelegate, filterView::SkinBroadcasts}},
        {SkinPodcasts, {m_podcastDelegate, filterView::SkinPodcasts}},
    };

    if (pages.contains(menuId)) {
        const PageDef page = pages.value(menuId);
        kalvoroDataModel* model = m_models.value(menuId);
        // This preparation comes before the view gets the model, so the view's first look at it
        // already finds the refreshed state.
        switch (menuId) {
        case Favorites:
        case Top:
        case Recent:
        case StationSearch:
        case NearBy:
        case SkinStations:
            Database::instance()->updateFavoriteIdsList();
            break;
        case LocalDone:
        case LocalPlanned:
            model->resetContent();
            break;
        default:
            break;
        }
        if (menuId == Favorites) {
            commandLabel->setText(tr("Sender anlegen"), QString(), false, 2);
            commandLabel->show();
        } else if (menuId == MyPodcasts) {
            commandLabel->setText(tr("Podcast anlegen"), QString(), false, 2);
            commandLabel->show();
        }
        listView->setModel(model);
        listView->setItemDelegate(page.delegate);
        if (menuId == Recent)
            model->resetContent();
        filterView::instance()->setGroup(page.group, model);
        // Hands over the total the model holds right now; later totals reach the filter through
        // totalCountChanged.
        filterView::instance()->onResultCountChanged(model->total);
        // MyProgramme gets the Wishlists model here too, not its own, which setGroup has already
        // received.
        if (menuId == MyProgramme)
            filterView::instance()->setMyBroadcastFilterDataModel(m_models.value(Wishlists));
        else if (menuId == Wishlists)
            filterView::instance()->setWishlistFilterDataModel(m_models.value(Wishlists));
        // These four pages offer edit mode, and onEditCmd has a removal branch for each of them; a
        // page added here needs a branch there.
        if (menuId == Favorites || menuId == LocalDone || menuId == CloudDone || menuId == Wishlists)
            editLabel->show();
    }

    // Emptied before the last reset below, so that a keyword typed on the former page does not
    // carry over into this one. searchInAllStations has to work around this.
    if (filterView::instance()->lineEdit)
        filterView::instance()->lineEdit->setText(QString());
    // The list's last reset: the answer after it is the page's (a view may fetch during the reset).
    m_opening = showing(menuId) ? menuId : -1;
    // Cleared before the reset, so that an answer from an earlier opening does not count for this
    // one.
    m_openingAnswered = false;
    if (kalvoroDataModel* model = currentModel())
        model->resetContent();
    listView->viewport()->update();
}

// Answers of other models are ignored. The check runs here and again in onRequestDone, because
// either the answer or the end of the last request can be the later of the two.
void ContentWidget::onAnswerTaken(kalvoroDataModel* model)
{
    if (m_opening >= 0 && model == m_models.value(m_opening)) {
        m_openingAnswered = true;
        checkPageLoaded();
    }
}

// Loaded: an answer after the page's last reset is in, and no other request is on its way (an older
// one's late answer would be dropped, but it is still counted until it comes).
void ContentWidget::checkPageLoaded()
{
    // The order of the tests matters: showing() proves that the view has one of the own models, so
    // currentModel() is not null when it is used after it.
    if (m_opening < 0 || !m_openingAnswered || !showing(m_opening) || currentModel()->pendingRequests > 0)
        return;
    // Cleared before the signal, so one opening reports once, and a slot that opens another page
    // at once does not have its new m_opening overwritten.
    const int opened = m_opening;
    m_opening = -1;
    emit pageLoaded(opened);
}

void ContentWidget::slotFilterChanged()
{
    if (kalvoroDataModel* model = currentModel())
        model->resetContent();
    listView->viewport()->update();
}

void ContentWidget::onFavoritesChanged()
{
    m_models.value(Favorites)->resetContent();
}

void ContentWidget::onLocalRecordingChanged()
{
    // The slot is not told which of the two lists is affected, so it resets both, shown or not.
    m_models.value(LocalPlanned)->resetContent();
    m_models.value(LocalDone)->resetContent();
}

void ContentWidget::onLocalPodcastChanged()
{
    m_models.value(MyPodcasts)->resetContent();
}

// Writes a value into one of the own models and refreshes the view; an invalid index or one from a
// foreign model is ignored.
void ContentWidget::setModelData(QModelIndex index, QVariant value, int role)
{
    if (!index.isValid() || !ownsModel(index.model()))
        return;
    // An index gives its model only as const. Casting that away is allowed here because ownsModel
    // has shown it to be one of the objects this widget created as non-const.
    const_cast<QAbstractItemModel*>(index.model())->setData(index, value, role);
    // Done after setData and before the repaint, so that the cell is not drawn from what the
    // delegate still holds under this id.
    if (auto* delegate = qobject_cast<AbstractViewDelegate*>(listView->itemDelegate()))
        delegate->removeFromHashById(index.data(kalvoroDataModel::IdRole).toString());
    listView->viewport()->update();
}

void ContentWidget::onItemClicked(QModelIndex index)
{
    // In edit mode a click is left to the view's selection, which onEditCmd and sendRemoval read
    // later.
    if (listView->edit)
        return;
    // A click that arrives while an earlier one is still being handled is dropped.
    if (!clickMutex.tryLock(0))
        return;
    // The lock is held for the whole call. A nested click would come on this same thread, so
    // waiting for the mutex instead of trying it would never end.
    ShellHooks::instance()->playIndex(index, QModelIndex());
    clickMutex.unlock();
}

void ContentWidget::createSpinner()
{
    spinner = new WaitingSpinnerWidget(listView, true, false, 30);
}

// Reacts to a request of any own model. The spinner is built at the first one, and notices about
// an empty list are closed because new data is on its way.
void ContentWidget::onRequestStarted()
{
    if (!spinner)
        createSpinner();
    spinner->start();
    // Only page 1 of the shown model replaces the count with -1; while further pages load, the
    // number already shown stays.
    if (kalvoroDataModel* model = currentModel(); model && model->page == 1)
        filterView::instance()->onResultCountChanged(-1);
    listView->viewport()->update();
    emit closeFirstHelp();
}

void ContentWidget::onRequestDone()
{
    // Called before the early return below, since it makes its own test of the pending requests.
    checkPageLoaded();
    kalvoroDataModel* model = currentModel();
    // The spinner runs on while the shown model still counts a request: with two under way, the
    // first to end leaves one, and only the second stops it.
    if (!model || model->pendingRequests > 0)
        return;
    if (spinner)
        spinner->stop();
    listView->viewport()->update();
}

// Puts up a notice when the shown model turns out empty. A filtered station list gets a clickable
// line that repeats the search in all stations, an unfiltered list gets the help popup, and other
// filtered groups get nothing.
void ContentWidget::onResultCountChanged(int count)
{
    // Null when the slot is called directly and not through a signal, so such a call does nothing.
    auto* model = qobject_cast<kalvoroDataModel*>(sender());
    if (!model || model != currentModel())
        return;
    // Comes before the test for zero: any new count of the shown model removes the old notice, and
    // only a count of zero brings another.
    emit closeFirstHelp();
    if (count != 0)
        return;

    const int group = filterView::instance()->currentGroup;
    if (model->filtered) {
        QString text;
        switch (group) {
        case filterView::StationFavorites:
            text = tr("Keine Treffer in deinen Favoriten.");
            break;
        case filterView::StationTop:
            text = tr("Keine Treffer in den Topsendern.");
            break;
        case filterView::StationRecent:
            text = tr("Keine Treffer in den zuletzt gehörten Sendern.");
            break;
        case filterView::StationNearBy:
            text = tr("Keine Treffer in den Sendern in deiner Naehe.");
            break;
        default:
            return;
        }
        auto* line = new Label(listView);
        line->setObjectName(QStringLiteral("noHitsLabel"));
        // Closing the label also deletes it, so no pointer to it has to be kept: closeFirstHelp,
        // connected below, is enough to get rid of it.
        line->setAttribute(Qt::WA_DeleteOnClose);
        line->setTextFormat(Qt::PlainText);
        connect(this, &ContentWidget::closeFirstHelp, line, &QWidget::close);
        line->setText(text, QString(), false, 2);
        line->setFont(headerFont());
        line->setStyleSheet(
            QStringLiteral("QWidget{ color: %1; background-color: transparent;}").arg(schriftSelect.name()));
        line->setAlignment(Qt::AlignCenter);
        // Needs the text, font and style set above, and must come before the move, which centres
        // by the resulting size: a label 300 wide in a view 800 wide starts at x = 250.
        line->adjustSize();
        line->show();
        line->move((listView->width() - line->width()) / 2,
                   (listView->height() - line->height()) / 2 - PlayerMainBase::scaleToSystem(20));
        connect(line, &Label::clicked, this, &ContentWidget::searchInAllStations);
        emit emptyNoticeShown(line);
        return;
    }
    auto* help = new FirstHelpPopup(static_cast<filterView::Group>(group), listView);
    connect(this, &ContentWidget::closeFirstHelp, help, &QWidget::close);
    help->show();
    emit emptyNoticeShown(help);
}

// Repeats the keyword of a station list without hits on the station search page.
void ContentWidget::searchInAllStations()
{
    // Read before the navigation moves, because onMenuChanged empties the field.
    const QString keyword = filterView::instance()->lineEdit ? filterView::instance()->lineEdit->text() : QString();
    if (m_navi)
        m_navi->setCurrentNavItem(0, StationSearch);
    // Put back a little later, when the page change has cleared the field. The lambda holds a copy
    // of the keyword and looks the field up again, and with `this` as context it does not run once
    // the widget is gone.
    QTimer::singleShot(200, this, [keyword] {
        if (filterView::instance()->lineEdit)
            filterView::instance()->lineEdit->setText(keyword);
    });
}

void ContentWidget::onEditList()
{
    // The mode is kept in the list view alone; this branch leaves it, the code below enters it.
    if (listView->edit) {
        editLabel->setText(tr("Bearbeiten"), QString(), false, 2);
        commandLabel->hide();
        // Outside edit mode Favorites uses the command label for adding a station; on the other
        // pages with an edit label it stays hidden.
        if (showing(Favorites)) {
            commandLabel->setText(tr("Sender anlegen"), QString(), false, 2);
            commandLabel->show();
        }
        listView->setEditMode(false);
        return;
    }
    commandLabel->show();
    if (showing(Favorites) || showing(Wishlists) || showing(LocalDone) || showing(CloudDone))
        commandLabel->setText(tr("Loeschen"), QString(), false, 2);
    editLabel->setText(tr("Fertig"), QString(), false, 2);
    listView->setEditMode(true);
}

// Collects the ids of the selected rows and sends them to the server in a single request. With
// keepOwnStations set, rows with a negative id are removed from the local database instead. For a
// selection of "12", "-3" and "abc" that means -3 goes locally, "abc" is skipped and the request
// carries "12"; without the flag it would carry "12,-3".
void ContentWidget::sendRemoval(const QString& action, const QString& busy, const QString& ok, const QString& error,
                                bool keepOwnStations)
{
    // A view has no selection model until it has been given a model; an empty list then ends the
    // method without a request.
    const QModelIndexList selected =
        listView->selectionModel() ? listView->selectionModel()->selectedIndexes() : QModelIndexList();
    QStringList ids;
    for (const QModelIndex& index : selected) {
        const QString id = index.data(kalvoroDataModel::IdRole).toString();
        bool isInt = false;
        // The parsed number is sent and not the text, so "007" would go out as "7".
        const qlonglong value = id.toLongLong(&isInt);
        if (keepOwnStations && isInt && value < 0) {
            // Own stations live only here.
            Database::instance()->removeUserStation(index);
            continue;
        }
        // Only decimal ids go into the request.
        if (isInt)
            ids << QString::number(value);
    }
    // Also the way out when the selection held nothing but own stations, which are already removed
    // by now.
    if (ids.isEmpty())
        return;
    const QJsonObject request{{QStringLiteral("actionName"), action}, {QStringLiteral("id"), ids.join(',')}};
    AppHooks::instance()->serverResponseFeedback(request, busy, ok, error, selected.value(0));
}

// The command label has two meanings. In edit mode it removes the selected rows in the way the
// shown page needs; otherwise it opens the dialog for adding a podcast or a station.
void ContentWidget::onEditCmd()
{
    if (listView->edit) {
        if (showing(Favorites)) {
            sendRemoval(QStringLiteral("removeFromFavoriten"), tr("entferne Favoriten..."),
                        tr("Favoriten erfolgreich entfernt"), tr("Fehler beim Entfernen der Favoriten"), true);
            // Reset right here, since sendRemoval may have removed own stations locally without
            // sending a request.
            m_models.value(Favorites)->resetContent();
        } else if (showing(Wishlists)) {
            sendRemoval(QStringLiteral("removeFromWishList"), tr("entferne Wunschlisten..."),
                        tr("Wunschlisten erfolgreich entfernt"), tr("Fehler beim Entfernen der Wunschlisten"), false);
        } else if (showing(LocalDone)) {
            const QModelIndexList selected = listView->selectionModel()->selectedIndexes();
            // Each deletion can shift the rows behind it. A plain index is good only until the
            // model changes, while a persistent one follows its row or turns invalid, which the
            // loop tests.
            QList<QPersistentModelIndex> rows;
            for (const QModelIndex& index : selected)
                rows << QPersistentModelIndex(index);
            Database* db = Database::instance();
            // Otherwise a localRecordingChanged signal during the loop would run
            // onLocalRecordingChanged and reset the model whose rows are still being worked
            // through. The former state is kept, so that signals blocked by someone else stay
            // blocked afterwards.
            const bool blocked = db->blockSignals(true);
            // The first one the store refuses (busy: the user is told) ends the action.
            for (int i = rows.size() - 1; i >= 0; --i)
                if (rows.at(i).isValid() && !db->deleteLocalRecording(rows.at(i)))
                    break;
            db->blockSignals(blocked);
            // Makes up for the signals held back above, also when the loop ended early and only
            // some rows were deleted.
            currentModel()->resetContent();
        } else if (showing(CloudDone)) {
            sendRemoval(QStringLiteral("removeRecording"), tr("Loesche Aufnahmen..."),
                        tr("Aufnahmen erfolgreich geloescht"), tr("Fehler beim Loeschen der Aufnahmen"), false);
        }
        return;
    }
    // Over the window, not inside the list view: screen readers see only a view's cells, so a
    // dialog in it would be taken for one of its tiles.
    QWidget* host = ShellHooks::instance()->mainWindow() ? ShellHooks::instance()->mainWindow() : window();
    if (showing(MyPodcasts))
        ShellHooks::instance()->popups()->addPodcast(host);
    else if (showing(Favorites))
        ShellHooks::instance()->popups()->addStation(host);
}

void ContentWidget::styleHeaderLabels()
{
    // The background is written as #AARRGGBB to keep its alpha; a plain name() gives #RRGGBB
    // without it.
    const QString style = QStringLiteral("border: 2px solid %1;border-radius: 10px;padding-top: 3px; "
                                         "padding-bottom: 3px;background-color: %2;")
                              .arg(schriftSelect.name(), background_player.name(QColor::HexArgb));
    for (Label* label : {editLabel, commandLabel}) {
        label->setStyleSheet(style);
        label->setIconShrink(0);
        label->setHoverEnabled(true);
        label->defineColors(schriftUnselect, schriftSelect);
    }
}

void ContentWidget::onThemeChanged()
{
    if (spinner) {
        // Replaced at once, so `spinner` does not point to an object waiting for deletion. The new
        // one is started by the next request.
        spinner->deleteLater();
        createSpinner();
    }
    styleHeaderLabels();
    for (QWidget* w :
         {static_cast<QWidget*>(commandLabel), static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(editLabel)})
        w->setFont(headerFont());
    // The cast is unchecked, so each delegate listed here has to derive from AbstractViewDelegate.
    for (QAbstractItemDelegate* d : {m_channelDelegate, m_broadcastDelegate, m_wishlistDelegate, m_cloudDelegate,
                                     m_localDelegate, m_podcastDelegate})
        static_cast<AbstractViewDelegate*>(d)->onThemeChanged();
}

void ContentWidget::initStationSearch()
{
    // Only attaches the model; the delegate, filter group and header texts that onMenuChanged
    // would set stay as they are.
    listView->setModel(m_models.value(StationSearch));
}

// Finds a cell size near c that fills the width w with whole cells, or -1 when the grid should
// stay as it is. With c = 180, a width of 700 holds 3 cells with 160 left over, so a fourth is
// squeezed in: 180 - 20 / 4 - 1 = 174. A width of 600 leaves 60, which is shared among the 3
// cells: 180 + 60 / 3 - 1 = 199.
int ContentWidget::fittedCell(int w, int c)
{
    // Also keeps the divisions below from dividing by zero.
    if (c <= 0)
        return -1;
    const int n = w / c;
    const int r = w % c;
    // A few spare pixels are not worth a new grid. A negative width ends here too, as its
    // remainder is never above zero.
    if (r < 6)
        return -1;
    // No whole cell fits: one cell as wide as the view.
    if (n == 0)
        return qMax(w - 1, 1);
    // The final -1 makes up for the rounding down: at w = 701 the result is 180 - 19 / 4 - 1 =
    // 175, and four cells take 700; without it they would need 704 and the last would wrap.
    if (r > c / 2)
        return c - (c - r) / (n + 1) - 1;
    // n is at least 1 here, because the case of no whole cell has already returned.
    return c + r / n - 1;
}

void ContentWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(event->rect(), background);
}

void ContentWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scroll bar's width is taken off even while it is hidden, so its appearing does not push
    // the last cell of a row down.
    const int w = listView->contentsRect().width() - listView->verticalScrollBar()->width();
    const int cell = fittedCell(w, PlayerMainBase::scaleToSystem(180));
    // On -1 the grid keeps its last size, which may come from an earlier width.
    if (cell > 0)
        listView->setGridSize(QSize(cell, cell));
}
