/*
 * Builds the popup that offers a new version and carries out the answer. The button and
 * onReturnPressed both end in onOk, which stops the recorder, opens the portal's download page and
 * closes the popup. A download run by downloadManager has its own path: updateDownloadProgress
 * rewrites the text, and onDownloadOk stores the file name in gUpdate_file and closes the window
 * that holds the popup.
 */
#include "shell/versionInfo.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/cloudRecordingManager.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/MessageFrame.h"
#include "kit/errorPopup.h"
#include "service/RecorderStop.h"

#include <QPushButton>

versionInfo::versionInfo(QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
{
    const MessageFrame::Parts parts = MessageFrame::build(
        this, tr("Neue Version"), tr("Neue Version verfuegbar. Soll die neue Version jetzt installiert werden?"),
        tr("Update starten"));
    m_title = parts.title;
    m_text = parts.text;
    m_button = parts.button;
    styleItem(m_title, 18);
    connect(m_button, &QPushButton::clicked, this, &versionInfo::onOk);
    MessageFrame::open(this, &versionInfo::styleItem, 300, 150);
}

void versionInfo::styleItem(QWidget* widget, int pixelSize)
{
    if (!widget)
        return;
    errorPopup::styleItem(widget, pixelSize);
    QString style = widget->styleSheet();
    const QString player = background_player.name();
    // The rule is reopened and closed again by the appended text, so a sheet ending in "color:
    // red;}" goes on as "color: red;}QLineEdit {...". The colour is read at the time of the call.
    style.chop(2); // ";}"
    style += QStringLiteral(";}QLineEdit { background-color: ") + player
             + QStringLiteral(";}QPushButton { background-color: ") + player + QStringLiteral(";}");
    widget->setStyleSheet(style);
}

void versionInfo::onOk()
{
    // onReturnPressed comes here without a click, so the disabled button is what stops a second
    // run.
    if (!m_button->isEnabled())
        return;
    m_button->setEnabled(false);
    // No recorder, no stop; either way the window's watcher starts none for the update.
    RecorderStop::stopOnPurpose(500, 10000);
    LinkOpener::openPortalPage(downloadPath());
    popupWnd::close();
}

void versionInfo::onReturnPressed()
{
    onOk();
}

void versionInfo::updateDownloadProgress(QString)
{
    // Without a manager the text stays as it is. The slot's argument is ignored; the percentage is
    // asked from the manager.
    if (!downloadManager)
        return;
    const int percent = downloadManager->getProgress(QStringLiteral("file"));
    m_text->setText(tr("Download aktiv %1 Prozent abgeschlossen...\nAnschliessend wird der Player beendet und "
                       "die Installation wird gestartet.")
                        .arg(percent));
}

void versionInfo::onDownloadOk(QString filename, bool downloadOk)
{
    if (downloadOk) {
        gUpdate_file = filename;
        if (QWidget* p = parentWidget())
            p->window()->close();
    }
    // A repeated call does not close the popup again; a failed download does nothing but this
    // close.
    if (!m_downloadClosed) {
        m_downloadClosed = true;
        popupWnd::close();
    }
}
