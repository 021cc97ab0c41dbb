#pragma once
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QComboBox;
class QLineEdit;

// Puts a settings control back to the stored value when the store refused its change, so that no
// page shows a value that is not kept; the control reports nothing for it (no second write).
namespace ShowStored {
void check(QAbstractButton* box, bool checked);
// Checks `chosen` among radios that exclude each other.
void choose(std::initializer_list<QAbstractButton*> radios, QAbstractButton* chosen);
void index(QComboBox* box, int index);
void text(QComboBox* box, const QString& text);
void text(QLineEdit* edit, const QString& text);
}
