/*
 * Puts one message over its parent, with a title and a confirming button that MessageFrame lays
 * out, and styles both labels itself. The static styleItem is also handed to MessageFrame::open.
 * The button and the Return key both end in popupWnd::close, whose shrink deletes the popup.
 */
#include "kit/errorPopup.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/Label.h"
#include "kit/MessageFrame.h"

#include <QPushButton>

errorPopup::errorPopup(QWidget* parent, const QString& message)
    : popupWnd(parent, nullptr, true, true)
{
    const MessageFrame::Parts parts = MessageFrame::build(this, tr("Fehler"), message, tr("Ok"));
    m_title = parts.title;
    m_message = parts.text;
    m_ok = parts.button;
    styleItem(m_title, 18);
    styleItem(m_message, 16);
    connect(m_ok, &QPushButton::clicked, this, &errorPopup::onOk);
    MessageFrame::open(this, &errorPopup::styleItem, 300, 200);
}

void errorPopup::styleItem(QWidget* widget, int pixelSize)
{
    if (!widget)
        return;
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(font);
    const QString player = background_player.name();
    // The rules name QWidget and QComboBox rather than one widget, so they also reach the widget's
    // children, and the same sheet serves plain labels and combo boxes alike.
    widget->setStyleSheet(QStringLiteral("QWidget { color : ") + schriftSelect.name()
                          + QStringLiteral(";}QComboBox QAbstractItemView { background-color: ") + player
                          + QStringLiteral(";selection-background-color: ") + player
                          + QStringLiteral(";}QComboBox { background-color: ") + player
                          + QStringLiteral(";border: 1px solid ") + schriftSelect.name()
                          + QStringLiteral(";selection-background-color: ") + player + QStringLiteral(";}"));
}

void errorPopup::onOk()
{
    popupWnd::close();
}

void errorPopup::onReturnPressed()
{
    popupWnd::close();
}
