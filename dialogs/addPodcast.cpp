/*
 * Asks for a feed address and passes it to the portal as a new podcast. The button and the Return
 * key share onOk(), which marks an unacceptable address in the field and otherwise starts the
 * request and closes.
 */
#include "dialogs/addPodcast.h"

#include "base/AppHooks.h"
#include "base/PlayerMainBase.h"
#include "data/WebActions.h"
#include "dialogs/WebAddress.h"
#include "dialogs/addStation.h"

#include <QStyle>
#include <QVBoxLayout>

addPodcast::addPodcast(QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
{
    setObjectName(QStringLiteral("addPodcast"));
    setKeyboardDialog(true);
    m_titleLabel.setFocusPolicy(Qt::NoFocus);
    m_feedLabel.setText(tr("Podcast URL:"));
    m_titleLabel.setText(tr("Podcast anlegen"));
    m_feedLabel.setTextFormat(Qt::PlainText);
    m_titleLabel.setTextFormat(Qt::PlainText);
    styleItem(&m_titleLabel, 18);
    styleItem(&m_feedEdit, 16);

    // The layout makes the member widgets children of the content widget. As members they are
    // destroyed before the base class and leave their parent then, so Qt does not delete them a
    // second time.
    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(&m_titleLabel);
    layout->addWidget(&m_feedLabel);
    layout->addWidget(&m_feedEdit);
    layout->addStretch();
    layout->addWidget(&m_ok);

    m_ok.setObjectName(QStringLiteral("addPodcastOk"));
    m_ok.setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_ok.setText(tr("Podcast anlegen"));
    m_ok.setAccessibleName(m_ok.text());
    connect(&m_ok, &QPushButton::clicked, this, &addPodcast::onOk);

    m_feedEdit.setObjectName(QStringLiteral("podcastFeed"));
    m_feedLabel.setFocusProxy(&m_feedEdit);
    m_feedEdit.setAccessibleName(m_feedLabel.text());

    styleItem(this, 14);
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));

    const QSize size(PlayerMainBase::scaleToSystem(300), PlayerMainBase::scaleToSystem(150));
    // Centred in the parent: 800 wide with a popup of 300 gives x = 250. Without a parent it is
    // placed at 0, 0.
    const int x = parent ? (parent->width() - size.width()) / 2 : 0;
    const int y = parent ? (parent->height() - size.height()) / 2 : 0;
    growTo(x, y, size);
    show();
}

void addPodcast::styleItem(QWidget* widget, int pixelSize)
{
    addStation::styleItem(widget, pixelSize);
}

void addPodcast::onOk()
{
    if (isClosing())
        return;
    const QString feed = m_feedEdit.text().trimmed();
    // The portal fetches whatever it is given: only web addresses leave the program.
    if (!WebAddress::acceptable(feed)) {
        // The popup stays open with the typed text, so the address can be corrected.
        m_feedEdit.isErrorText(true);
        return;
    }
    m_feedEdit.isErrorText(false);
    // The result texts travel with the request because this popup closes without waiting for the
    // answer.
    AppHooks::instance()->serverResponseFeedback(WebActions::addPodcast(feed), tr("lege Podcast an..."),
                                                 tr("Podcast angelegt"), tr("Fehler beim anlegen des Podcasts"),
                                                 QModelIndex());
    close();
}

void addPodcast::onReturnPressed()
{
    onOk();
}
