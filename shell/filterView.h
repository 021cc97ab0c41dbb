/*
 * Declares the panel that offers filters for a list and shows how many hits are left. setGroup
 * brings a group number together with the list model to be narrowed, filterChanged tells the
 * outside that the choice is different, and onResultCountChanged takes the resulting count back.
 * The group in use, its filter model and the list model are kept as state the slots share. Groups
 * lead to filter models by way of the Slot index, so one model can serve more than one group.
 */
#pragma once
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class AbstractFilterModel;
class FilterDelegate;
class FilterItem;
class Label;
class LineEdit;
class QAbstractListModel;
class QPushButton;
class QTreeView;
class kalvoroDataModel;
class kvListenDataModel;

// The side panel beside every list page: the keyword, the filter tree of the page's group,
// the hit count and, on the broadcast search, the button that makes the search a wish list.
// The list models read it through the filter-source interface, which it installs.
class filterView : public QWidget
{
    Q_OBJECT
public:
    enum Group
    {
        NoGroup = 0,
        StationSearch = 1,
        StationFavorites = 2,
        StationTop = 3,
        StationRecent = 4,
        NoFilter5 = 5,
        StationNearBy = 6,
        SkinStations = 7,
        MyBroadcasts = 8,
        NoFilter9 = 9,
        WishLists = 10,
        BroadcastTips = 11,
        SkinBroadcasts = 12,
        LocalRecordingsDone = 13,
        NoFilter14 = 14,
        LocalRecordingsPlanned = 15,
        CloudRecordingsDone = 16,
        CloudRecordingsPlanned = 17,
        PodcastSearch = 18,
        PodcastsSubscribed = 19,
        SkinPodcasts = 20,
        BroadcastSearch = 21,
    };

    static filterView* instance();
    explicit filterView(QWidget* parent = nullptr);
    // Must not be defaulted in this header: Source is merely forward-declared here, and m_source
    // can delete it just where its full definition is known.
    ~filterView() override;

    void setGroup(Group group, QAbstractListModel* model);
    void setWishlistFilterDataModel(kalvoroDataModel* model);
    void setMyBroadcastFilterDataModel(kalvoroDataModel* model);
    QList<FilterItem*> getSelectedFilterItem() const;
    int getSelectedFilterItemId() const;
    void onThemeChanged();

    LineEdit* lineEdit = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    Label* wishlistLabel = nullptr;
    Label* countLabel = nullptr;
    QWidget* cloudStatusWidget = nullptr; // none in this edition
    QTreeView* treeView = nullptr;
    FilterDelegate* delegate = nullptr;
    int currentGroup = NoGroup;
    // Turns null by itself when the model is destroyed, so it has to be tested before use.
    QPointer<QAbstractListModel> listModel;
    QTimer scrollTimer;
    AbstractFilterModel* currentFilterModel = nullptr;

    kvListenDataModel* genreList;
    kvListenDataModel* languageList;
    kvListenDataModel* stationTypeList;
    kvListenDataModel* countryList;

    static filterView* p_Manager;

signals:
    void filterChanged();

public slots:
    void onResultCountChanged(int count);
    void scrollUp();
    void scrollDown();
    void updateModel();
    // The default is an invalid index, for a call that concerns no particular row.
    void slotSpanColumn(QModelIndex index = QModelIndex());
    void slotItemExpanded(QModelIndex index);
    void slotClicked(QModelIndex index = QModelIndex());
    void slotSearchAsWishList();

private slots:
    void slotUpDownFilter();
    void slotDoScrollUpDown();
    void slotStopScrollUpDown();
    void slotValueChanged(int _value);
    void slotRangeChanged(int _min, int _max);
    void slotSelectChanged();
    void slotLineEditTextChanged(QString text);
    void slotResetItem(QModelIndex index);

private:
    class Source;
    void buildTree();
    AbstractFilterModel* filterModelFor(int group);
    void createConnect(AbstractFilterModel* model);
    static QString countText(int group, int count);

    // One slot per filter model object; groups that share one use the same slot.
    enum Slot
    {
        // Values count up from 0 and index m_models. A new entry belongs before SlotCount, which
        // then sizes the array to match: entries 0 to 14 make SlotCount 15.
        SlotChannelSearch,
        SlotFavorites,
        SlotTop,
        SlotRecent,
        SlotNearBy,
        SlotWishlist,
        SlotMy,
        SlotTipps,
        SlotLocalDone,
        SlotLocalPlanned,
        SlotCloudDone,
        SlotCloudPlanned,
        SlotPodcastSearch,
        SlotPodcastWishlist,
        SlotBroadcastSearch,
        SlotCount
    };
    // Starts with null in every place. The index is a Slot and not a Group: group numbers run up
    // to 21, past the end of these 15 places.
    AbstractFilterModel* m_models[SlotCount] = {};
    std::unique_ptr<Source> m_source;
};
