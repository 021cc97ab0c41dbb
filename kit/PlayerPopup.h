#pragma once
#include "kit/popupWnd.h"

#include <QList>
#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QTimer;
class Label;

// A message with a title, a text, optional answer buttons and an optional auto-close timeout.
// It appears at once (no grow), ignores Esc and Return, and reports a chosen answer once.
// Type 3 neither times out nor closes on a click.
class PlayerPopup : public popupWnd
{
    Q_OBJECT
public:
    // How long an error message stays before it closes by itself.
    static constexpr int kErrorTimeoutSec = 3;

    PlayerPopup(const QString& title, const QString& text, int type, QWidget* parent, int timeoutSec = 0);

    // Adds an answer button at the right (a disabled "|" between buttons) and stops the timer.
    Label* addWarningButton(int code, const QString& caption);
    // Presets the answer and starts the auto-close timer again.
    void restartTimer(int code);
    // A box that stores the answer: rememberKey := checked, and when checked answerKey := (answer == 1).
    void addRemember(const QString& rememberKey, const QString& answerKey);
    void setText(const QString& text);
    void addAnimSymbol(int kind);
    // Restarts the timer and takes every answer button out of the row (they stay alive).
    void removeWarnPopupButtons();
    // Waits while the popup is a visible top-level window; returns at once for a child popup.
    void exec();

    int pendingAnswer() const { return m_pendingAnswer; }
    QList<Label*> buttons() const { return m_buttons; }
    QTimer* autoCloseTimer() const { return m_timer; }
    Label* textLabel() const { return m_textLabel; }
    QLabel* titleLabel() const { return m_titleLabel; }

signals:
    void result(int code);

public slots:
    void closePopup();
    void btn_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bodyPressed();
    void fitHeight();

    QString m_title;
    QString m_text;
    int m_type = 0;
    int m_pendingAnswer = 0;
    bool m_answered = false;
    QString m_rememberKey;
    QString m_answerKey;
    QCheckBox* m_remember = nullptr;
    Label* m_rememberCaption = nullptr;
    QTimer* m_timer = nullptr;
    QLabel* m_titleLabel = nullptr;
    Label* m_textLabel = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<Label*> m_buttons;
    QList<QWidget*> m_rowItems; // stretch-free widgets of the row: separators and buttons
};
