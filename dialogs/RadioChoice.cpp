/*
 * Turns three button signals into one report for a choice: toggled reports a button that becomes
 * checked, and clicked reports a checked button only if nothing was toggled since the press.
 */
#include "dialogs/RadioChoice.h"

#include <QAbstractButton>

RadioChoice::RadioChoice(QObject* parent)
    : QObject(parent)
{ }

void RadioChoice::add(QAbstractButton* button)
{
    connect(button, &QAbstractButton::pressed, this, [this] { m_changedSincePress = false; });
    connect(button, &QAbstractButton::toggled, this, [this, button](bool checked) {
        m_changedSincePress = true;
        if (checked)
            emit chosen(button);
    });
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        if (!m_changedSincePress && button->isChecked())
            emit chosen(button);
    });
}
