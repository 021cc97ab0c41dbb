/*
 * Builds a message popup that shows itself from its constructor and can gain buttons, a remember
 * box or a picture afterwards. A click on a button runs through btn_clicked(), which stores the
 * choice if asked to, closes the popup and emits result(). Timeouts and presses on the body go
 * through closePopup() instead and emit no result, so pendingAnswer() is what a caller can read
 * then. The timer exists only if the constructor made one, which is why the other methods test it
 * for null.
 */
#include "kit/PlayerPopup.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "kit/Label.h"
#include "kit/animPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 300; // not scaled
}

PlayerPopup::PlayerPopup(const QString& title, const QString& text, int type, QWidget* parent, int timeoutSec)
    : popupWnd(parent, this, true, true) // its own parent popup: Esc and Return stay off
    , m_title(title)
    , m_text(text)
    , m_type(type)
{
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(20));
    m_titleLabel = new QLabel(contentWidget());
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(title);
    m_titleLabel->setFont(font);
    m_titleLabel->setStyleSheet(QStringLiteral("QWidget{ color: ") + schriftSelect.name() + QStringLiteral("; }"));
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Title and text are joined, so a screen reader gets the whole message from the title label.
    m_titleLabel->setAccessibleName(title + text);
    m_titleLabel->setFocusPolicy(Qt::NoFocus);

    font.setPixelSize(PlayerMainBase::scaleToSystem(16));
    m_textLabel = new Label(contentWidget());
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setFont(font);
    m_textLabel->setColor(schriftSelect);
    m_textLabel->setText(text);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setFocusPolicy(Qt::NoFocus);
    m_textLabel->setHoverEnabled(false);

    // A press on the labels counts as a press on the popup's body.
    m_titleLabel->installEventFilter(this);
    m_textLabel->installEventFilter(this);

    if (type != 3 && timeoutSec > 0) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(timeoutSec * 1000);
        connect(m_timer, &QTimer::timeout, this, &PlayerPopup::closePopup);
        m_timer->start();
    }

    auto* layout = new QVBoxLayout(contentWidget());
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_textLabel);
    layout->addStretch();
    m_buttonRow = new QHBoxLayout;
    layout->addLayout(m_buttonRow);

    // Must come before the move, because the centring uses the final width and height.
    fitHeight();
    if (parent)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
    show();
}

void PlayerPopup::fitHeight()
{
    // The text is measured at 280 px, 20 less than the popup. A title of 24 and a text of 40 give
    // 24 + 40 + 80 = 144; buttons 20 high make it 164. One button is enough to measure, since they
    // all share a row.
    int h = m_titleLabel->sizeHint().height() + m_textLabel->heightForWidth(kWidth - 20) + 80;
    if (!m_buttons.isEmpty())
        h += m_buttons.first()->sizeHint().height();
    resize(kWidth, h);
}

// The code is kept as the label's itemId and comes back through result() when the button is
// clicked.
Label* PlayerPopup::addWarningButton(int code, const QString& caption)
{
    // A question has to wait for its answer; restartTimer() can set the timeout going again.
    if (m_timer)
        m_timer->stop();
    QFont font(normalFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(16));

    if (m_buttons.isEmpty()) {
        // Placed before the first button, the stretch pushes the whole row to the right.
        m_buttonRow->addStretch();
    } else {
        auto* separator = new Label(contentWidget());
        separator->setTextFormat(Qt::PlainText);
        separator->setFont(font);
        separator->setWordWrap(false);
        separator->setColor(schriftSelect);
        separator->setText(QStringLiteral("|"));
        separator->setEnabled(false);
        separator->setFocusPolicy(Qt::NoFocus);
        m_buttonRow->addWidget(separator, 0, Qt::AlignRight);
        m_rowItems.append(separator);
    }
    auto* button = new Label(contentWidget());
    button->setTextFormat(Qt::PlainText);
    button->setFont(font);
    button->setWordWrap(false);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setHandCursor(true);
    button->setHoverEnabled(true);
    button->setColor(schriftSelect);
    button->setText(caption); // also its accessible name
    button->itemId = code;
    m_buttonRow->addWidget(button, 0, Qt::AlignRight);
    m_rowItems.append(button);
    m_buttons.append(button);
    connect(button, &Label::clicked, this, &PlayerPopup::btn_clicked);
    fitHeight();
    return button;
}

void PlayerPopup::restartTimer(int code)
{
    // If the timer then closes the popup, this code remains as pendingAnswer(). Without a timer
    // only the answer changes.
    m_pendingAnswer = code;
    if (m_timer)
        m_timer->start();
}

void PlayerPopup::btn_clicked()
{
    // sender() is null when the slot is called directly, so only a clicked Label counts.
    auto* button = qobject_cast<Label*>(sender());
    if (!button || m_answered)
        return;
    // Set before anything else happens, so a further click during closing can't store or emit a
    // second answer.
    m_answered = true;
    m_pendingAnswer = button->itemId;
    if (m_remember) {
        // Checked with code 1 stores true under both keys; checked with another code stores false
        // as the answer. Unchecked stores false under the first key and leaves the old answer
        // alone.
        Database::SetDBSettingsBool(m_rememberKey, m_remember->isChecked());
        if (m_remember->isChecked())
            Database::SetDBSettingsBool(m_answerKey, m_pendingAnswer == 1);
    }
    popupWnd::close();
    // Emitted after closing, so receivers find the popup already told to close. This needs
    // popupWnd::close() not to delete the object at once.
    emit result(m_pendingAnswer);
}

void PlayerPopup::closePopup()
{
    popupWnd::close();
}

void PlayerPopup::bodyPressed()
{
    // With buttons present a stray press must not dismiss the question, so only a plain message
    // closes this way.
    if (m_buttons.isEmpty() && m_type != 3)
        closePopup();
}

void PlayerPopup::mousePressEvent(QMouseEvent* event)
{
    popupWnd::mousePressEvent(event);
    bodyPressed();
}

bool PlayerPopup::eventFilter(QObject* watched, QEvent* event)
{
    // The press is only observed here; the base class's filter still decides whether the label
    // receives it.
    if (event->type() == QEvent::MouseButtonPress && (watched == m_titleLabel || watched == m_textLabel))
        bodyPressed();
    return popupWnd::eventFilter(watched, event);
}

void PlayerPopup::addRemember(const QString& rememberKey, const QString& answerKey)
{
    m_rememberKey = rememberKey;
    m_answerKey = answerKey;
    // A second call only changes the keys; the box and its caption are created once.
    if (m_remember)
        return;
    m_remember = new QCheckBox(contentWidget());
    m_remember->move(26, 105);
    m_rememberCaption = new Label(contentWidget());
    m_rememberCaption->setTextFormat(Qt::PlainText);
    m_rememberCaption->setColor(schriftSelect);
    m_rememberCaption->setText(tr("TEXT_ANTWORT_MERKEN"));
    m_rememberCaption->move(41, 105);
    m_rememberCaption->resize(140, 12);
    m_rememberCaption->setFocusProxy(m_remember);
    m_remember->setAccessibleName(m_rememberCaption->text());
    connect(m_rememberCaption, &Label::clicked, m_remember, &QCheckBox::toggle);
    // The popup is already visible, and children added to a visible widget stay hidden until
    // shown.
    m_remember->show();
    m_rememberCaption->show();
}

void PlayerPopup::setText(const QString& text)
{
    m_text = text;
    m_textLabel->setText(text);
}

void PlayerPopup::addAnimSymbol(int)
{
    auto* picture = new animPicture(contentWidget());
    picture->move(21, 65);
    picture->show();
    m_textLabel->move(picture->width() + 26, 64);
    m_textLabel->resize(280, 93);
}

void PlayerPopup::removeWarnPopupButtons()
{
    if (m_timer)
        m_timer->start();
    // The widgets are hidden but not deleted, so pointers returned by addWarningButton() stay
    // valid. Once the lists are empty, a press on the body closes the popup again unless its type
    // is 3.
    for (QWidget* w : qAsConst(m_rowItems)) {
        m_buttonRow->removeWidget(w);
        w->hide();
    }
    m_rowItems.clear();
    m_buttons.clear();
}

void PlayerPopup::exec()
{
    // Sleeps until events arrive instead of spinning; clicks and the timeout are handled inside
    // this call.
    while (isVisible() && isWindow())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
