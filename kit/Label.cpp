#include "kit/Label.h"

#include "data/ImageManager.h"
#include "kit/animPicture.h"

#include <QCache>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPair>
#include <QTextDocument>

Label::Label(QWidget* parent)
    : QLabel(parent)
{
    init();
}

Label::Label(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    init();
    setText(text, QString(), false, 2);
}

void Label::init()
{
    setWordWrap(true);
    setFocusPolicy(Qt::StrongFocus);
}

QImage Label::scaled(const QImage& icon) const
{
    if (!m_scaleIcon || icon.isNull())
        return icon;
    const int h = qMax(1, fontMetrics().height() - iconShrink);
    // Rows of a pane show the same few icons many times and rescale them on every resize: one
    // scaled copy per icon and height, shared.
    static QCache<QPair<qint64, int>, QImage> shared(256);
    const QPair<qint64, int> key(icon.cacheKey(), h);
    if (const QImage* hit = shared.object(key))
        return *hit;
    const QImage result = icon.scaledToHeight(h, Qt::SmoothTransformation);
    shared.insert(key, new QImage(result));
    return result;
}

namespace {
// QLabel gives every label that takes the keyboard focus a text document of its own (tens of KiB,
// laid out again for each size hint) where a line of plain text needs none. It builds one when the
// text is set and when the label is first polished: both happen while the label takes no focus.
// The label keeps its focus and its Return/Enter click; rich text still gets its document.
class NoFocusWhile
{
public:
    explicit NoFocusWhile(QWidget* widget)
        : m_widget(widget)
        , m_policy(widget->focusPolicy())
    {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    ~NoFocusWhile() { m_widget->setFocusPolicy(m_policy); }
    NoFocusWhile(const NoFocusWhile&) = delete;
    NoFocusWhile& operator=(const NoFocusWhile&) = delete;

private:
    QWidget* m_widget;
    Qt::FocusPolicy m_policy;
};
}

void Label::setPlainText(const QString& text)
{
    NoFocusWhile plain(this);
    QLabel::setText(text);
}

bool Label::event(QEvent* event)
{
    if (m_focusFrame.follow(event))
        update();
    if (event->type() != QEvent::Polish)
        return QLabel::event(event);
    NoFocusWhile plain(this);
    return QLabel::event(event);
}

void Label::focusInEvent(QFocusEvent* event)
{
    // Taking the focus, QLabel builds the document as well, for text nobody can select.
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
    const bool selectable = textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (rich || selectable)
        QLabel::focusInEvent(event);
    else
        QFrame::focusInEvent(event);
    if (m_focusLook && event->reason() != Qt::MouseFocusReason && isEnabled() && m_hoverEnabled) {
        m_keyFocus = true;
        showHover(true);
        if (m_hoverColor)
            setColor(FocusFrame::textColour(*m_hoverColor));
    }
}

void Label::setText(const QString& text, QString icon, bool scaleIcon, int iconX)
{
    m_scaleIcon = scaleIcon;
    m_iconX = iconX;
    setPlainText(text);
    if (!icon.isEmpty() && m_paintsIcons) {
        m_normalIcon = ImageManager::instance()->getResourceImage(icon, false);
        m_hoverIcon = ImageManager::instance()->getResourceImage(icon, true);
        scalePaintedIcons();
    } else if (!icon.isEmpty()) {
        if (m_normalPic)
            m_normalPic->deleteLater();
        m_normalPic = new animPicture(this);
        m_normalIcon = ImageManager::instance()->getResourceImage(icon, false);
        m_normalPic->SetImage(scaled(m_normalIcon));
        m_normalPic->move(m_iconX, iconShrink / 2);
        m_normalPic->show();
        applyStyle();

        if (m_hoverPic)
            m_hoverPic->deleteLater();
        m_hoverPic = new animPicture(this);
        m_hoverIcon = ImageManager::instance()->getResourceImage(icon, true);
        m_hoverPic->SetImage(scaled(m_hoverIcon));
        m_hoverPic->move(m_iconX, iconShrink / 2);
        m_hoverPic->hide();
    }
    if (m_normalPic)
        m_normalPic->move(m_iconX, iconShrink / 2);
    if (m_hoverPic)
        m_hoverPic->move(m_iconX, iconShrink / 2);
    setAccessibleName(text);
}

void Label::updateText(const QString& text)
{
    setPlainText(text);
}

QString Label::getStyleSheet() const
{
    QString style = m_extraStyle;
    if (m_normalPic)
        style += QStringLiteral("padding-left: %1px;").arg(m_iconX + m_normalPic->width());
    const QColor c = m_color.isValid() ? m_color : QColor(Qt::black);
    style += QStringLiteral("color: ") + c.name() + QStringLiteral(";");
    return style;
}

void Label::applyStyle()
{
    if (m_paintsIcons) {
        // The text colour through the palette, for every state, as the style sheet's colour was.
        if (m_color.isValid() && palette().color(QPalette::WindowText) != m_color) {
            QPalette colours = palette();
            colours.setColor(QPalette::WindowText, m_color);
            setPalette(colours);
        }
        if (m_extraStyle != styleSheet())
            QLabel::setStyleSheet(m_extraStyle);
        return;
    }
    // Setting a style sheet re-polishes the label; resizes and hovers often ask for the same one.
    const QString style = getStyleSheet();
    if (style != styleSheet())
        QLabel::setStyleSheet(style);
}

void Label::setColor(const QColor& color)
{
    m_color = color;
    applyStyle();
    update();
}

void Label::showIcons(bool hover)
{
    if (m_paintsIcons && m_showsHoverIcon != hover) {
        m_showsHoverIcon = hover;
        update();
    }
    if (m_normalPic)
        m_normalPic->setVisible(!hover);
    if (m_hoverPic)
        m_hoverPic->setVisible(hover);
}

void Label::defineColors(QColor normal, QColor hover)
{
    m_normalColor = normal;
    m_hoverColor = hover;
    setColor(m_checked ? hover : normal);
    showIcons(m_checked);
}

void Label::setChecked(bool checked)
{
    m_checked = checked;
    if (m_hoverColor && checked) {
        setColor(*m_hoverColor);
        showIcons(true);
    } else if (m_normalColor && !checked && !underMouse()) {
        setColor(*m_normalColor);
        showIcons(false);
    }
    update();
}

void Label::setHoverEnabled(bool enabled)
{
    m_hoverEnabled = enabled;
}

void Label::setStyleSheet(QString style)
{
    m_extraStyle = style;
    applyStyle();
}

void Label::setHandCursor(bool hand)
{
    if (hand)
        setCursor(Qt::PointingHandCursor);
}

void Label::setPaintsIcons(bool paints)
{
    m_paintsIcons = paints;
}

void Label::scalePaintedIcons()
{
    if (m_normalIcon.isNull())
        return;
    m_paintedNormal = scaled(m_normalIcon);
    m_paintedHover = scaled(m_hoverIcon);
    // The text starts right of the icon, where a style sheet's padding put it, and as with that
    // padding (a frame to QLabel) half an "x" further in.
    const int left = m_iconX + m_paintedNormal.width();
    if (contentsMargins() != QMargins(left, 0, 0, 0))
        setContentsMargins(left, 0, 0, 0);
    const int inset = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent() != inset)
        setIndent(inset);
}

QSize Label::sizeHint() const
{
    // QLabel asks a whole "x" of room for a framed label's inset.
    const QSize hint = QLabel::sizeHint();
    if (!m_paintsIcons || m_paintedNormal.isNull())
        return hint;
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    return hint + QSize(x - x / 2, 0);
}

QSize Label::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    if (!m_paintsIcons || m_paintedNormal.isNull())
        return hint;
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    return hint + QSize(x - x / 2, 0);
}

void Label::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    const QImage& icon = m_showsHoverIcon ? m_paintedHover : m_paintedNormal;
    const bool paintsIcon = m_paintsIcons && !icon.isNull();
    if (!paintsIcon && !showsFocus())
        return;
    QPainter painter(this);
    if (paintsIcon)
        painter.drawImage(QPoint(m_iconX, (height() - icon.height()) / 2), icon);
    if (showsFocus())
        FocusFrame::paint(painter, rect());
}

void Label::setIconShrink(int pixels)
{
    iconShrink = pixels;
}

int Label::getTextHeight() const
{
    return fontMetrics().height();
}

int Label::getTextWidth() const
{
    return getTextWidth(text());
}

int Label::getTextWidth(const QString& t) const
{
    int w = fontMetrics().horizontalAdvance(t);
    if (m_paintsIcons && !m_paintedNormal.isNull())
        w += m_iconX + m_paintedNormal.width();
    if (m_normalPic)
        w += m_iconX + m_normalPic->width();
    return w;
}

void Label::setAnim(int, int y, int x, int gap, int)
{
    if (m_normalPic)
        removeAnim();
    m_anim = new animPicture(this);
    setIndent(x + gap + m_anim->width());
    m_anim->move(x, y + (height() - m_anim->height()) / 2);
    m_anim->show();
}

void Label::removeAnim()
{
    delete m_anim;
    m_anim = nullptr;
    setIndent(-1);
}

void Label::emulateClick()
{
    emit clicked();
}

void Label::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    update();
    QLabel::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    QLabel::mouseReleaseEvent(event);
    if (wasPressed)
        emit clicked();
}

void Label::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void Label::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    // The keys moving on leave one entry drawn as chosen, also when the pointer rests on the old one.
    const bool movedByKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_focusLook && (m_keyFocus || movedByKeys)) {
        m_keyFocus = false;
        if (movedByKeys || !underMouse())
            showHover(false);
    }
    emit leaved();
}

void Label::showHover(bool on)
{
    if (!m_hoverColor)
        return;
    if (on) {
        setColor(*m_hoverColor);
        showIcons(true);
    } else if (!m_checked) {
        setColor(m_normalColor ? *m_normalColor : QColor());
        showIcons(false);
    }
}

void Label::enterEvent(QEvent* event)
{
    if (isEnabled() && m_hoverEnabled) {
        if (m_hoverColor) {
            setColor(*m_hoverColor);
            showIcons(true);
        }
        emit hovered();
    }
    QLabel::enterEvent(event);
    update();
}

void Label::leaveEvent(QEvent* event)
{
    if (isEnabled() && m_hoverEnabled) {
        // The pointer leaving an entry the keyboard stands on leaves it drawn as focused.
        if (!m_keyFocus)
            showHover(false);
        emit leaved();
    }
    QLabel::leaveEvent(event);
    update();
}

void Label::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_paintsIcons)
        scalePaintedIcons();
    if (m_normalPic) {
        m_normalPic->SetImage(scaled(m_normalIcon));
        m_normalPic->move(m_iconX, (height() - m_normalPic->height()) / 2);
        applyStyle();
    }
    if (m_hoverPic) {
        m_hoverPic->SetImage(scaled(m_hoverIcon));
        m_hoverPic->move(m_iconX, (height() - m_hoverPic->height()) / 2);
    }
    update();
}
