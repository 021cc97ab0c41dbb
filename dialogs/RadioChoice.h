#pragma once
#include <QObject>

class QAbstractButton;

// The choice among radio buttons that exclude each other, reported however a button gets checked: a
// click, the keyboard, or a screen reader's Toggle action (which checks the button and sends no click).
// A change of choice is reported once; a click on the button that is already chosen reports it again.
class RadioChoice : public QObject
{
    Q_OBJECT
public:
    explicit RadioChoice(QObject* parent = nullptr);

    void add(QAbstractButton* button);

signals:
    void chosen(QAbstractButton* button);

private:
    // A click checks its button before it reports the click: once a press has led to a change, that
    // change has been reported and the click must not report it again.
    bool m_changedSincePress = false;
};
