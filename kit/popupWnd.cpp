/*
 * Draws a child widget as a floating popup over a blurred, tinted picture of the window behind it.
 * growTo lays it out at full size, keeps the finished look in m_animSnapshot, hides the content
 * and animates the size while that picture is scaled; onOpened brings the real content back. close
 * and closeByKey lead to shrink, which animates a picture the same way and ends in deleteLater.
 * m_animating, m_building and m_closing tell the resize, background and focus code which phase
 * applies. The focus is taken on showing and handed back before the content hides.
 */
#include "kit/popupWnd.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "kit/FocusColours.h"
#include "kit/ImageEffects.h"
#include "kit/PopupRegistry.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

namespace {
const QSize kClosedSize(10, 10);
constexpr qreal kRadius = 8.0;
constexpr qreal kBlurRadius = 15.0;

QPen themePen()
{
    return QPen(QBrush(schriftSelect), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
}

QString popupWnd::focusLookSheet()
{
    // Building the colour from rgb() drops the alpha, so the fill is chosen against an opaque face
    // colour.
    const QColor fill = FocusColours::fill(schriftSelect, QColor(background_player.rgb()));
    const QString look =
        QStringLiteral("{ background-color: %1; color: %2; }").arg(fill.name(), FocusColours::ring(fill).name());
    return QStringLiteral("QPushButton:focus, QComboBox:focus, QLineEdit:focus, QCheckBox:focus, "
                          "QRadioButton:focus ")
           + look + QStringLiteral("QListView::item:focus, QMenu::item:selected ") + look;
}

popupWnd::popupWnd(QWidget* parent, QWidget* parentPopup, bool closeButton, bool shadow)
    : QWidget(parent)
    , m_parentPopup(parentPopup)
    , m_shadow(shadow)
{
    setAutoFillBackground(false);
    QPalette pal = palette();
    // Set for each colour group, so that the window colour stays transparent when the popup is
    // inactive or disabled too.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        pal.setColor(QPalette::ColorGroup(group), QPalette::Window, Qt::transparent);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    // A member and a child at once: members are destroyed before QWidget deletes its children, and
    // the content then leaves the child list, so it is not deleted twice.
    m_content.setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_content);

    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    connect(m_escape, &QShortcut::activated, this, &popupWnd::closeByKey);
    connect(m_enter, &QShortcut::activated, this, &popupWnd::onReturnKey);
    connect(m_return, &QShortcut::activated, this, &popupWnd::onReturnKey);

    PopupRegistry::instance()->add(this);
    connect(PopupRegistry::instance(), &PopupRegistry::closePopUps, this, &popupWnd::closeByKey);
    connect(PopupRegistry::instance(), &PopupRegistry::zoomChanged, this, &popupWnd::followZoom);

    if (closeButton) {
        m_closeButton = new QPushButton(&m_content);
        m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        const int side = PlayerMainBase::scaleToSystem(20);
        m_closeButton->setFixedSize(side, side);
        m_closeButton->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
        m_closeButton->setToolTip(tr("Schliessen"));
        m_closeButton->setAccessibleName(tr("Schliessen"));
        m_closeButton->move(width() - m_closeButton->width() - 5, 5);
        connect(m_closeButton, &QPushButton::clicked, this, &popupWnd::closeByKey);
    }
    m_framePen = themePen();

    // Keys act on the newest popup only.
    if (auto* older = qobject_cast<popupWnd*>(parentPopup))
        older->setShortcutEnabled(false);

    setShadow(shadow);
}

popupWnd::~popupWnd()
{
    // Deleted without its shrink (with its parent, say): the focus still goes back.
    giveKeyboardBack();
    stopAnimation();
    PopupRegistry::instance()->remove(this);
    // The QPointer reads null if the older popup was deleted first; otherwise its keys work again
    // from here on.
    if (auto* older = qobject_cast<popupWnd*>(m_parentPopup.data()))
        older->setShortcutEnabled(true);
    if (QWidget* parent = parentWidget())
        parent->update();
}

void popupWnd::setShortcutEnabled(bool enabled)
{
    m_escape->setEnabled(enabled);
    m_enter->setEnabled(enabled);
    m_return->setEnabled(enabled);
}

void popupWnd::setShadow(bool on)
{
    if (!on) {
        // The widget owns its effect and deletes the one it replaces, so null both removes and
        // frees the shadow, and switching it on needs a new object.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setOffset(15.0, 15.0);
    effect->setBlurRadius(40.0);
    setGraphicsEffect(effect);
}

QPainterPath popupWnd::framePath(const QSize& size) const
{
    QPainterPath path;
    // Inset by 1 px on each side: a size of 300 x 200 gives a path from 1 to 299 across and from 1
    // to 199 down.
    path.addRoundedRect(QRectF(1.0, 1.0, size.width() - 2, size.height() - 2), kRadius, kRadius);
    return path;
}

void popupWnd::drawFrame(QPainter& painter, const QSize& size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip runs along the middle of the stroke, so only the inner half of the 2 px pen shows.
    painter.setClipPath(framePath(size));
    painter.setPen(m_framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.0, 1.0, size.width() - 2, size.height() - 2), kRadius, kRadius);
}

QPixmap popupWnd::snapshotBehind(const QRect& rectInParent)
{
    // At least 1 x 1, because a painter cannot work on a null pixmap.
    const QSize size = rectInParent.size().expandedTo(QSize(1, 1));
    QPixmap shot(size);
    shot.fill(Qt::transparent);
    QWidget* parent = parentWidget();
    if (parent) {
        QWidget* window = parent->window();
        // The window renders in its own coordinates, so the parent's are mapped first. The
        // region's top left corner then lands at the pixmap's origin.
        const QPoint topLeft = parent->mapTo(window, rectInParent.topLeft());
        // The popup must not paint itself into what lies behind it.
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        window->render(&shot, QPoint(), QRegion(QRect(topLeft, size)),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Back to the earlier state rather than to true, so that updates switched off elsewhere
        // stay off.
        setUpdatesEnabled(updates);
    }
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(kBlurRadius);
    QPainterPath clip = framePath(size);
    return ImageEffects::applyEffectToImage(&shot, blur, 0, &clip);
}

QPixmap popupWnd::finishedLook(const QRect& rectInParent)
{
    // The layers go from back to front: the blurred window, the tint, the content, and last the
    // frame, which lies over the content's edges.
    QPixmap look = snapshotBehind(rectInParent);
    QPainter painter(&look);
    painter.setClipPath(framePath(look.size()));
    painter.fillRect(look.rect(), background);
    painter.setClipping(false);
    // isHidden rather than isVisible: before the popup's first show the content is not visible yet
    // but belongs in the picture. Without DrawWindowBackground the content's own background does
    // not cover the tint.
    if (!m_content.isHidden())
        m_content.render(&painter, m_content.pos(), QRegion(), QWidget::DrawChildren);
    drawFrame(painter, look.size());
    return look;
}

void popupWnd::keepClearOfCloseButton()
{
    QLayout* content = m_content.layout();
    if (!m_closeButton || !content)
        return;
    // The button sits in the top right corner, 5 px in: the content's first row ends before it.
    QMargins margins = content->contentsMargins();
    // A button 20 px wide gives 27: its width, its 5 px distance from the edge and a gap of 2. The
    // margin is only raised to this value, so repeated calls do not add up.
    const int clear = m_closeButton->width() + 5 + 2;
    if (margins.right() < clear) {
        margins.setRight(clear);
        content->setContentsMargins(margins);
    }
}

QRect popupWnd::fittedRect(QRect wanted)
{
    keepClearOfCloseButton();
    QLayout* content = m_content.layout();
    if (!content)
        return wanted;
    // Never smaller than the content needs (it would be squeezed and cut), never beyond the
    // parent: grown about the same centre, then moved back inside.
    const QSize grown = wanted.size().expandedTo(content->totalMinimumSize());
    // Half of the growth goes to each side: a wanted width of 300 at x 100 that must become 360
    // starts at x 70.
    QRect r(wanted.x() - (grown.width() - wanted.width()) / 2, wanted.y() - (grown.height() - wanted.height()) / 2,
            grown.width(), grown.height());
    if (QWidget* parent = parentWidget()) {
        // The size is cut before the position is bounded; otherwise the upper bound for x or y
        // could fall below 0.
        r.setSize(r.size().boundedTo(parent->size()));
        r.moveTo(qBound(0, r.x(), parent->width() - r.width()), qBound(0, r.y(), parent->height() - r.height()));
    }
    // detailRect sets a maximum size, which would clamp the fitted rectangle if the content needs
    // more.
    setMaximumSize(maximumSize().expandedTo(r.size()));
    return r;
}

void popupWnd::fitToContent()
{
    // Recording the scale is what makes the popup follow later zoom changes; while it is 0,
    // followZoom leaves the popup alone.
    m_placedScale = PlayerMainBase::scaleToSystem(kScaleProbe);
    setGeometry(fittedRect(geometry()));
}

void popupWnd::followZoom()
{
    const int scale = PlayerMainBase::scaleToSystem(kScaleProbe);
    if (!m_placedScale || scale == m_placedScale || m_animating || m_closing || !parentWidget())
        return;
    QRect wanted;
    if (m_detailPlaced) {
        wanted = detailRect();
    } else {
        // The large probe keeps fractions of the scale that rounding a small number would lose. If
        // it gave 10000 at placing and gives 12500 now, the factor is 1.25, and 400 x 300 becomes
        // 500 x 375 about the same centre.
        const double by = double(scale) / m_placedScale;
        wanted = QRect(QPoint(), QSize(qRound(width() * by), qRound(height() * by)));
        wanted.moveCenter(geometry().center());
    }
    m_placedScale = scale;
    setGeometry(fittedRect(wanted));
}

void popupWnd::growTo(int x, int y, QSize size)
{
    stopAnimation();
    const QRect fitted = fittedRect(QRect(QPoint(x, y), size));
    x = fitted.x();
    y = fitted.y();
    size = fitted.size();
    m_targetX = x;
    m_targetY = y;
    m_targetSize = size;
    m_placedScale = PlayerMainBase::scaleToSystem(kScaleProbe);

    // The popup takes its full size here only to have its picture made; the flag keeps resizeEvent
    // from rendering a background for it.
    m_building = true;
    resize(size);
    // Lays the content out now instead of on a later event, so that the picture has it at its
    // final size.
    if (QLayout* l = layout())
        l->activate();
    m_framePen = themePen();
    m_animSnapshot = finishedLook(QRect(QPoint(x, y), size));
    m_building = false;

    // Only after the picture is made, because finishedLook leaves out hidden content.
    m_content.hide();
    m_animating = true;
    // The shadow is off while the size changes; onOpened sets it again if the popup was created
    // with one.
    setGraphicsEffect(nullptr);

    auto* animation = new QPropertyAnimation(this, "size", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(kClosedSize);
    animation->setEndValue(size);
    connect(animation, &QPropertyAnimation::valueChanged, this, &popupWnd::onProgress);
    connect(animation, &QPropertyAnimation::finished, this, &popupWnd::onOpened);
    m_animation = animation;
    // Made small and moved to the target's centre before it is shown, so the full size never
    // flashes up. From then on onProgress keeps it centred.
    resize(kClosedSize);
    move(x + size.width() / 2, y + size.height() / 2);
    show();
    takeKeyboard();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* popupWnd::focusInside() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus)) ? focus : nullptr;
}

void popupWnd::takeKeyboard()
{
    if (!m_holdsKeyboard)
        return;
    QWidget* focus = QApplication::focusWidget();
    // Kept once set: in a grow both showEvent and growTo call this, and the second call must not
    // replace the place to return to.
    if (!m_focusBefore && focus && !focusInside())
        m_focusBefore = focus;
    // While it grows its content is hidden: the popup itself holds the keys meanwhile, so that
    // nothing behind it takes them.
    if (!focusInside())
        setFocus(Qt::PopupFocusReason);
}

void popupWnd::focusFirstControl()
{
    // Moves on only from the popup itself, so a control that already has the focus keeps it. The
    // popup is not among its own stops, so the step forward lands on the first one.
    if (m_holdsKeyboard && (m_openedWithoutPointer || m_keyboardDialog) && focusInside() == this)
        focusNextPrevChild(true);
}

void popupWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // popup was already open then.
    if (event->spontaneous() || m_closing)
        return;
    takeKeyboard();
    // During a grow the content is still hidden and has no stops; onOpened makes this call
    // instead.
    if (!m_animating)
        focusFirstControl();
}

void popupWnd::onReturnKey()
{
    if (m_holdsKeyboard) {
        // The shortcut takes the key before the focused button sees it, so the click has to be
        // made here.
        if (auto* button = qobject_cast<QPushButton*>(focusInside())) {
            button->click();
            return;
        }
    }
    onReturnPressed();
}

void popupWnd::giveKeyboardBack()
{
    // A focus that has already moved outside the popup is left where it is.
    if (!m_holdsKeyboard || !focusInside())
        return;
    QWidget* before = m_focusBefore;
    m_focusBefore = nullptr;
    if (before && before->isVisible() && before->isEnabled()) {
        before->setFocus(Qt::PopupFocusReason);
        return;
    }
    // Nowhere to go back to: the popup keeps it until it is gone, so that hiding its content does
    // not send the focus on to whatever follows in the window.
    setFocus(Qt::PopupFocusReason);
}

QList<QWidget*> popupWnd::focusStops() const
{
    QList<QWidget*> stops;
    // The window's focus chain is a circle through every widget of the window.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // A widget with a focus proxy is passed over, since focusing it would land on the proxy.
        if (isAncestorOf(w) && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()
            && w->isEnabled())
            stops.append(w);
    }
    // The constructor creates the close button before a subclass adds its controls, so its place
    // in the chain is not the last one by itself.
    if (m_keyboardDialog && m_closeButton && stops.removeOne(m_closeButton))
        stops.append(m_closeButton);
    return stops;
}

bool popupWnd::focusNextPrevChild(bool next)
{
    if (!m_holdsKeyboard)
        return QWidget::focusNextPrevChild(next);
    // While animating or closing there are no stops, so Tab leaves the focus on the popup instead
    // of letting it out.
    const QList<QWidget*> stops = m_animating || m_closing ? QList<QWidget*>() : focusStops();
    if (stops.isEmpty()) {
        setFocus(Qt::PopupFocusReason);
        return true;
    }
    const int at = stops.indexOf(focusInside());
    int to = next ? 0 : stops.size() - 1;
    // Adding size - 1 steps back without going negative: with three stops, back from 0 gives 2 % 3
    // = 2, and forward from 2 gives 3 % 3 = 0. A focus on none of the stops starts at the first or
    // the last.
    if (at >= 0)
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    QWidget* target = stops.at(to);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control further down a scrolling list is scrolled into view.
    for (QWidget* p = target->parentWidget(); p && p != this; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(target);
            break;
        }
    }
    return true;
}

QRect popupWnd::detailRect()
{
    // Needs a parent; both callers check for one. At a scale of 1, a parent of 600 x 500 gives 550
    // x 500 at (25, 0).
    QWidget* parent = parentWidget();
    const int maxW = PlayerMainBase::scaleToSystem(700);
    const int maxH = PlayerMainBase::scaleToSystem(550);
    const int w = qMin(parent->width() - 50, maxW);
    const int h = qMin(parent->height(), maxH);
    setMaximumSize(maxW, maxH);
    return QRect((parent->width() - w) / 2, (parent->height() - h) / 2, w, h);
}

void popupWnd::setDetailSizePos()
{
    if (!parentWidget())
        return;
    const QRect r = detailRect();
    m_detailPlaced = true;
    growTo(r.x(), r.y(), r.size());
}

void popupWnd::onProgress()
{
    // Keeps the centre fixed while the size changes: with a target x of 100 and a target width of
    // 400, a current width of 100 puts x at 250.
    move(m_targetX + (m_targetSize.width() - width()) / 2, m_targetY + (m_targetSize.height() - height()) / 2);
}

void popupWnd::onOpened()
{
    m_animation = nullptr;
    // At the full size this lands exactly on the target position.
    onProgress();
    if (m_closeButton) {
        m_closeButton->move(width() - m_closeButton->width() - 5, 5);
        m_closeButton->raise();
    } else if (!m_openedWithoutPointer && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        // A popup without a close button goes when the pointer has already left it.
        m_animating = false;
        // Shown before closing, because shrink makes a new picture here and would leave hidden
        // content out.
        m_content.show();
        close();
        return;
    }
    m_animating = false;
    m_content.show();
    if (m_shadow)
        setShadow(true);
    // Opened from the keyboard, its first control has the focus, as a menu's first entry has.
    focusFirstControl();
    // Until this runs, m_background is still the snapshot with the content painted into it; the
    // new one holds just the blurred window, the tint and the frame.
    QTimer::singleShot(0, this, &popupWnd::updateBlurImg);
}

void popupWnd::onReturnPressed() { }

void popupWnd::close()
{
    if (!m_closing && parentWidget())
        shrink();
    m_closing = true;
}

void popupWnd::closeByKey()
{
    if (parentWidget())
        shrink();
}

void popupWnd::stopAnimation()
{
    if (m_animation) {
        // No finished(): a grow cut short must not open the popup any more.
        m_animation->disconnect(this);
        // Started with DeleteWhenStopped, the animation also deletes itself after this.
        m_animation->stop();
    }
    m_animation = nullptr;
}

void popupWnd::shrink()
{
    // Read before stopAnimation, which clears m_animation.
    const bool wasGrowing = m_animating && m_animation;
    stopAnimation();
    // The target is the geometry reached so far, so onProgress shrinks the popup about its present
    // centre, even if the grow was cut short.
    m_targetX = x();
    m_targetY = y();
    m_targetSize = size();
    // Cut short during the grow, the prepared look is still the right picture.
    if (!wasGrowing || m_animSnapshot.isNull()) {
        m_framePen = themePen();
        m_animSnapshot = finishedLook(geometry());
    }
    // Before its content hides: a hidden focus would move on to whatever follows in the window.
    giveKeyboardBack();
    // Going, it takes no more keys: an Esc meant for a popup opened meanwhile is not shared with it.
    setShortcutEnabled(false);
    m_animating = true;
    m_content.hide();
    // With m_animating set, this draws the snapshot at the current size, so the content stays in
    // view as part of the picture.
    updateBlurImg();
    setGraphicsEffect(nullptr);
    emit shrinking();

    auto* animation = new QPropertyAnimation(this, "size", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(size());
    animation->setEndValue(kClosedSize);
    connect(animation, &QPropertyAnimation::valueChanged, this, &popupWnd::onProgress);
    connect(animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void popupWnd::updateBlurImg()
{
    m_framePen = themePen();
    const QSize s = size().expandedTo(QSize(1, 1));
    // The snapshot already holds the blur, the tint and the content, so the window is not rendered
    // again while animating. At rest the content's widgets paint themselves, and only the tint is
    // added below.
    if (m_animating) {
        m_background = QPixmap(s);
        m_background.fill(Qt::transparent);
    } else {
        m_background = snapshotBehind(QRect(pos(), s));
    }
    QPainter painter(&m_background);
    painter.setClipPath(framePath(s));
    if (m_animating && !m_animSnapshot.isNull())
        painter.drawPixmap(0, 0, m_animSnapshot.scaled(s, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    else if (!m_animating)
        painter.fillRect(m_background.rect(), background);
    painter.setClipping(false);
    drawFrame(painter, s);
    painter.end();
    QTimer::singleShot(0, this, QOverload<>::of(&QWidget::update));
}

void popupWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void popupWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // growTo makes its own picture for this size.
    if (m_building)
        return;
    if (m_animating) {
        // Scaling the ready picture is far cheaper than rendering and blurring the window at each
        // animation step.
        if (!m_animSnapshot.isNull())
            m_background = m_animSnapshot.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        return;
    }
    // Updates are off while snapshotBehind renders the window, so a resize in that time does not
    // start another snapshot.
    if (updatesEnabled())
        updateBlurImg();
    if (m_closeButton) {
        m_closeButton->move(width() - m_closeButton->width() - 5, 5);
        // Content created after the button would otherwise lie above it and could cover it.
        m_closeButton->raise();
    }
}
