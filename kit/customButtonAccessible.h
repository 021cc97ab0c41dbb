#pragma once
#include <QAccessibleWidget>

class customButton;

// What screen readers see of an image button: a push button in every state, named as the button
// names itself, checked while it is checked or switched on. Qt's own interface turns a button that
// is checkable into a check box, so a reader that found the button by role and name lost it while
// it was checked. The one action is the press, a click as with the mouse: Qt's toggle action on a
// checkable button flips the check without a click, and the button's owner would never hear of it.
class customButtonAccessible : public QAccessibleWidget
{
public:
    explicit customButtonAccessible(customButton* button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    customButton* button() const;
};
