/*
 * Keeps one index for the bar and counts play requests. playIndex() stores the index through
 * setIndex(), which takes the title from its NameRole and announces a logo change, then counts a
 * request through onPlayBtn(). Stop, record and mute do nothing. A theme change announces the logo
 * as well.
 */
#include "ui/PlayerBarPlaceholder.h"

#include "app/Globals.h"
#include "app/PlayerMainBase.h"
#include "data/ImageManager.h"
#include "models/kalvoroDataModel.h"

#include <QHBoxLayout>
#include <QLabel>

PlayerBarPlaceholder::PlayerBarPlaceholder(QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("playerBar"));
    setAccessibleName(QStringLiteral("Wiedergabe"));
    m_title->setObjectName(QStringLiteral("playerBarTitle"));
    m_title->setTextFormat(Qt::PlainText);   // station names come from outside
    m_title->setAccessibleName(QStringLiteral("Sender"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_title);
    // Sets the first height and colour; the signal it emits has no listener yet.
    onThemeChanged();
}

QImage PlayerBarPlaceholder::getLogoForBG() const
{
    // An unknown key answers with the theme's default logo.
    return ImageManager::instance()->getImageFromHash(QString());
}

void PlayerBarPlaceholder::setIndex(const QModelIndex& index)
{
    // Stored as a persistent index, so it follows its row when the model moves it and turns
    // invalid when the row is removed.
    m_index = index;
    m_title->setText(index.data(kalvoroDataModel::NameRole).toString());
    emit LogoChanged();
}

void PlayerBarPlaceholder::playIndex(const QModelIndex& index, const QModelIndex& seq)
{
    Q_UNUSED(seq)
    setIndex(index);
    onPlayBtn();
}

void PlayerBarPlaceholder::onPlayBtn()
{
    ++m_playRequests;
}

void PlayerBarPlaceholder::onStopBtn() {}
void PlayerBarPlaceholder::onRecordBtn() {}
void PlayerBarPlaceholder::onMuteBtn() {}

void PlayerBarPlaceholder::onThemeChanged()
{
    setMinimumHeight(PlayerMainBase::scaleToSystem(60));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(schriftSelect.name()));
    emit LogoChanged();
}
