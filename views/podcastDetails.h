#pragma once
#include "data/podcastSeriesDataModel.h"
#include "views/masterDetails.h"

#include <QList>

class podcastFolgeItem;

// The pane of a podcast: its header, rating and description, and below them its episodes, each
// with buttons to listen, download and delete. The pane subscribes or unsubscribes the podcast,
// opens its folder and follows the downloads of its episodes.
class podcastDetails : public masterDetails
{
    Q_OBJECT
public:
    podcastDetails(QWidget* parent, QModelIndex index);
    ~podcastDetails() override;

    void ShowDetails(QModelIndex index) override;

    // The episode row a download key ("<podcast id>|<row>") names for podcastId; -1 for a key of
    // another podcast or one that does not read.
    static int rowOfKey(const QString& key, const QString& podcastId);

    static constexpr int kFirstRows = 50;
    static constexpr int kMoreRows = 10;

    // For tests.
    QList<podcastFolgeItem*> rows() const { return m_episodeRows; }
    const podcastSeriesDataModel& episodes() const { return m_episodeModel; }

public slots:
    void onOpened() override;
    void onFktBtnClicked() override;
    void updateDownloadProgress(QString key) override;
    void onSubFktBtnClicked(contextMenu::CONTEXT_MENU_ITEM code);
    void downloadDone(QString key, bool ok);
    void onScrollposChanged(int value);

private:
    void appendRows(int count);
    // The row of a report for this pane, or null (another podcast, a row not built).
    podcastFolgeItem* rowForKey(const QString& key) const;
    void toggleSubscription();
    void openFolder();

    podcastSeriesDataModel m_episodeModel;
    QList<podcastFolgeItem*> m_episodeRows;
    int m_shownRows = 0;
};
