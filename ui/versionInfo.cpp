/*
 * Offers an update and starts it on request: onOk() tells the recorder to quit, opens the download
 * page and closes the popup. The two download slots report on a download instead: one puts the
 * percentage in the text, the other stores the file name on success and closes the parent's
 * window. Return does the same as the button.
 */
#include "ui/versionInfo.h"

#include "app/Globals.h"
#include "app/PlayerMainBase.h"
#include "data/cloudRecordingManager.h"
#include "service/PlayerDaemon.h"
#include "ui/Label.h"
#include "ui/LinkOpener.h"
#include "ui/errorPopup.h"

#include <QLocalSocket>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

versionInfo::versionInfo(QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
{
    m_title = new Label(contentWidget());
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(tr("Neue Version"));
    m_title->setFocusPolicy(Qt::NoFocus);
    styleItem(m_title, 18);
    m_text = new Label(contentWidget());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(tr("Neue Version verfuegbar. Soll die neue Version jetzt installiert werden?"));
    m_text->setFocusPolicy(Qt::NoFocus);
    m_button = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("Update starten"),
                               contentWidget());
    m_button->setAccessibleName(m_button->text());
    connect(m_button, &QPushButton::clicked, this, &versionInfo::onOk);

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addStretch();
    layout->addWidget(m_button);

    // The text and the button have no font size of their own and take 14 from here.
    styleItem(this, 14);
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    const int w = PlayerMainBase::scaleToSystem(300);
    const int h = PlayerMainBase::scaleToSystem(150);
    const QSize area = parent ? parent->size() : QSize(w, h);
    growTo((area.width() - w) / 2, (area.height() - h) / 2, QSize(w, h));
}

void versionInfo::styleItem(QWidget* widget, int pixelSize)
{
    if (!widget)
        return;
    errorPopup::styleItem(widget, pixelSize);
    QString style = widget->styleSheet();
    const QString player = background_player.name();
    // Without the closing ;} the next string can end the last rule itself and go on with two more.
    style.chop(2);   // ";}"
    style += QStringLiteral(";}QLineEdit { background-color: ") + player +
             QStringLiteral(";}QPushButton { background-color: ") + player + QStringLiteral(";}");
    widget->setStyleSheet(style);
}

void versionInfo::onOk()
{
    // A disabled button marks a request that has been taken, so a click followed by Return does
    // not run it twice.
    if (!m_button->isEnabled())
        return;
    m_button->setEnabled(false);
    // Any data on the recorder's presence socket makes it quit; no recorder, no stop.
    QLocalSocket socket;
    socket.connectToServer(PlayerDaemon::presenceSocketPath(), QIODevice::ReadWrite);
    // The waits block the window's thread, for up to half a second to connect and ten seconds to
    // write. When nobody answers, the page opens without a stop message.
    if (socket.waitForConnected(500)) {
        socket.write("terminate");
        socket.waitForBytesWritten(10000);
        socket.disconnectFromServer();
    }
    LinkOpener::openPortalPage(downloadPath());
    popupWnd::close();
}

void versionInfo::onReturnPressed()
{
    onOk();
}

void versionInfo::updateDownloadProgress(QString)
{
    // Without a manager there is no percentage to ask for, and the text stays as it is.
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
        // The name is stored before the window closes, so it is in place for whatever runs on
        // closing.
        gUpdate_file = filename;
        if (QWidget* p = parentWidget())
            p->window()->close();
    }
    // Success and failure both end here, and the flag lets only the first report close the popup.
    if (!m_downloadClosed) {
        m_downloadClosed = true;
        popupWnd::close();
    }
}
