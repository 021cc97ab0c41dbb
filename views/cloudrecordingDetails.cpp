/*
 * Shows a server recording and keeps the pane in step with its download and its series state. It
 * opens either with a row index or with just an id; in the second case the pane has no index until
 * the matching answer arrives. ShowDetails chooses the buttons and sets the flags m_ok, m_warning
 * and m_periodic, which onOpened applies to the pictures again. The download manager's signals
 * concern any recording, so their slots first compare the id with the pane's own. Series changes
 * wait for the server's reply before button, picture and list follow.
 */
#include "views/cloudrecordingDetails.h"

#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/WebActions.h"
#include "data/cloudRecordingManager.h"
#include "data/kalvoroDataModel.h"
#include "kit/Label.h"
#include "kit/PlayerPopup.h"
#include "kit/ShellHooks.h"
#include "kit/animPicture.h"
#include "kit/serverResponseFeedback.h"
#include "views/ActionIcons.h"
#include "views/RowActionDispatcher.h"
#include "views/starRating.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
using R = kalvoroDataModel;

}

cloudrecordingDetails::cloudrecordingDetails(QWidget* parent, QString recordingId)
    : masterDetails(parent, QModelIndex())
    , m_recordingId(std::move(recordingId))
{
    // This pane has no row to go by yet, so the answer passes through a slot that checks its id
    // first. The connection comes before fetch, which may be answered during the call.
    connect(Database::instance(), &Database::cloudrecordingsDetailResp, this, &cloudrecordingDetails::onDetailRespById);
    connectManager();
    // The member is used from here on, because the parameter has been moved from.
    setExpectedId(m_recordingId);
    fetch(m_recordingId);
}

cloudrecordingDetails::cloudrecordingDetails(QWidget* parent, QModelIndex index)
    : masterDetails(parent, index)
{
    // The row is known from the start here, so the base class slot takes the answer directly.
    connect(Database::instance(), &Database::cloudrecordingsDetailResp, this, &masterDetails::onDetailResp);
    connectManager();
    fetch(index.data(R::IdRole).toString());
}

cloudrecordingDetails::~cloudrecordingDetails() = default;

Label* cloudrecordingDetails::downloadButton() const
{
    return m_downloadBtn;
}

Label* cloudrecordingDetails::playButton() const
{
    return m_playBtn;
}

void cloudrecordingDetails::connectManager()
{
    cloudRecordingManager* manager = cloudRecordingManager::instance();
    connect(manager, &cloudRecordingManager::updateProgress, this, &cloudrecordingDetails::updateDownloadProgress);
    connect(manager, &cloudRecordingManager::done, this, &cloudrecordingDetails::downloadDone);
}

void cloudrecordingDetails::fetch(const QString& recordingId)
{
    // The details are asked afresh; the answer may come during the call.
    Database::instance()->removeCloudRecordingFromHash(recordingId);
    Database::getCloudrecordingsDetails(recordingId);
}

void cloudrecordingDetails::onDetailRespById(QModelIndex index)
{
    // The first matching answer wins: later ones and those for other recordings are dropped.
    if (m_detailsShown || !sameId(index.data(R::IdRole), m_recordingId))
        return;
    // Set before the details are shown, since isOwnRecording and the button actions read the id
    // from this index.
    m_paneIndex = index;
    onDetailResp(index);
}

bool cloudrecordingDetails::isOwnRecording(const QString& recordingId) const
{
    // Compares with the pane's index and not with m_recordingId, which stays empty in a pane
    // opened from a row.
    return sameId(recordingId, m_paneIndex.data(R::IdRole));
}

void cloudrecordingDetails::ShowDetails(QModelIndex index)
{
    masterDetails::ShowDetails(index);
    m_rating->hide();
    const int status = index.data(R::RecordingStatusRole).toInt();
    m_statusText->setText(Database::getRecordingStatusText(status));
    m_statusText->show();
    m_duration->setText(durationToHours(index.data(R::DurationRole).toInt()) + masterDetails::tr(" Stunden"));

    const int gap = PlayerMainBase::scaleToSystem(5);
    m_fktLayout->addSpacing(gap);
    // Cleared first, because not every branch below sets each flag. A finished recording leaves
    // m_periodic false and gets no series button.
    m_periodic = m_ok = m_warning = false;
    if (!Database::isRecordingDone(status)) {
        // An unfinished recording is either a warning (5 or -7) or fine, so the error picture is
        // left to finished ones.
        if (status == 5 || status == -7)
            m_warning = true;
        else
            m_ok = true;
        if (status == 1)
            init_label(masterDetails::tr("Abbrechen"), ActionIcons::kDelete, CANCEL);
        else
            init_label(masterDetails::tr("Loeschen"), ActionIcons::kDelete, DELETE);
        if (index.data(R::GroupIdRole).toInt() != 0) {
            m_periodicBtn = qobject_cast<Label*>(
                init_label(masterDetails::tr("nicht mehr Regelmaessig"), ActionIcons::kRegular, STOP_REGULAR));
            m_periodic = true;
        } else {
            m_periodicBtn = qobject_cast<Label*>(
                init_label(masterDetails::tr("Regelmaessig"), ActionIcons::kRegular, MAKE_REGULAR));
        }
    } else {
        // Both buttons are made and one of them is hidden, so the end of a download only has to
        // swap them.
        m_playBtn =
            qobject_cast<Label*>(init_label(masterDetails::tr("Anhoeren"), ActionIcons::kListen, LISTEN_RECORDING));
        m_downloadBtn =
            qobject_cast<Label*>(init_label(masterDetails::tr("Herunterladen"), ActionIcons::kDownload, DOWNLOAD));
        const bool copied = Database::instance()->isRecordingDownloaded(index.data(R::IdRole).toString());
        m_playBtn->setVisible(copied);
        m_downloadBtn->setVisible(!copied);
        // A finished recording with any status other than 2 or 3 has neither flag set, and the
        // error picture shows.
        m_ok = status == 2 || status == 3;
        init_label(masterDetails::tr("Loeschen"), ActionIcons::kDelete, DELETE);
    }
    m_fktLayout->addSpacing(gap);
    m_okPic->setVisible(m_ok);
    m_warningPic->setVisible(m_warning);
    m_errorPic->setVisible(!m_ok && !m_warning);
    m_periodicPic->setVisible(m_periodic);
}

void cloudrecordingDetails::onOpened()
{
    masterDetails::onOpened();
    m_okPic->setVisible(m_ok);
    m_warningPic->setVisible(m_warning);
    // Before the details arrive both flags are false, which would read as an error. The status
    // text is still empty then and keeps the picture hidden.
    m_errorPic->setVisible(!m_ok && !m_warning && !m_statusText->text().isEmpty());
    m_periodicPic->setVisible(m_periodic);
}

void cloudrecordingDetails::onFktBtnClicked()
{
    auto* button = qobject_cast<Label*>(sender());
    if (!button)
        return;
    ShellHooks* shell = ShellHooks::instance();
    const QModelIndex row = m_paneIndex;
    const QString id = row.data(R::IdRole).toString();
    switch (button->fkt) {
    case DOWNLOAD:
        // Returns at once with the pane left open; progress and result come back through
        // updateDownloadProgress and downloadDone.
        cloudRecordingManager::instance()->startDownload(id);
        break;
    case CANCEL:
    case DELETE:
        RowActionDispatcher::sendTo(shell->contentHost() ? shell->contentHost() : parentWidget(),
                                    WebActions::removeRecording(id),
                                    RowActionDispatcher::texts(QStringLiteral("removeRecording")), row);
        closePane();
        break;
    case LISTEN_RECORDING:
        shell->playIndex(row, QModelIndex());
        break;
    case MAKE_REGULAR: {
        // The recording's own id; "0" names no recording on the server.
        if (id.isEmpty() || id == QLatin1String("0"))
            break;
        serverResponseFeedback* feedback = RowActionDispatcher::sendTo(
            parentWidget(), WebActions::changeRecordingSeries(id, true),
            RowActionDispatcher::texts(QStringLiteral("changeRecording"), QStringLiteral("SERIES"), true), row, false);
        // Connected before start(), so that no reply can be missed. The pane is the receiver, so
        // Qt drops the connection if the pane is destroyed before the reply.
        connect(feedback, &serverResponseFeedback::done, this, &cloudrecordingDetails::onRegularAdded);
        feedback->start();
        break;
    }
    case STOP_REGULAR: {
        serverResponseFeedback* feedback = RowActionDispatcher::sendTo(
            parentWidget(), WebActions::changeRecordingSeries(id, false),
            RowActionDispatcher::texts(QStringLiteral("changeRecording"), QStringLiteral("NONE")), row, false);
        connect(feedback, &serverResponseFeedback::done, this, &cloudrecordingDetails::onRegularRemoved);
        feedback->start();
        break;
    }
    default:
        break;
    }
}

// Called only after the server has agreed. The existing button gets the opposite text and code, so
// the next click undoes the change without the buttons being rebuilt.
void cloudrecordingDetails::setPeriodic(bool periodic)
{
    ShellHooks::instance()->reloadContent();
    // Null when the pane shows a finished recording, which has no series button.
    if (m_periodicBtn) {
        m_periodicBtn->setText(periodic ? masterDetails::tr("nicht mehr Regelmaessig")
                                        : masterDetails::tr("Regelmaessig"),
                               ActionIcons::kRegular, true, 2);
        m_periodicBtn->fkt = periodic ? STOP_REGULAR : MAKE_REGULAR;
    }
    m_periodic = periodic;
    m_periodicPic->setVisible(periodic);
    // The stored record still has the old series state, so it is dropped and asked for anew next
    // time.
    Database::instance()->removeCloudRecordingFromHash(m_paneIndex.data(R::IdRole).toString());
}

void cloudrecordingDetails::onRegularAdded(bool ok)
{
    // After a refusal the button keeps its text and code, and the user can try again.
    if (ok)
        setPeriodic(true);
    update();
}

void cloudrecordingDetails::onRegularRemoved(bool ok)
{
    if (ok)
        setPeriodic(false);
    update();
}

void cloudrecordingDetails::updateDownloadProgress(QString recordingId)
{
    if (!isOwnRecording(recordingId))
        return;
    const int progress = cloudRecordingManager::instance()->getProgress(recordingId);
    // No download under way any more counts as a copy that is there. If it failed, downloadDone
    // brings the download button back.
    if (progress == cloudRecordingManager::NoDownload) {
        if (m_downloadBtn)
            m_downloadBtn->hide();
        if (m_playBtn)
            m_playBtn->show();
    } else if (progress >= 0 && progress <= 100 && m_downloadBtn) {
        // A progress of 42 reads "42 %"; values outside 0 to 100 leave the text as it is.
        m_downloadBtn->updateText(QString::number(progress) + QStringLiteral(" %"));
    }
}

void cloudrecordingDetails::downloadDone(QString recordingId, bool ok)
{
    if (!isOwnRecording(recordingId))
        return;
    if (ok) {
        if (m_downloadBtn)
            m_downloadBtn->hide();
        if (m_playBtn)
            m_playBtn->show();
        return;
    }
    new PlayerPopup(masterDetails::tr("Fehler"), masterDetails::tr("Datei konnte nicht heruntergeladen werden"), 0,
                    this, PlayerPopup::kErrorTimeoutSec);
    if (m_downloadBtn) {
        // The button may still show the last percentage, so its text is put back before it is
        // shown.
        m_downloadBtn->updateText(masterDetails::tr("Herunterladen"));
        m_downloadBtn->show();
    }
    if (m_playBtn)
        m_playBtn->hide();
}
