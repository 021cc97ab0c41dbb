#pragma once
#include "models/localRecordingsSequenceDataModel.h"
#include "views/masterDetails.h"

#include <QList>
#include <QPointer>

class localRecordingItem;

// The pane of a local recording: its header, and in the scrolling area every recording of its
// group (the parts of one recording, or the recordings of one periodic rule), each with its own
// buttons. The pane's buttons play, cancel, delete, open the folder and start or stop the rule.
class localrecordingDetails : public masterDetails
{
    Q_OBJECT
public:
    localrecordingDetails(QWidget* parent, QModelIndex index);
    ~localrecordingDetails() override;

    void ShowDetails(QModelIndex index) override;

    // Rows the group list grows by near its end, and the rows built at first.
    static constexpr int kFirstRows = 50;
    static constexpr int kMoreRows = 10;

    // For tests.
    int groupSize() const { return m_groupSize; }
    QModelIndex currentRecording() const { return m_current; }
    // The group rows still shown, top to bottom.
    QList<localRecordingItem*> rows() const;
    const localRecordingsSequenceDataModel& groupModel() const { return m_group; }
    bool isPeriodic() const { return m_periodic; }

public slots:
    void onOpened() override;
    void onFktBtnClicked() override;
    void onSubFktBtnClicked(contextMenu::CONTEXT_MENU_ITEM code);
    void onScrollposChanged(int value);

private:
    // Builds the group rows from model row m_rowsShown on, at most count of them, fetching the
    // model's next page when a row lies past what it holds.
    void appendRows(int count);
    localRecordingItem* makeRow(const QModelIndex& index);
    // The pane's buttons for record (status, rule) and whether a shown row plays.
    void rebuildButtons(const QModelIndex& record);
    void showPictures();
    // The periodic picture and "Regelmaessige Aufnahme" exactly while the recording follows a rule.
    void showPeriodicStatus();
    // The recording read again from the store, after a change to it or its rule.
    QModelIndex reread(const QModelIndex& record);
    // Deletes record; a group that keeps other rows stays open with row gone and the next row
    // current, the last one closes the pane.
    void deleteRecording(const QModelIndex& record, localRecordingItem* row);
    void openFolder();

    int m_groupSize = 0;
    QString m_groupIds;
    QPersistentModelIndex m_current;
    QPointer<localRecordingItem> m_currentRow;
    localRecordingsSequenceDataModel m_group;
    int m_rowsShown = 0;
    bool m_periodic = false;
    QList<QPointer<localRecordingItem>> m_rows;
};
