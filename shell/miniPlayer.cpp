/*
 * Builds a small window that mirrors the player bar and hands its play and stop clicks back to it.
 * The bar's LogoChanged and textChanged signals start a refresh, which reads the picture and the
 * lines from the bar again. On destruction the window brings the main window back and stores the
 * position that the next constructor reads. The bar is held in a guarded pointer, so it may
 * disappear first.
 */
#include "shell/miniPlayer.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "shell/playerWidget.h"
#include "views/AbstractViewDelegate.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

miniPlayer::miniPlayer(playerWidget* playerBar)
    : QWidget(nullptr)
    , bar(playerBar)
    , escape(QKeySequence(Qt::Key_Escape), this)
    , logoLabel(this)
{
    setObjectName(QStringLiteral("miniPlayer"));
    setFixedSize(PlayerMainBase::scaleToSystem(250), PlayerMainBase::scaleToSystem(250));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A close that comes from the window system deletes the object too, so the destructor runs as
    // it does after onClose.
    setAttribute(Qt::WA_DeleteOnClose);
    logoLabel.setGeometry(0, 0, width(), height());

    playBtn.setObjectName(QStringLiteral("miniPlayBtn"));
    playerWidget::dressTransportButton(&playBtn, QStringLiteral("Play"), QStringLiteral("Button-Play-Unselect"),
                                       {QStringLiteral("Button-Play-Select")});
    stopBtn.setObjectName(QStringLiteral("miniStopBtn"));
    playerWidget::dressTransportButton(&stopBtn, QStringLiteral("Stop"), QStringLiteral("Button-Stop-Unselect"),
                                       {QStringLiteral("Button-Stop-Select")});

    // The layout makes the lines and buttons children of this window. They are members, not heap
    // objects: their own destructors take them off the child list before QWidget would delete its
    // children.
    auto* box = new QVBoxLayout(this);
    box->addStretch();
    box->addWidget(&upperLine);
    box->addWidget(&lowerLine);
    box->addSpacing(PlayerMainBase::scaleToSystem(5));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&playBtn);
    buttons->addWidget(&stopBtn);
    box->addLayout(buttons);
    const QString colour = QStringLiteral("QWidget { color : ") + schriftSelect.name() + QStringLiteral(";}");
    upperLine.setObjectName(QStringLiteral("miniUpperLine"));
    lowerLine.setObjectName(QStringLiteral("miniLowerLine"));
    upperLine.setStyleSheet(colour);
    lowerLine.setStyleSheet(colour);
    QFont upperFont(normalFont);
    upperFont.setPixelSize(PlayerMainBase::scaleToSystem(18));
    upperLine.setFont(upperFont);
    QFont lowerFont(normalFont);
    lowerFont.setPixelSize(PlayerMainBase::scaleToSystem(20));
    lowerLine.setFont(lowerFont);

    if (bar) {
        connect(bar, &playerWidget::LogoChanged, this, &miniPlayer::onLogoChanged);
        connect(bar, &playerWidget::textChanged, this, &miniPlayer::onTextChanged);
    }
    connect(&escape, &QShortcut::activated, this, &miniPlayer::onClose);

    closeBtn = new customButton(this);
    closeBtn->setObjectName(QStringLiteral("miniCloseBtn"));
    closeBtn->setAccessibleName(tr("Schließen"));
    const QString closeIcon = QStringLiteral(":/Images/icons/Dark-Miniplayer-Big-Unselect-2-512px.png");
    closeBtn->setImages(ImageManager::instance()->getResourceImage(closeIcon, false),
                        ImageManager::instance()->getResourceImage(closeIcon, true));
    closeBtn->setFixedSize(PlayerMainBase::scaleToSystem(20), PlayerMainBase::scaleToSystem(20));
    closeBtn->move(width() - closeBtn->width() - 5, 5);
    connect(closeBtn, &QPushButton::clicked, this, &miniPlayer::onClose);

    if (bar) {
        connect(&playBtn, &QPushButton::clicked, bar, &playerWidget::onPlayBtn);
        connect(&stopBtn, &QPushButton::clicked, bar, &playerWidget::onStopBtn);
    }

    // Delayed because onLogoChanged measures the strip by the heights of the lines and buttons,
    // which the layout has not assigned while the constructor runs.
    QTimer::singleShot(50, this, &miniPlayer::onLogoChanged);
    onTextChanged();

    // A stored "120,80" moves the window to x 120, y 80. A value that does not split into two
    // parts leaves the placement to the window system.
    const QStringList parts = Database::GetDBSettings(QLatin1String(positionKey)).split(QLatin1Char(','));
    if (parts.size() == 2)
        move(parts.at(0).toInt(), parts.at(1).toInt());
}

miniPlayer::~miniPlayer()
{
    showMainWindow();
    Database::SetDBSettings(QLatin1String(positionKey), QStringLiteral("%1,%2").arg(pos().x()).arg(pos().y()));
}

void miniPlayer::showMainWindow()
{
    if (bar)
        bar->window()->setVisible(true);
}

void miniPlayer::onLogoChanged()
{
    // Without a bar or a logo the picture stays plain fillLogo, and the strip is still drawn over
    // it.
    const QImage source = bar ? bar->getLogoForBG() : QImage();
    QImage picture(size(), QImage::Format_ARGB32);
    picture.fill(fillLogo);
    if (!source.isNull()) {
        // This painter must end with its block: an image takes one active painter at a time, and
        // the next block opens its own.
        QPainter painter(&picture);
        painter.drawImage(0, 0, source.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    {
        // The strip behind the lines and buttons is blurred from the picture as it now is.
        QPainter painter(&picture);
        // With line heights of 20 and 24, a button of 40 and a scaled margin of 40, the strip is
        // 124 high; in a window of 250 it starts at y 126.
        const int strip =
            upperLine.height() + lowerLine.height() + playBtn.height() + PlayerMainBase::scaleToSystem(40);
        AbstractViewDelegate::drawBlurSmokeGlas(&painter, QPixmap::fromImage(picture), 0, height() - strip, width(),
                                                strip);
    }
    logoLabel.setPixmap(QPixmap::fromImage(picture));
}

void miniPlayer::onTextChanged()
{
    if (!bar)
        return;
    upperLine.setText(bar->getTitle());
    lowerLine.setText(bar->getInfoText());
}

void miniPlayer::onClose()
{
    // The main window returns at once, while the deletion waits for the event loop: the button or
    // shortcut that called is a part of this object and still inside its signal.
    showMainWindow();
    deleteLater();
}

void miniPlayer::mousePressEvent(QMouseEvent* event)
{
    pressPos = event->pos();
}

void miniPlayer::mouseMoveEvent(QMouseEvent* event)
{
    // Keeps the grabbed point under the cursor. Window at x 300, pressed at 40, cursor now at 45
    // inside it: 345 - 40 puts the window at 305.
    if (event->buttons() & Qt::LeftButton)
        move(mapToParent(event->pos()) - pressPos);
}
