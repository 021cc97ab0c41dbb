#pragma once
#include "kit/popupWnd.h"

#include <QString>

class Label;
class QPushButton;
class cloudRecordingManager;

// "Neue Version": its button stops the background recorder and opens the download page.
class versionInfo : public popupWnd
{
    Q_OBJECT
public:
    explicit versionInfo(QWidget* parent);

    static void styleItem(QWidget* widget, int pixelSize);
    static QString downloadPath() { return QStringLiteral("/radio/radioaufnehmen/kalvoro-player"); }

    QPushButton* updateButton() const { return m_button; }

    QString updateText; // the version answer's "update" value; not shown
    cloudRecordingManager* downloadManager = nullptr;

public slots:
    void onOk();
    void updateDownloadProgress(QString);
    void onDownloadOk(QString filename, bool downloadOk);
    void onReturnPressed() override;

private:
    Label* m_title = nullptr;
    Label* m_text = nullptr;
    QPushButton* m_button = nullptr;
    bool m_downloadClosed = false;
};
