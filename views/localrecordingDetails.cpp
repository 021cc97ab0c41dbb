/*
 * Shows a group of local recordings as a scrolling list of rows, with one of them as the current
 * recording. m_currentRow and m_current name that recording and have to change together, since the
 * pane's own buttons act on it while a row's buttons act on their row. Rows are made from the
 * group model in batches as the user scrolls. After a change the record is read again from the
 * store, and buttons and series status are rebuilt from it. Deleting moves the current recording
 * to a neighbour and closes the pane when none is left.
 */
#include "views/localrecordingDetails.h"

#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupFactory.h"
#include "kit/ShellHooks.h"
#include "kit/animPicture.h"
#include "kit/elideLabel.h"
#include "views/PaneButtons.h"
#include "views/RowActionDispatcher.h"
#include "views/localRecordingItem.h"
#include "views/starRating.h"

#include <QFileInfo>
#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using R = kalvoroDataModel;

localrecordingDetails::localrecordingDetails(QWidget* parent, QModelIndex index)
    : masterDetails(parent, index)
{
    connect(Database::instance(), &Database::localrecordingsDetailResp, this, &masterDetails::onDetailResp);
    // Counted down with each deletion; deleteRecording uses it to tell when the last recording
    // goes.
    m_groupSize = index.data(R::GroupSizeRole).toInt();
    m_groupIds = index.data(R::GroupIdsRole).toString();
    m_current = index;
    // The ids reach the store only through the group model, which binds each as an integer.
    m_group.itemIds = localRecordingsSequenceDataModel::idsByStartTime(m_groupIds);
    m_periodic = false;
    // Asked for last, because ShowDetails needs the group's ids to be in place once the answer is
    // in.
    Database::getLocalrecordingsDetails(index.data(R::IdRole).toString());
}

// Left to Qt, child widgets would be deleted only in the QWidget destructor, after members such as
// m_group are gone. A row that no longer exists is a null pointer here, which delete accepts.
localrecordingDetails::~localrecordingDetails()
{
    // The rows point into the group model: they go first.
    for (const QPointer<localRecordingItem>& row : qAsConst(m_rows))
        delete row.data();
}

QList<localRecordingItem*> localrecordingDetails::rows() const
{
    QList<localRecordingItem*> out;
    for (const QPointer<localRecordingItem>& row : m_rows) {
        if (row)
            out << row;
    }
    return out;
}

void localrecordingDetails::ShowDetails(QModelIndex index)
{
    masterDetails::ShowDetails(index);
    m_rating->hide();
    m_description->clear();
    m_description->hide();
    m_duration->hide();
    m_belowTitle->setText(index.data(R::StationNameRole).toString());

    // The first batch has to be loaded before appendRows, which takes the group's total from the
    // model.
    m_group.fetchMore(QModelIndex());
    m_rowsShown = 0;
    appendRows(kFirstRows);
    if (!m_rows.isEmpty() && m_rows.first()) {
        // The first row of the group becomes the current recording, whichever one the pane was
        // opened with.
        m_currentRow = m_rows.first();
        m_current = m_currentRow->index();
    }
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &localrecordingDetails::onScrollposChanged);

    rebuildButtons(index);
    showPictures();
}

// Makes and fills a row but puts it neither into the layout nor into m_rows; the caller does both.
localRecordingItem* localrecordingDetails::makeRow(const QModelIndex& index)
{
    auto* row = new localRecordingItem(index, this);
    row->titleLabel->setText(localRecordingItem::titleText(index));
    row->descriptionLabel->setText(localRecordingItem::descriptionText(index));
    row->infoLabel->setText(localRecordingItem::infoText(index));
    connect(row, &QHasMoreItem::clicked, this, &localrecordingDetails::onSubFktBtnClicked);
    return row;
}

void localrecordingDetails::appendRows(int count)
{
    // With 10 rows shown, a count of 5 and a total of 12, two rows are added. m_rowsShown counts
    // the model rows used so far and not the widgets left, so deleting a row does not lower it and
    // the next model index stays right.
    const int end = m_rowsShown + count;
    int total = m_group.total;
    while (m_rowsShown < end && m_rowsShown < total) {
        if (m_rowsShown >= m_group.rowCount()) {
            if (!m_group.canFetchMore(QModelIndex()))
                break;
            m_group.fetchMore(QModelIndex());
            // An id of the group that has no row any more leaves the list short.
            if (m_rowsShown >= m_group.rowCount())
                break;
        }
        localRecordingItem* row = makeRow(m_group.index(m_rowsShown, 0));
        // Rows go above the stretch that closes the column.
        m_scrollLayout->insertWidget(m_scrollLayout->count() - 1, row);
        m_rows.append(row);
        ++m_rowsShown;
        total = m_group.total;
    }
}

void localrecordingDetails::onScrollposChanged(int value)
{
    // Needs no disconnecting at the end of the group, as appendRows then adds nothing.
    if (wantsMoreRows(value))
        appendRows(kMoreRows);
}

void localrecordingDetails::rebuildButtons(const QModelIndex& record)
{
    // The click being handled may come from one of these buttons, so they are hidden now and
    // deleted only once control is back in the event loop.
    for (Label* button : qAsConst(m_fktButtons)) {
        m_fktLayout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_fktButtons.clear();
    // As the row menu and the bar decide.
    const bool anyPlayable = m_group.anyPlays();
    const int status = record.data(R::RecordingStatusRole).toInt();
    const qint64 rule = record.data(R::GroupIdRole).toLongLong();
    const int active = record.data(R::RuleActiveRole).toInt();
    // Taken from the same three values as the buttons below, so that picture, status text and
    // button agree.
    m_periodic = PaneButtons::isPeriodic(status, rule, active);
    for (const PaneButton& b : PaneButtons::localRecording(status, anyPlayable, rule, active))
        init_label(b.text, b.icon, b.code);
}

void localrecordingDetails::showPictures()
{
    // The pane stands for a whole group, and each row has its own status picture; only the series
    // picture is shown up here.
    m_okPic->hide();
    m_warningPic->hide();
    m_errorPic->hide();
    m_periodicPic->setVisible(m_periodic);
}

void localrecordingDetails::onOpened()
{
    masterDetails::onOpened();
    showPeriodicStatus();
}

void localrecordingDetails::showPeriodicStatus()
{
    showPictures();
    if (m_periodic)
        m_statusText->setText(tr("Regelmaessige Aufnahme"));
    // When the recording is not periodic the label is hidden, so an old text in it does not
    // matter.
    m_statusText->setVisible(m_periodic);
}

QModelIndex localrecordingDetails::reread(const QModelIndex& record)
{
    // Copied out before the removal, since the record may be the very one that is dropped. Without
    // the removal the store could hand back the state from before the change.
    const QString id = record.data(R::IdRole).toString();
    Database* db = Database::instance();
    db->removeLocalRecordingFromHash(id);
    return db->getLocalRecordingDetailsFromHash(id);
}

void localrecordingDetails::deleteRecording(const QModelIndex& record, localRecordingItem* row)
{
    // Not deleted (the store busy, the user told): the recording and its row stay.
    if (!Database::instance()->deleteLocalRecording(record))
        return;
    ShellHooks::instance()->reloadContent();
    // The last recording closes the pane. A group of 3 comes down to 2 and then 1, and the third
    // deletion ends here.
    if (m_groupSize < 2) {
        close();
        return;
    }
    --m_groupSize;

    // The recording is gone: its row too, and the next row (else the one before) is current.
    int at = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i) == row)
            at = i;
    }
    // Without a row the deletion counts as one of the current recording, so a new current one is
    // looked for.
    const bool wasCurrent = row ? row == m_currentRow : true;
    if (at >= 0) {
        m_rows.removeAt(at);
        m_scrollLayout->removeWidget(row);
        row->hide();
        // The row may be the sender of the click being handled, so it must not be deleted at once.
        row->deleteLater();
    }
    // Deleting another row leaves the current recording and the pane's buttons as they are.
    if (!wasCurrent)
        return;
    m_currentRow = nullptr;
    // After the removal the next row has moved to position at: from A, B, C without B (at 1) the
    // search finds C.
    for (int i = qMax(0, at); i < m_rows.size() && !m_currentRow; ++i)
        m_currentRow = m_rows.at(i);
    // Reached when the deleted row was the last: without C (at 2) the search starts at 1 and finds
    // B.
    for (int i = qMin(at, m_rows.size()) - 1; i >= 0 && !m_currentRow; --i)
        m_currentRow = m_rows.at(i);
    // All rows made so far are gone, but the group may hold more that were never scrolled to.
    if (!m_currentRow) {
        appendRows(kMoreRows);
        if (!m_rows.isEmpty())
            m_currentRow = m_rows.first();
    }
    if (!m_currentRow) {
        close();
        return;
    }
    m_current = m_currentRow->index();
    rebuildButtons(m_current);
    showPeriodicStatus();
}

void localrecordingDetails::openFolder()
{
    const QString folder = RowActionDispatcher::recordingFolder(m_current);
    // No folder at all and a folder that has vanished from the disk get different messages.
    if (folder.isEmpty()) {
        new PlayerPopup(tr("Fehler"), tr("Keine Datei in dieser Aufnahme vorhanden"), 0, this,
                        PlayerPopup::kErrorTimeoutSec);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        new PlayerPopup(tr("Fehler"), tr("Der Ordner der Aufnahme existiert nicht mehr"), 0, this,
                        PlayerPopup::kErrorTimeoutSec);
        return;
    }
    LinkOpener::openFolder(folder);
}

void localrecordingDetails::onFktBtnClicked()
{
    auto* button = qobject_cast<Label*>(sender());
    if (!button)
        return;
    ShellHooks* shell = ShellHooks::instance();
    Database* db = Database::instance();
    // A copy, because some cases below replace m_current while they still work with the old
    // recording.
    const QModelIndex current = m_current;
    switch (button->fkt) {
    case contextMenu::CANCEL:
        db->cancleLocalRecording(current);
        close();
        break;
    case contextMenu::DELETE:
        deleteRecording(current, m_currentRow);
        break;
    case contextMenu::LISTEN_RECORDING:
        shell->playIndex(current, QModelIndex());
        break;
    case contextMenu::MAKE_REGULAR:
        // Without a broadcast id no rule can be made directly, so the user fills in a dialog.
        if (current.data(R::BroadcastIdRole).toString().isEmpty()) {
            // The dialog outlives this pane and its group list: it gets the store's record.
            const QModelIndex record = reread(current);
            // Closed before the dialog opens, so that the dialog is not closed along with them.
            shell->closePopUps();
            shell->popups()->regularRecording(shell->contentHost(), record.isValid() ? record : current);
        } else {
            // A recording in two or more parts gets a series rule, a single one the rule for the
            // next broadcast.
            const int parts = current.data(R::NumberOfPartsRole).toInt();
            db->createRegularRecordingFromLocalBroadcastRecording(current, parts >= 2 ? regularBroadcastSeries
                                                                                      : regularBroadcastNext);
            shell->reloadContent();
            // The buttons follow the store, so a second click cannot make a second rule.
            m_current = reread(current);
            rebuildButtons(m_current);
            showPeriodicStatus();
        }
        break;
    case contextMenu::STOP_REGULAR:
        db->removeRegularRecordingFromLocalRecording(current);
        shell->reloadContent();
        m_current = reread(current);
        rebuildButtons(m_current);
        showPeriodicStatus();
        break;
    case contextMenu::OPEN_FOLDER:
        openFolder();
        break;
    default:
        break;
    }
}

void localrecordingDetails::onSubFktBtnClicked(contextMenu::CONTEXT_MENU_ITEM code)
{
    // The sender is the row and not the button inside it; the button's action comes as the code.
    auto* row = qobject_cast<localRecordingItem*>(sender());
    if (!row)
        return;
    const QModelIndex index = row->index();
    switch (code) {
    case contextMenu::LISTEN_RECORDING:
        ShellHooks::instance()->playIndex(index, index);
        break;
    case contextMenu::DELETE:
        deleteRecording(index, row);
        break;
    // Unlike the pane's own cancel button this leaves the pane open and swaps the row for a new
    // one, as a row chooses its buttons only in its constructor.
    case contextMenu::CANCEL: {
        Database::instance()->cancleLocalRecording(index);
        ShellHooks::instance()->reloadContent();
        // The row shows the recording as the store now has it.
        const QModelIndex fresh = reread(index);
        // With no record to show, the old row stays in place.
        if (!fresh.isValid())
            break;
        localRecordingItem* replacement = makeRow(fresh);
        // The old row is still in the layout here, so its position can be asked and the
        // replacement lands in the same place.
        const int at = m_scrollLayout->indexOf(row);
        m_scrollLayout->insertWidget(at, replacement);
        m_scrollLayout->removeWidget(row);
        for (QPointer<localRecordingItem>& p : m_rows) {
            if (p == row)
                p = replacement;
        }
        // Otherwise the pane's buttons would go on working with a row that is about to be deleted.
        if (m_currentRow == row) {
            m_currentRow = replacement;
            m_current = fresh;
        }
        row->hide();
        row->deleteLater();
        break;
    }
    default:
        break;
    }
}
