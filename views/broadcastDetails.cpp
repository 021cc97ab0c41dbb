/*
 * Fills the detail pane of a broadcast and carries out its buttons. The constructor asks the store
 * for the details, ShowDetails then picks the buttons from the recording state and the start time,
 * and each button carries an action code that onFktBtnClicked reads back. A status of -99 means
 * that the state has to be looked up in a local recording. Recording actions close the pane, while
 * listening and the homepage leave it open.
 */
#include "views/broadcastDetails.h"

#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/ShellHooks.h"
#include "views/ActionIcons.h"
#include "views/BroadcastStationChain.h"
#include "views/RowActionDispatcher.h"
#include "views/starRating.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
using R = kalvoroDataModel;

}

broadcastDetails::broadcastDetails(QWidget* parent, QModelIndex index)
    : masterDetails(parent, index)
    , m_chain(new BroadcastStationChain(this))
{
    // A station answer that comes after the pane closed plays nothing.
    connect(this, &popupWnd::shrinking, m_chain, &BroadcastStationChain::cancel);
    // Has to come before the request: an answer given inside the call would otherwise be missed.
    connect(Database::instance(), &Database::broadcastDetailResp, this, &masterDetails::onDetailResp);
    // May answer during the call.
    Database::getBroadcastDetails(index.data(R::IdRole).toString());
}

bool broadcastDetails::offersListening(const QDateTime& start, const QDateTime& now)
{
    // secsTo is negative once the start has passed, so a running or past broadcast is offered too.
    // A start 899 seconds ahead is still offered, one 900 seconds ahead is not.
    const qint64 ahead = start.isValid() ? now.secsTo(start) : 0;
    return ahead <= kListenLeadSecs;
}

void broadcastDetails::ShowDetails(QModelIndex index)
{
    masterDetails::ShowDetails(index);
    m_duration->hide();
    m_rating->setSum(index.data(R::RatingSumRole).toInt());
    m_rating->setVotes(index.data(R::RatingCountRole).toInt());
    m_rating->createImage();

    const int gap = PlayerMainBase::scaleToSystem(5);
    m_fktLayout->addSpacing(gap);

    // Planned (group B) when the record carries a recording, or names a local one that still exists.
    int status = index.data(R::RecordingStatusRole).toInt();
    // Stays true for every status but -99; only there does the local recording decide.
    bool planned = true;
    bool periodic = index.data(R::GroupIdRole).toInt() != 0;
    if (status == -99) {
        const QString localId = index.data(R::LocalRecordingIdRole).toString();
        // An empty id is not looked up. It gives an invalid index, as a recording that is not
        // found does, and the pane then offers "Aufnehmen".
        const QModelIndex local =
            localId.isEmpty() ? QModelIndex() : Database::instance()->getLocalRecordingDetailsFromHash(localId);
        planned = local.isValid();
        if (planned) {
            // The row's own status is just the -99 marker, so status and series come from the
            // local recording before the buttons are chosen.
            status = local.data(R::RecordingStatusRole).toInt();
            periodic = local.data(R::GroupIdRole).toInt() != 0;
        }
    }
    if (!planned) {
        init_label(masterDetails::tr("Aufnehmen"), ActionIcons::kRecord, RECORD_BROADCAST);
        init_label(masterDetails::tr("Homepage"), ActionIcons::kHomepage, BROADCAST_HOMEPAGE);
    } else {
        // The two codes differ in the button's text only: the click handler turns DELETE into
        // CANCEL.
        if (status == 1)
            init_label(masterDetails::tr("Abbrechen"), ActionIcons::kDelete, CANCEL);
        else
            init_label(masterDetails::tr("Nicht Aufnehmen"), ActionIcons::kDelete, DELETE);
        if (periodic)
            init_label(masterDetails::tr("nicht Regelmaessig"), ActionIcons::kRegular, STOP_REGULAR);
        else
            init_label(masterDetails::tr("Regelmaessig"), ActionIcons::kRegular, MAKE_REGULAR);
    }
    if (offersListening(index.data(R::StartTimeRole).toDateTime(), Clock::now()))
        init_label(masterDetails::tr("Anhoeren"), ActionIcons::kListen, LISTEN);
    m_fktLayout->addSpacing(gap);
}

void broadcastDetails::onOpened()
{
    masterDetails::onOpened();
}

void broadcastDetails::onFktBtnClicked()
{
    // sender() is set only while a signal is being delivered, so a direct call ends here.
    auto* button = qobject_cast<Label*>(sender());
    if (!button)
        return;
    ShellHooks* shell = ShellHooks::instance();
    // The pane closes right after a recording action, so the action gets a host other than the
    // pane itself.
    QWidget* contentHost = shell->contentHost() ? shell->contentHost() : parentWidget();
    const QModelIndex row = m_paneIndex;
    const QString key = row.data(R::IdRole).toString();

    switch (button->fkt) {
    case LISTEN:
        // Only the answer for this broadcast's own station plays.
        m_chain->playStation(row.data(R::StationIdRole).toString());
        // The pane stays open, because closing it would cancel the chain that waits for the
        // station.
        break;
    case RECORD_BROADCAST:
        // Both settings have to be on for the server to record; with either one off the recording
        // is planned locally.
        if (settingsBase::getUseCloud() && settingsBase::getRecordToCloud())
            RowActionDispatcher::sendTo(parentWidget(), WebActions::recordBroadcast(key),
                                        RowActionDispatcher::texts(QStringLiteral("recordBroadcast")), row);
        else
            RowActionDispatcher::planLocally(row, parentWidget());
        closePane();
        break;
    case BROADCAST_HOMEPAGE:
        RowActionDispatcher::openBroadcastPage(key);
        break;
    case CANCEL:
    case DELETE:
    case MAKE_REGULAR:
    case STOP_REGULAR: {
        // Not recording it is cancelling its plan, as in the row menu.
        const CONTEXT_MENU_ITEM item = button->fkt == DELETE ? CANCEL : CONTEXT_MENU_ITEM(button->fkt);
        // Read before the action runs, so that the reload below depends on the state the user
        // clicked on.
        const bool local = row.data(R::RecordingStatusRole).toInt() == -99;
        RowActionDispatcher::broadcastRecordingAction(row, item, contentHost);
        // The pane changed the store's record, not the list's row: the list shows the change
        // once it reloads.
        if (local)
            shell->reloadContent();
        closePane();
        break;
    }
    default:
        break;
    }
}
