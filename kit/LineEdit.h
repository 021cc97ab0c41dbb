#pragma once
#include "kit/FocusFrame.h"

#include <QLineEdit>
#include <QString>

// A one-line text field with a themed border, a red error border and a grey hint text
// painted while it is empty and unfocused; the keyboard's focus is drawn as a ring along its edge.
class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);
    LineEdit(const QString& text, QWidget* parent);

    void setEnabled(bool enabled);
    void isErrorText(bool error);

    QString hintText;

signals:
    void resized();
    void focusOut();

public slots:
    void hideErrorSignal();
    void slotBack(QString text);
    void showErrorSignal();
    void setIsFolderLineEdit(bool _isFolder);
    void paintEvent(QPaintEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBlackText(bool windowTextToo);

    FocusFrame m_focusFrame;
};
