/*
 * Builds a popup with a title above a word-wrapped, vertically scrolling help text. The
 * constructor does all layout and placement and shows the popup at once, without the base class's
 * grow. setTitle and setText fill the two labels afterwards, and closing is left to popupWnd.
 */
#include "kit/helpPopup.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

helpPopup::helpPopup(QWidget* parent, QWidget* parentPopup)
    : popupWnd(parent, parentPopup, true, true)
{
    const QString colour = schriftSelect.name();
    setStyleSheet(QStringLiteral("QWidget{ color: ") + colour + QStringLiteral("; background-color: transparent;}"));

    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(18));
    m_title = new QLabel(contentWidget());
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("QWidget{ color: ") + colour + QStringLiteral("; }"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_title->setFocusPolicy(Qt::NoFocus);

    font.setPixelSize(PlayerMainBase::scaleToSystem(16));
    m_text = new QLabel;
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("QWidget{ color: ") + colour
                          + QStringLiteral("; background-color: transparent;}"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setFocusPolicy(Qt::NoFocus);

    m_scroll = new QScrollArea(contentWidget());
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The text wraps to the viewport's width, so only its height is meant to overflow.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->horizontalScrollBar()->setEnabled(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    m_scroll->setAutoFillBackground(false);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setSpacing(PlayerMainBase::scaleToSystem(20));
    innerLayout->addWidget(m_text);
    // Takes up the spare height, so that a short text stays at the top.
    innerLayout->addStretch();
    m_scroll->setWidget(inner);

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(m_title);
    layout->addWidget(m_scroll, 1);
    layout->addStretch();

    int w = PlayerMainBase::scaleToSystem(300);
    int h = PlayerMainBase::scaleToSystem(250);
    // A parent smaller than the wanted size leaves 20 px free in that direction: with a wanted
    // width of 300, a parent of 280 gives 260, while one of 310 keeps 300.
    if (parent) {
        if (parent->width() < w)
            w = parent->width() - 20;
        if (parent->height() < h)
            h = parent->height() - 20;
    }
    resize(w, h);
    show();
    if (parent)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
    // A move alone does not renew the blurred background, only a resize does, so it is taken again
    // at the final position.
    updateBlurImg();
}

void helpPopup::setTitle(const QString& title)
{
    m_title->setText(title);
}

void helpPopup::setText(const QString& text)
{
    // Our own help texts; only they may carry markup.
    m_text->setTextFormat(Qt::AutoText);
    m_text->setText(text);
}
