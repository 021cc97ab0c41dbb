#pragma once
#include <QObject>

class QComboBox;

// Keeps a combo box at least as wide as its widest entry needs. A style sheet that gives a combo
// box only a border leaves its painting to the base style, whose text field is narrower than the
// sheet's size hint: the entry would be cut ("WA" for "WAV"). The minimum follows the narrower
// of the two fields, and is updated when the font, the style or the entries change.
class ComboWidth : public QObject
{
    Q_OBJECT
public:
    static void follow(QComboBox* combo);
    // The width at which every entry fits the field that paints it.
    static int needed(const QComboBox* combo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ComboWidth(QComboBox* combo);
    void update();

    QComboBox* m_combo;
};
