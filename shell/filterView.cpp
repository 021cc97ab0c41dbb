/*
 * Builds the filter panel beside the lists: a keyword line, a tree of filter choices with arrow
 * buttons, and a label for the number of hits. setGroup picks the filter model for a group,
 * creating it on first use, and puts it into the tree. A click or a new keyword ends in
 * filterChanged, which carries no data: the list models read keyword, group and selected items
 * back through the installed Source. The number of hits returns through onResultCountChanged. Most
 * slots work on currentFilterModel, so setGroup has to set it before they have any effect.
 */
#include "shell/filterView.h"

#include "base/AppHooks.h"
#include "base/FilterSource.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/DownloadManager.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "models/BroadcastMyFilterModel.h"
#include "models/BroadcastSearchFilterModel.h"
#include "models/BroadcastTippsFilterModel.h"
#include "models/BroadcastWishlistFilterModel.h"
#include "models/ChannelFavoriteFilterModel.h"
#include "models/ChannelLastHeardFilterModel.h"
#include "models/ChannelNearByFilterModel.h"
#include "models/ChannelSearchFilterModel.h"
#include "models/ChannelTopFilterModel.h"
#include "models/FilterChoiceLists.h"
#include "models/cloudRecordingMyFilterModel.h"
#include "models/cloudRecordingPlannedFilterModel.h"
#include "models/localRecordingMyFilterModel.h"
#include "models/localRecordingPlannedFilterModel.h"
#include "models/podcastSearchFilterModel.h"
#include "shell/FilterDelegate.h"

#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
int scaled(int v)
{
    return PlayerMainBase::scaleToSystem(v);
}
}

// What the list models read of the panel.
class filterView::Source : public FilterSource
{
public:
    explicit Source(filterView* panel)
        : m_panel(panel)
    { }
    // The line edit may not exist yet while the panel is being built; the keyword is empty then.
    QString keyword() const override { return m_panel->lineEdit ? m_panel->lineEdit->text() : QString(); }
    QList<FilterItem*> selectedFilterItems() const override { return m_panel->getSelectedFilterItem(); }
    int currentGroup() const override { return m_panel->currentGroup; }
    QAbstractItemModel* currentFilterModel() const override { return m_panel->currentFilterModel; }

private:
    // Not owned: the panel holds this object in m_source and takes it out of FilterSource in its
    // destructor.
    filterView* m_panel;
};

filterView* filterView::p_Manager = nullptr;

filterView* filterView::instance()
{
    // p_Manager is set only once the constructor has returned, so nothing the constructor runs may
    // call instance(): it would build a second panel. After the panel is destroyed the next call
    // makes a new one.
    if (!p_Manager)
        p_Manager = new filterView(nullptr);
    return p_Manager;
}

filterView::filterView(QWidget* parent)
    : QWidget(parent)
    , genreList(FilterChoiceLists::genre())
    , languageList(FilterChoiceLists::language())
    , stationTypeList(FilterChoiceLists::stationType())
    , countryList(FilterChoiceLists::country())
    , m_source(new Source(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 1);

    lineEdit = new LineEdit(this);
    lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lineEdit->setAccessibleName(QStringLiteral("Filter ") + tr("Stichwort"));
    lineEdit->hintText = tr("Stichwort");
    QFont editFont(normalFont);
    editFont.setPixelSize(scaled(15));
    lineEdit->setFont(editFont);
    // Queued, so the lists are told to filter after the line edit has finished with the keystroke.
    connect(lineEdit, &QLineEdit::textChanged, this, &filterView::slotLineEditTextChanged, Qt::QueuedConnection);
    layout->addWidget(lineEdit);

    setMinimumWidth(scaled(150));
    setMaximumWidth(scaled(150));

    // Creates treeView and delegate, which the layout and onThemeChanged below use.
    buildTree();

    // Loaded only for its size, which both buttons take; the pictures themselves are drawn by the
    // style sheets.
    const QImage arrow(QStringLiteral(":/Images/arrowUp.png"));
    upButton = new QPushButton(this);
    downButton = new QPushButton(this);
    for (QPushButton* b : {upButton, downButton}) {
        b->setMinimumWidth(arrow.width());
        b->setMaximumWidth(scaled(150));
        b->setMinimumHeight(arrow.height());
        b->setMaximumHeight(arrow.height());
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Both buttons share one slot, which tells them apart by sender().
        connect(b, &QPushButton::clicked, this, &filterView::slotUpDownFilter);
    }
    upButton->setEnabled(true);
    upButton->setStyleSheet(QStringLiteral("QPushButton { border-image:url(:/Images/arrowUp.png); } "
                                           "QPushButton:hover { border-image:url(:/Images/arrowUpHover.png); } "
                                           "QPushButton:disabled { border-image:url(:/Images/arrowUpDisabled.png); }"));
    downButton->setEnabled(false);
    downButton->setStyleSheet(
        QStringLiteral("QPushButton { border-image:url(:/Images/arrowDown.png); } "
                       "QPushButton:hover { border-image:url(:/Images/arrowDownHover.png); } "
                       "QPushButton:disabled { border-image:url(:/Images/arrowDownDisabled.png); }"));
    // Pictures only: the names are for screen readers.
    upButton->setAccessibleName(tr("Filter nach oben"));
    downButton->setAccessibleName(tr("Filter nach unten"));
    layout->addWidget(upButton, 0, Qt::AlignHCenter);
    layout->addWidget(treeView);
    layout->addWidget(downButton, 0, Qt::AlignHCenter);

    countLabel = new Label(this);
    countLabel->setText(QStringLiteral("Trefferanzahl"), QString(), false, 2);
    countLabel->setEnabled(false);
    wishlistLabel = new Label(this);
    wishlistLabel->setEnabled(false);
    wishlistLabel->hide();
    connect(wishlistLabel, &Label::clicked, this, &filterView::slotSearchAsWishList);
    QFont labelFont(normalFont);
    labelFont.setPixelSize(scaled(15));
    countLabel->setFont(labelFont);
    wishlistLabel->setFont(labelFont);
    layout->addSpacing(10);
    layout->addWidget(wishlistLabel);
    layout->addSpacing(10);
    layout->addWidget(countLabel);

    setMinimumWidth(scaled(150));
    setMaximumWidth(scaled(150));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // Sets colours and fonts on the labels, line, tree, buttons and delegate, so all of them have
    // to exist by now.
    onThemeChanged();
    // Installed last, so whoever reads the source finds a finished panel.
    FilterSource::install(m_source.get());
}

filterView::~filterView()
{
    // Only if it is still this panel's own source; one installed by another panel since then
    // stays.
    if (FilterSource::instance() == m_source.get())
        FilterSource::install(nullptr);
    if (p_Manager == this)
        p_Manager = nullptr;
    // The tree is a child widget and still alive here; it lets go of its model before the models
    // are deleted.
    if (treeView)
        treeView->setModel(nullptr);
    // The models are created without a parent, so nothing else in the panel deletes them. The loop
    // variable is a reference, so the array entry itself is cleared.
    for (AbstractFilterModel*& m : m_models) {
        delete m;
        m = nullptr;
    }
}

void filterView::buildTree()
{
    delegate = new FilterDelegate(this);
    treeView = new QTreeView(this);
    treeView->setAnimated(true);
    treeView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    treeView->setHeaderHidden(true);
    treeView->header()->setStretchLastSection(false); // the panel sizes both columns itself
    treeView->setRootIsDecorated(false);
    treeView->setIndentation(scaled(15));
    treeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still does the scrolling: the arrow buttons drive it, and its signals
    // switch them on and off.
    treeView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeView->setSelectionBehavior(QAbstractItemView::SelectItems);
    treeView->setWordWrap(true);
    treeView->setMouseTracking(true);
    treeView->setItemDelegate(delegate);
    QFont treeFont(normalFont);
    treeFont.setPixelSize(scaled(12));
    treeView->setFont(treeFont);
    treeView->setAccessibleName(tr("Filter Auswahl"));
    treeView->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(treeView->verticalScrollBar(), &QScrollBar::rangeChanged, this, &filterView::slotRangeChanged);
    connect(treeView->verticalScrollBar(), &QScrollBar::valueChanged, this, &filterView::slotValueChanged);
    connect(treeView, &QTreeView::clicked, this, &filterView::slotClicked);
}

// Works in two steps: the group gives a slot, and the slot gives the model, created the first time
// it is asked for. Groups that share a slot, such as WishLists and SkinStations, share one model
// and with it the current row and the selected items. A group without a filter gives null.
AbstractFilterModel* filterView::filterModelFor(int group)
{
    Slot slot;
    switch (group) {
    case StationSearch:
        slot = SlotChannelSearch;
        break;
    case StationFavorites:
        slot = SlotFavorites;
        break;
    case StationTop:
        slot = SlotTop;
        break;
    case StationRecent:
        slot = SlotRecent;
        break;
    case StationNearBy:
        slot = SlotNearBy;
        break;
    case SkinStations:
    case WishLists:
        slot = SlotWishlist;
        break;
    case MyBroadcasts:
        slot = SlotMy;
        break;
    case BroadcastTips:
    case SkinBroadcasts:
        slot = SlotTipps;
        break;
    case LocalRecordingsDone:
        slot = SlotLocalDone;
        break;
    case LocalRecordingsPlanned:
        slot = SlotLocalPlanned;
        break;
    case CloudRecordingsDone:
        slot = SlotCloudDone;
        break;
    case CloudRecordingsPlanned:
        slot = SlotCloudPlanned;
        break;
    case PodcastSearch:
    case SkinPodcasts:
        slot = SlotPodcastSearch;
        break;
    case PodcastsSubscribed:
        slot = SlotPodcastWishlist;
        break;
    case BroadcastSearch:
        slot = SlotBroadcastSearch;
        break;
    default:
        return nullptr;
    }
    // Created once and kept until the panel goes, so coming back to a group finds the same object.
    if (!m_models[slot]) {
        AbstractFilterModel* m = nullptr;
        switch (slot) {
        case SlotChannelSearch:
            m = new ChannelSearchFilterModel(nullptr);
            break;
        case SlotFavorites:
            m = new ChannelFavoriteFilterModel(nullptr);
            break;
        case SlotTop:
            m = new ChannelTopFilterModel(nullptr);
            break;
        case SlotRecent:
            m = new ChannelLastHeardFilterModel(nullptr);
            break;
        case SlotNearBy:
            m = new ChannelNearByFilterModel(nullptr);
            break;
        // The same class for both slots but one object each, so wish lists and subscribed podcasts
        // do not share a selection.
        case SlotWishlist:
        case SlotPodcastWishlist:
            m = new BroadcastWishlistFilterModel(nullptr);
            break;
        case SlotMy:
            m = new BroadcastMyFilterModel(nullptr);
            break;
        case SlotTipps:
            m = new BroadcastTippsFilterModel(nullptr);
            break;
        case SlotLocalDone:
            m = new localRecordingMyFilterModel(nullptr);
            break;
        case SlotLocalPlanned:
            m = new localRecordingPlannedFilterModel(nullptr);
            break;
        case SlotCloudDone:
            m = new cloudRecordingMyFilterModel(nullptr);
            break;
        case SlotCloudPlanned:
            m = new cloudRecordingPlannedFilterModel(nullptr);
            break;
        case SlotPodcastSearch:
            m = new podcastSearchFilterModel(nullptr);
            break;
        case SlotBroadcastSearch:
            m = new BroadcastSearchFilterModel(nullptr);
            break;
        // No group leads here. A new slot needs its own case above, or m stays null and
        // createConnect gets a null model.
        case SlotCount:
            break;
        }
        m_models[slot] = m;
        createConnect(m);
    }
    return m_models[slot];
}

// Called once for each model, right after its creation; a second call would make every signal run
// its slot twice. The connections stay while another model is shown.
void filterView::createConnect(AbstractFilterModel* model)
{
    connect(model, &AbstractFilterModel::selectChanged, this, &filterView::slotSelectChanged);
    connect(model, &AbstractFilterModel::itemExpanded, this, &filterView::slotItemExpanded);
    // The signal is wrapped so that the slot's default argument applies and the columns are
    // spanned from the root down.
    connect(model, &AbstractFilterModel::spanColumns, this, [this] { slotSpanColumn(); });
    connect(model, &AbstractFilterModel::resetItem, this, &filterView::slotResetItem);
}

// The order matters: slotSpanColumn and slotItemExpanded return early without currentFilterModel,
// and the latter also chooses its behaviour by currentGroup, so both are set first. The model goes
// into the tree before spans and open rows are set, as these belong to the model the tree shows.
void filterView::setGroup(Group group, QAbstractListModel* model)
{
    if (!treeView)
        return;
    currentGroup = group;
    listModel = model;
    AbstractFilterModel* fm = filterModelFor(group);
    // These groups start with no row open: row -1 gives an invalid index, with which
    // slotItemExpanded only collapses the tree.
    if (fm
        && (group == StationSearch || group == MyBroadcasts || group == BroadcastTips || group == SkinBroadcasts
            || group == BroadcastSearch))
        fm->currentRow = -1;
    // The tree keeps the model it had, but with no current model clicks do nothing and the
    // selected items are empty.
    if (!fm) {
        currentFilterModel = nullptr;
        return;
    }
    currentFilterModel = fm;
    treeView->setModel(fm);
    slotSpanColumn(QModelIndex());
    slotItemExpanded(fm->index(fm->currentRow, 0));
    lineEdit->setVisible(group != WishLists);
    // A quarter for the second column, the rest for the first: a tree 150 wide gives 140, split
    // into 35 and 105. Taking the rest by subtraction leaves no pixel over when the width does not
    // divide by four.
    const int w = treeView->width() - 10;
    treeView->setColumnWidth(1, w / 4);
    treeView->setColumnWidth(0, w - w / 4);
    fm->modelChanged();
}

// Has an effect only once filterModelFor has created the wish list model; before that the cast
// gives null and the call does nothing.
void filterView::setWishlistFilterDataModel(kalvoroDataModel* model)
{
    if (auto* m = qobject_cast<BroadcastWishlistFilterModel*>(m_models[SlotWishlist]))
        m->setSourceModel(model);
}

// As above, this needs the model of MyBroadcasts to exist already.
void filterView::setMyBroadcastFilterDataModel(kalvoroDataModel* model)
{
    if (auto* m = qobject_cast<BroadcastMyFilterModel*>(m_models[SlotMy]))
        m->sourceModel = model;
}

// The list is a copy, but its pointers are the model's own items. It is empty when the group has
// no filter.
QList<FilterItem*> filterView::getSelectedFilterItem() const
{
    return currentFilterModel ? currentFilterModel->selectedItems : QList<FilterItem*>();
}

// Reads the tree's selection, not the model's selectedItems, and takes the first index if there
// are several. The result is -1 with nothing selected, and 0 if the row's data is not a number.
int filterView::getSelectedFilterItemId() const
{
    QItemSelectionModel* sel = treeView ? treeView->selectionModel() : nullptr;
    if (!sel || sel->selectedIndexes().isEmpty())
        return -1;
    return sel->selectedIndexes().first().data(Qt::UserRole).toInt();
}

void filterView::slotSelectChanged()
{
    emit filterChanged();
}

void filterView::slotLineEditTextChanged(QString text)
{
    Q_UNUSED(text)
    emit filterChanged();
}

// Toggles a row and leaves at most that one open among its siblings. An invalid index just closes
// everything.
void filterView::slotItemExpanded(QModelIndex index)
{
    if (!treeView || !currentFilterModel)
        return;
    // Read before collapseAll, after which the answer would be false for any row.
    const bool wasOpen = treeView->isExpanded(index);
    treeView->collapseAll();
    if (!wasOpen)
        treeView->setExpanded(index, true);
    switch (currentGroup) {
    case StationFavorites:
    case StationTop:
    case StationRecent:
    case StationNearBy:
    case NoFilter9:
    case WishLists:
    case LocalRecordingsDone:
    case NoFilter14:
    case LocalRecordingsPlanned:
    case CloudRecordingsDone:
    case CloudRecordingsPlanned:
    case PodcastsSubscribed:
        // In these groups the row itself is marked in the tree as the current choice.
        treeView->setCurrentIndex(index);
        if (treeView->selectionModel() && index.isValid())
            treeView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        break;
    case StationSearch:
    case MyBroadcasts:
    case BroadcastTips:
    case PodcastSearch:
    case BroadcastSearch:
        // In these groups the tree shows no mark of its own after a row is opened or closed.
        treeView->setCurrentIndex(QModelIndex());
        treeView->clearSelection();
        break;
    default:
        break;
    }
}

// Walks the tree depth first from the given parent; an invalid index is the root.
void filterView::slotSpanColumn(QModelIndex parent)
{
    if (!treeView || !currentFilterModel)
        return;
    for (int row = 0; row < currentFilterModel->rowCount(parent); ++row) {
        slotSpanColumn(currentFilterModel->index(row, 0, parent));
        // A row with no text in its second column gets the full width for its first.
        if (!currentFilterModel->index(row, 1, parent).data(Qt::DisplayRole).isValid())
            treeView->setFirstColumnSpanned(row, parent, true);
    }
}

void filterView::slotResetItem(QModelIndex index)
{
    Q_UNUSED(index)
    if (!treeView || !currentFilterModel)
        return;
    // Closes the whole tree whichever row is given, and clears currentRow so that the next
    // setGroup does not open the old row again.
    treeView->collapseAll();
    currentFilterModel->currentRow = -1;
}

// One click does one of three things: it closes an open row, opens a row that has children as the
// only open one, or passes a row without children to the model as a choice.
void filterView::slotClicked(QModelIndex index)
{
    if (!treeView || !currentFilterModel)
        return;
    if (treeView->isExpanded(index)) {
        treeView->collapse(index);
        // No row is open any more, so none is remembered.
        currentFilterModel->currentRow = -1;
    } else if (currentFilterModel->index(0, 0, index).isValid()) {
        treeView->collapseAll();
        treeView->expand(index);
    } else {
        currentFilterModel->clicked(index);
    }
}

void filterView::updateModel()
{
    if (currentFilterModel)
        currentFilterModel->modelChanged();
}

QString filterView::countText(int group, int count)
{
    // Digits grouped by threes: 1234567 -> "1.234.567".
    QString digits = QString::number(qAbs(qint64(count)));
    // Works from the right, so a dot does not shift the places still to come: 1234567 gets its
    // first dot at 4, giving 1234.567, then one at 1.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    // Added after the grouping: with the sign counted as a digit, -123456 would become
    // "-.123.456".
    if (count < 0)
        digits.prepend(QLatin1Char('-'));
    const bool one = count == 1;
    switch (group) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        // "Sender" is the same word in singular and plural, so the count of one needs no text of
        // its own.
        return tr("%1 Sender").arg(digits);
    case 8:
    case 9:
    case 11:
    case 21:
        return (one ? tr("%1 Sendung") : tr("%1 Sendungen")).arg(digits);
    case 10:
        return (one ? tr("%1 Wunschliste") : tr("%1 Wunschlisten")).arg(digits);
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
        return (one ? tr("%1 Aufnahme") : tr("%1 Aufnahmen")).arg(digits);
    case 18:
    case 19:
        return (one ? tr("%1 Podcast") : tr("%1 Podcasts")).arg(digits);
    default:
        return tr("%1 Treffer").arg(digits);
    }
}

// Takes a count from a list model's signal or from a direct call; -1 means the search is still
// running.
void filterView::onResultCountChanged(int count)
{
    // Hidden first in every case; only a finished broadcast search brings it back.
    wishlistLabel->hide();
    if (count == -1) {
        countLabel->setText(tr("..suche laeuft"), QString(), false, 2);
        return;
    }
    auto* fromList = qobject_cast<QAbstractListModel*>(sender());
    // A late count from a list that is no longer shown is ignored. A sender that is no list model,
    // or none at all, passes.
    if (fromList && fromList != listModel.data())
        return;
    const QString text = countText(currentGroup, count);
    if (currentGroup == BroadcastSearch) {
        // With no hits the label is shown but cannot be used.
        wishlistLabel->setEnabled(count > 0);
        wishlistLabel->show();
    }
    countLabel->setText(text, QString(), false, 2);
}

void filterView::slotSearchAsWishList()
{
    const QString keyword = lineEdit->text();
    const QList<FilterItem*> items = getSelectedFilterItem();
    int genreId = 0;
    // If several genres are selected the last one counts; 0 stands for none.
    for (const FilterItem* item : items) {
        if (item && item->type == FilterItem::Genre)
            genreId = item->id;
    }
    // Nothing to keep: no keyword and no genre ("all" rows count as none).
    const QJsonObject request = WebActions::addToWishList(keyword, genreId);
    if (request.isEmpty())
        return;
    // A true result means the hook has taken the request over, so it must not be sent a second
    // time below.
    if (AppHooks::instance()->serverResponseFeedback(request, tr("Erstelle Wunschliste..."),
                                                     tr("Wunschliste erfolgreich erstellt"),
                                                     tr("Fehler beim erstellen der Wunschliste"), QModelIndex()))
        return;
    // No popup to send it: send it here and let the client go with its answer.
    auto* dm = new DownloadManager();
    // Connected before the request starts; the client has no parent, so this is what deletes it.
    connect(dm, &DownloadManager::downloadReady, dm, &QObject::deleteLater);
    dm->doRequest(request);
}

void filterView::slotUpDownFilter()
{
    QScrollBar* bar = treeView->verticalScrollBar();
    // Called without one of the two buttons as sender, the slot does nothing.
    if (sender() == downButton)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (sender() == upButton)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void filterView::slotDoScrollUpDown()
{
    if (!sender())
        return;
    scrollTimer.disconnect();
    scrollTimer.start(100);
    if (sender() == downButton)
        connect(&scrollTimer, &QTimer::timeout, this, &filterView::scrollDown);
    else
        connect(&scrollTimer, &QTimer::timeout, this, &filterView::scrollUp);
}

void filterView::slotStopScrollUpDown()
{
    scrollTimer.stop();
}

void filterView::scrollUp()
{
    treeView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void filterView::scrollDown()
{
    treeView->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// Follows each move of the hidden scroll bar and turns off the arrow that has nowhere left to go.
// If the maximum is 0 as well, both arrows are off.
void filterView::slotValueChanged(int _value)
{
    QScrollBar* bar = treeView->verticalScrollBar();
    if (_value == 0) {
        // At either end the repeating scroll stops too, or the timer would go on firing with no
        // effect.
        scrollTimer.stop();
        upButton->setEnabled(false);
    } else {
        upButton->setEnabled(true);
    }
    if (_value == bar->maximum()) {
        scrollTimer.stop();
        downButton->setEnabled(false);
    } else {
        downButton->setEnabled(true);
    }
}

// The range changes as rows open and close or the panel is resized. A maximum of 0 means all rows
// fit, so neither arrow has anything to do.
void filterView::slotRangeChanged(int _min, int _max)
{
    Q_UNUSED(_min)
    if (_max != 0) {
        downButton->setEnabled(true);
    } else {
        upButton->setEnabled(false);
        downButton->setEnabled(false);
        scrollTimer.stop();
    }
}

// Reads the global colours, font and scale anew, so it has to run again after any of them changes.
// The constructor uses it for the first setup as well.
void filterView::onThemeChanged()
{
    const QString select = schriftSelect.name();
    const QString unselect = schriftUnselect.name();
    const QString back = background_player.name();

    countLabel->setColor(schriftSelect);

    wishlistLabel->setStyleSheet(QStringLiteral("border: 2px solid ") + select
                                 + QStringLiteral(";border-radius: 10px;padding-top: 3px; padding-bottom: 3px;"
                                                  "background-color: ")
                                 + back + QStringLiteral(";"));
    wishlistLabel->setIconShrink(0);
    wishlistLabel->setText(tr("Aktuelle Suche als\nWunschliste Uebernehmen"),
                           QStringLiteral(":/Images/icons/Dark-Wunschliste-Unselect-512px.png"), true, 5);
    wishlistLabel->setHoverEnabled(true);
    wishlistLabel->defineColors(schriftUnselect, schriftSelect);

    // The QMenu rules are for the line's context menu, which inherits this sheet as its child.
    lineEdit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 2px solid ") + select
        + QStringLiteral(";border-radius: 10px;background-color: ") + back + QStringLiteral(";color: ") + select
        + QStringLiteral(";padding: 2px;}QMenu::item:selected { color: ") + select + QStringLiteral(";}QMenu {color: ")
        + unselect + QStringLiteral(";background-color: ") + back + QStringLiteral(";border: 1px solid ") + select
        + QStringLiteral(";padding: 1px;}"));
    treeView->setStyleSheet(QStringLiteral("border: 2px solid ") + select
                            + QStringLiteral(";border-radius: 10px;padding: 0px;background-color: ") + back
                            + QStringLiteral(";"));

    // Widths are set again along with the colours, since the scale may differ from the one the
    // constructor used.
    setMinimumWidth(scaled(150));
    setMaximumWidth(scaled(150));
    upButton->setMaximumWidth(scaled(150));
    downButton->setMaximumWidth(scaled(150));

    QFont f(normalFont);
    f.setPixelSize(scaled(15));
    countLabel->setFont(f);
    wishlistLabel->setFont(f);
    lineEdit->setFont(f);
    // The delegate gets its size separately from the tree's own font, which buildTree sets.
    delegate->setFontSize(scaled(14));
}
