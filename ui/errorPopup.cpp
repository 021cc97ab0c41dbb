/*
 * Shows a title, a message and an OK button in a popup centred over its parent; the button and
 * Return both close it. The constructor builds, lays out and styles the widgets before growTo()
 * gets the final place and size. styleItem() sets the scaled font and the theme colours, and
 * versionInfo builds on it too.
 */
#include "ui/errorPopup.h"

#include "app/Globals.h"
#include "app/PlayerMainBase.h"
#include "ui/Label.h"

#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

errorPopup::errorPopup(QWidget* parent, const QString& message)
    : popupWnd(parent, nullptr, true, true)
{
    m_title = new Label(contentWidget());
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(tr("Fehler"));
    m_title->setFocusPolicy(Qt::NoFocus);
    styleItem(m_title, 18);
    m_message = new Label(contentWidget());
    // Plain text keeps tags in the message from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    m_message->setFocusPolicy(Qt::NoFocus);
    styleItem(m_message, 16);
    m_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("Ok"), contentWidget());
    m_ok->setAccessibleName(m_ok->text());
    connect(m_ok, &QPushButton::clicked, this, &errorPopup::onOk);

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch();
    layout->addWidget(m_ok);

    // The button has no font of its own and inherits size 14; the labels keep their 18 and 16.
    styleItem(this, 14);
    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    const int w = PlayerMainBase::scaleToSystem(300);
    const int h = PlayerMainBase::scaleToSystem(200);
    // A 1000 by 600 parent at scale 1 puts the corner at (350, 200); without a parent it is (0,
    // 0).
    const QSize area = parent ? parent->size() : QSize(w, h);
    growTo((area.width() - w) / 2, (area.height() - h) / 2, QSize(w, h));
}

void errorPopup::styleItem(QWidget* widget, int pixelSize)
{
    if (!widget)
        return;
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(font);
    const QString player = background_player.name();
    // The sheet has to end in ;} because versionInfo::styleItem() cuts exactly these two
    // characters before it adds rules.
    widget->setStyleSheet(QStringLiteral("QWidget { color : ") + schriftSelect.name() +
                          QStringLiteral(";}QComboBox QAbstractItemView { background-color: ") + player +
                          QStringLiteral(";selection-background-color: ") + player +
                          QStringLiteral(";}QComboBox { background-color: ") + player +
                          QStringLiteral(";border: 1px solid ") + schriftSelect.name() +
                          QStringLiteral(";selection-background-color: ") + player + QStringLiteral(";}"));
}

void errorPopup::onOk()
{
    popupWnd::close();
}

void errorPopup::onReturnPressed()
{
    popupWnd::close();
}
