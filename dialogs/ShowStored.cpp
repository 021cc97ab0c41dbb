/*
 * Each function sets a control's value under a QSignalBlocker, so slots connected to it do not
 * run; the blocker restores the earlier state on leaving the function.
 */
#include "dialogs/ShowStored.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <vector>

namespace ShowStored {

void check(QAbstractButton* box, bool checked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

void choose(std::initializer_list<QAbstractButton*> radios, QAbstractButton* chosen)
{
    // Checking one unchecks the others, which would report that too.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(radios.size());
    // All radios are silenced before one is checked; a null `chosen` leaves the selection
    // unchanged.
    for (QAbstractButton* radio : radios)
        quiet.emplace_back(radio);
    if (chosen)
        chosen->setChecked(true);
}

void index(QComboBox* box, int index)
{
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

void text(QComboBox* box, const QString& text)
{
    const QSignalBlocker quiet(box);
    box->setCurrentText(text);
}

void text(QLineEdit* edit, const QString& text)
{
    const QSignalBlocker quiet(edit);
    edit->setText(text);
}

}
