/*
 * Presents a customButton to assistive tools as a button with a name, a state and a press action.
 * Qt's own checked state and the button's switch state are merged, so either kind reads as
 * checkable. Requests it does not handle itself go to QAccessibleWidget.
 */
#include "kit/customButtonAccessible.h"

#include "kit/customButton.h"

customButtonAccessible::customButtonAccessible(customButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{ }

customButton* customButtonAccessible::button() const
{
    // The constructor accepts only a customButton, which is what makes the static cast valid.
    return static_cast<customButton*>(object());
}

QString customButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        QString name = widget()->accessibleName();
        // Without an explicit name the text is used, and without a text the tool tip.
        if (name.isEmpty())
            name = button()->text().isEmpty() ? button()->toolTip() : button()->text();
        return name;
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State customButtonAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    const customButton* b = button();
    st.checkable = b->isCheckable() || b->isSwitch();
    st.checked = b->isChecked() || b->isSwitchedOn();
    st.pressed = b->isDown();
    st.defaultButton = b->isDefault();
    return st;
}

QStringList customButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void customButtonAccessible::doAction(const QString& actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // animateClick() returns at once and clicks a moment later, so the caller is not held up by
    // what the click starts.
    if (widget()->isEnabled())
        button()->animateClick();
}

QStringList customButtonAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction() && !button()->shortcut().isEmpty())
        return {button()->shortcut().toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
