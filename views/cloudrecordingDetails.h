#pragma once
#include "views/masterDetails.h"

#include <QPointer>

// The detail pane of a Funkwolke recording (made and kept by the portal's server): its texts,
// length and status, with downloading and listening to a local copy, deleting or cancelling it
// on the server, and making it periodic or stopping that. Download progress shows on its button.
class cloudrecordingDetails : public masterDetails
{
    Q_OBJECT
public:
    // Fetches the recording by id; answers for other ids are ignored.
    cloudrecordingDetails(QWidget* parent, QString recordingId);
    // For a row of a Funkwolke recording list (or the one the player bar plays).
    cloudrecordingDetails(QWidget* parent, QModelIndex index);
    ~cloudrecordingDetails() override;

    void ShowDetails(QModelIndex index) override;
    void onOpened() override;
    void onFktBtnClicked() override;
    void updateDownloadProgress(QString recordingId) override;

    void onDetailRespById(QModelIndex index);
    void downloadDone(QString recordingId, bool ok);
    void onRegularAdded(bool ok);
    void onRegularRemoved(bool ok);

    Label* downloadButton() const;
    Label* playButton() const;

private:
    void connectManager();
    void fetch(const QString& recordingId);
    void setPeriodic(bool periodic);
    bool isOwnRecording(const QString& recordingId) const;

    QString m_recordingId;
    bool m_periodic = false;
    bool m_ok = false;
    bool m_warning = false;
    QPointer<Label> m_downloadBtn;
    QPointer<Label> m_playBtn;
    QPointer<Label> m_periodicBtn;
};
