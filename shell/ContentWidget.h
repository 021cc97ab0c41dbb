#pragma once
#include "shell/filterView.h"

#include <QMap>
#include <QModelIndex>
#include <QMutex>
#include <QPointer>
#include <QWidget>

class AbstractListView;
class AbstractViewDelegate;
class Label;
class Navi;
class QAbstractItemDelegate;
class QLabel;
class WaitingSpinnerWidget;
class kalvoroDataModel;

// The right-hand part of the window: the filter panel, then the page title with its command and
// edit labels over the tile grid. Owns one list model per page, switches them on navigation,
// shows the spinner while the shown model loads, a no-hits line or first help on an empty page,
// and an edit mode that deletes favourites, wish lists and recordings.
class ContentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ContentWidget(QWidget* parent = nullptr);
    ~ContentWidget() override;

    // The bar whose current entries name the page; the window passes each new narrow bar.
    void setNavi(Navi* navi);

    // Grid cell for the usable width w and the design cell c (both in pixels); -1 keeps the grid.
    static int fittedCell(int w, int c);

    // The model of a page (nullptr for an id without one).
    kalvoroDataModel* model(int menuId) const { return m_models.value(menuId); }
    QList<kalvoroDataModel*> models() const { return m_models.values(); }
    bool ownsModel(const QAbstractItemModel* model) const;

    AbstractListView* listView = nullptr;
    QLabel* titleLabel = nullptr;
    Label* commandLabel = nullptr;
    Label* editLabel = nullptr;
    WaitingSpinnerWidget* spinner = nullptr;

signals:
    void closeFirstHelp();
    // A no-hits line or first-help overlay was opened (the widget, already shown).
    void emptyNoticeShown(QWidget* notice);
    // The page the navigation opened has its first answer in its list (no rows when it has none or
    // the answer failed): a tile chosen from now on stays until something else reloads the list.
    void pageLoaded(int menuId);

public slots:
    void onMenuChanged(int menuId);
    void slotFilterChanged();
    void onFavoritesChanged();
    void onLocalRecordingChanged();
    void onLocalPodcastChanged();
    void setModelData(QModelIndex index, QVariant value, int role);
    void onItemClicked(QModelIndex index);
    void onRequestStarted();
    void onRequestDone();
    void onResultCountChanged(int count);
    void searchInAllStations();
    void onEditList();
    void onEditCmd();
    void onThemeChanged();
    void initStationSearch();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createConnect(kalvoroDataModel* model);
    kalvoroDataModel* currentModel() const;
    void onAnswerTaken(kalvoroDataModel* model);
    void checkPageLoaded();
    bool showing(int menuId) const;
    void createSpinner();
    void styleHeaderLabels();
    void sendRemoval(const QString& action, const QString& busy, const QString& ok, const QString& error,
                     bool keepOwnStations);

    QMap<int, kalvoroDataModel*> m_models;
    QAbstractItemDelegate* m_channelDelegate = nullptr;
    QAbstractItemDelegate* m_broadcastDelegate = nullptr;
    QAbstractItemDelegate* m_wishlistDelegate = nullptr;
    QAbstractItemDelegate* m_cloudDelegate = nullptr;
    QAbstractItemDelegate* m_localDelegate = nullptr;
    QAbstractItemDelegate* m_podcastDelegate = nullptr;
    QMutex clickMutex;
    QPointer<Navi> m_navi;
    int m_opening = -1; // the page whose first answer pageLoaded awaits; -1: none
    bool m_openingAnswered = false;
};
