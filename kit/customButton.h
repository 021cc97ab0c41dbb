#pragma once
#include "kit/FocusFrame.h"

#include <QImage>
#include <QList>
#include <QPushButton>
#include <QTimer>

class QPainter;

// A push button drawn only from images: a background (an active one while hovered, checked
// or disabled) and a centred symbol. Several hover symbols run back and forth while the
// button is checked. The text is never painted; it (else the tool tip) is the accessible name.
// The keyboard's focus is drawn as a frame over the pictures. Return and Enter press it as Space
// does: down on the key's press, a click on its release.
class customButton : public QPushButton
{
    Q_OBJECT
public:
    explicit customButton(QWidget* parent = nullptr);

    void setImages(QImage background, QImage activeBackground);
    void setSymbolNormal(QImage symbol);
    void setSymbolHover(QImage symbol);
    void addSymbolHover(QImage symbol);

    // Hides QAbstractButton::setText so that the accessible name follows the text.
    void setText(const QString& text);

    // For a button that switches something on and off but keeps the look of its symbols (Qt's
    // checked state would draw it as hovered): screen readers read it as checked while on.
    void setSwitchedOn(bool on);
    bool isSwitch() const { return m_isSwitch; }
    bool isSwitchedOn() const { return m_switchedOn; }
    // Whether the focus frame is drawn.
    bool showsFocus() const { return m_focusFrame.shown() && hasFocus(); }

    int currentFrame() const { return m_frame; }
    const QTimer& animationTimer() const { return m_timer; }

public slots:
    void onToggled(bool checked);
    void onTimeout();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int symbolHeight() const;
    int addedSymbolHeight() const;
    QImage scaleSymbol(const QImage& symbol, int h) const;
    void rescale();
    void updateAccessibleName();
    // The pictures of the current state.
    void drawLook(QPainter& painter) const;

    QImage m_background;
    QImage m_activeBackground;
    QImage m_backgroundScaled;
    QImage m_activeBackgroundScaled;
    QImage m_symbol;
    QImage m_symbolScaled;
    QList<QImage> m_hover;
    QList<QImage> m_hoverScaled;
    QTimer m_timer;
    int m_frame = 0;
    int m_step = 1;
    QString m_autoName; // the name this button gave itself; an owner's own name stays
    bool m_isSwitch = false;
    bool m_switchedOn = false;
    FocusFrame m_focusFrame;
};
