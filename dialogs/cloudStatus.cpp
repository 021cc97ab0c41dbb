/*
 * Reads the stored cloud quota, used and planned amounts from Database and shows them as a caption
 * over a bar. OnStatusChanged converts the three strings to numbers, hands them to the bar and
 * picks the caption colour. A click reads the amounts afresh and passes them to a CloudStatusBig
 * popup. m_popupOpen spans the life of that popup and is reset through its destroyed signal.
 */
#include "dialogs/cloudStatus.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "dialogs/CloudStatusBig.h"
#include "kit/ShellHooks.h"

#include <QVBoxLayout>

cloudStatus::cloudStatus(QWidget* parent)
    : QWidget(parent)
    , m_bar(nullptr, Qt::Horizontal)
{
    setObjectName(QStringLiteral("cloudStatus"));
    setAccessibleName(tr("Funkwolke Fuellstand"));
    m_caption.setTextFormat(Qt::PlainText);
    m_caption.setText(tr("Funkwolke Fuellstand"));
    m_caption.setAlignment(Qt::AlignLeft);
    m_caption.setFocusPolicy(Qt::NoFocus);
    m_caption.setColor(schriftSelect);
    setFontSize(PlayerMainBase::scaleToSystem(15));
    m_caption.setEnabled(false);
    m_caption.setWordWrap(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_caption);
    layout->addWidget(&m_bar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Fills the bar once by hand; the connection below delivers just the later changes.
    OnStatusChanged();
    connect(Database::instance(), &Database::cloudStatusChanged, this, &cloudStatus::OnStatusChanged);
}

void cloudStatus::setFontSize(int pixelSize)
{
    QFont font(normalFont);
    font.setPixelSize(pixelSize);
    m_caption.setFont(font);
}

bool cloudStatus::isOnline() const
{
    return m_bar.isOnline();
}

void cloudStatus::setHandCursor()
{
    setCursor(Qt::PointingHandCursor);
}

void cloudStatus::OnStatusChanged()
{
    QString quota, used, planned;
    Database::instance()->GetCloudStatus(quota, used, planned);
    // toInt gives 0 for empty or non-numeric text, so a missing quota reaches the bar as 0 and
    // switches it to offline.
    m_bar.OnValueChanged(used.toInt(), planned.toInt(), quota.toInt());
    // Widened to 64 bits before the addition so that the sum cannot overflow. With quota 100 and
    // used 80, planned 30 gives 100 < 110 and a red caption, while planned 20 fills the quota
    // exactly and keeps the normal colour.
    const bool over = qint64(quota.toInt()) < qint64(used.toInt()) + planned.toInt();
    m_caption.setColor(over ? QColor(Qt::red) : schriftSelect);
    update();
}

void cloudStatus::mousePressEvent(QMouseEvent*)
{
    OnClicked();
}

void cloudStatus::OnClicked()
{
    QString quota, used, planned;
    Database::instance()->GetCloudStatus(quota, used, planned);
    if (m_popupOpen)
        return;
    QWidget* host = ShellHooks::instance()->contentHost();
    if (!host)
        host = window();
    m_popupOpen = true;
    auto* popup = new CloudStatusBig(host);
    connect(popup, &QObject::destroyed, this, &cloudStatus::bigStatusDestroyed);
    popup->init(quota.toInt(), used.toInt(), planned.toInt());
    popup->show();
    popup->setStartFocus();
}

// Runs when the popup object is destroyed, not when it is merely hidden; until then further clicks
// open nothing.
void cloudStatus::bigStatusDestroyed(QObject*)
{
    m_popupOpen = false;
}
