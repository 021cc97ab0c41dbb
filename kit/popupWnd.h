#pragma once
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QPropertyAnimation;
class QPushButton;
class QShortcut;

// Base of every popup: a child widget laid over the window that paints a blurred, tinted copy
// of what lies behind it inside a rounded frame. It grows open and shrinks closed in 100 ms and
// deletes itself after the shrink. Esc closes it, Return/Enter call onReturnPressed(); while a
// popup opened from it exists, its keys are off. PopupRegistry::closeAll closes every popup.
// A popup that holds the keyboard takes the focus when it opens, keeps Tab and Shift+Tab among
// its own controls while it is open, and gives the focus back to where it was when it closes.
// A dialog holds it too; its first control takes the focus however it was opened.
class popupWnd : public QWidget
{
    Q_OBJECT
public:
    popupWnd(QWidget* parent, QWidget* parentPopup = nullptr, bool closeButton = false, bool shadow = false);
    ~popupWnd() override;

    // Opens to this rectangle (parent coordinates), growing from its centre.
    void growTo(int x, int y, QSize size);
    // Opens centred in the parent, at most 700 x 550 (scaled).
    void setDetailSizePos();
    void setShortcutEnabled(bool enabled);
    // A popup placed by hand: at least as large as its content needs, inside its parent.
    void fitToContent();
    // After a zoom change (once its content is restyled): a popup opened by setDetailSizePos is
    // placed by that rule again, one placed by hand keeps its centre and scales its size by the
    // change; either way at least as large as its content needs now. PopupRegistry::followZoom
    // calls it for every open popup.
    void followZoom();

    // A popup opened without the pointer (from the keyboard, by a screen reader) stays open when
    // its grow ends wherever the pointer is, and a menu does not close when the pointer leaves it.
    // Its first control takes the focus once it has opened.
    void setOpenedWithoutPointer(bool on) { m_openedWithoutPointer = on; }
    bool openedWithoutPointer() const { return m_openedWithoutPointer; }

    // Takes the focus when it opens and gives it back when it closes (set before it opens).
    void setHoldsKeyboard(bool on) { m_holdsKeyboard = on; }
    // A dialog (set before it opens): it holds the keyboard, its first control takes the focus
    // when it opens, also after a click, and its close button, on the frame as a title bar's
    // button, is its last Tab stop.
    void setKeyboardDialog(bool on)
    {
        m_keyboardDialog = on;
        m_holdsKeyboard = m_holdsKeyboard || on;
    }
    // The widgets Tab stops at inside the popup, in the window's focus order (a dialog's close
    // button last).
    QList<QWidget*> focusStops() const;
    // The widget that has the focus when it lies inside the popup (the popup itself included).
    QWidget* focusInside() const;
    // Where the focus goes back to when the popup closes.
    QWidget* focusBefore() const { return m_focusBefore; }

    // Style-sheet rules that draw a dialog's control as focused while it has the keyboard: its
    // background filled in the theme's text colour, 3:1 apart from the dialog's face, its text
    // black or white on it (no frame that would change its size); in a list or menu the same for
    // the current entry.
    static QString focusLookSheet();

    bool isAnimating() const { return m_animating; }
    bool isClosing() const { return m_closing; }
    QPushButton* closeButton() const { return m_closeButton; }
    QWidget* contentWidget() { return &m_content; }
    // What the popup paints.
    const QPixmap& backgroundImage() const { return m_background; }

    static constexpr int kAnimationMs = 100;

signals:
    // A shrink animation began (the popup is deleted at its end).
    void shrinking();

public slots:
    void closeByKey();
    void close();
    void onProgress();
    virtual void onReturnPressed();
    virtual void onOpened();
    void updateBlurImg();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Shown without a grow (placed by hand), it is open at once: it takes the keyboard then.
    void showEvent(QShowEvent* event) override;
    // Holding the keyboard, Tab and Shift+Tab (and whatever asks for the next control) go round
    // the popup's own controls.
    bool focusNextPrevChild(bool next) override;

    // The window behind a rectangle of the parent, blurred and clipped to the rounded frame.
    QPixmap snapshotBehind(const QRect& rectInParent);

private:
    void shrink();
    void keepClearOfCloseButton();
    QRect fittedRect(QRect wanted);
    // Where setDetailSizePos opens the popup at the current zoom (it also sets the maximum size).
    QRect detailRect();
    void stopAnimation();
    QPainterPath framePath(const QSize& size) const;
    void drawFrame(QPainter& painter, const QSize& size);
    // The finished look at the current size: the window behind, tinted, the content, the frame.
    QPixmap finishedLook(const QRect& rectInParent);
    void setShadow(bool on);
    void takeKeyboard();
    // Once open: the first control takes the focus from the popup where the way it opened asks it.
    void focusFirstControl();
    void giveKeyboardBack();
    // Return and Enter: a focused push button is clicked, as in any dialog; else onReturnPressed.
    void onReturnKey();

    QPushButton* m_closeButton = nullptr;
    QPointer<QWidget> m_parentPopup;
    QShortcut* m_escape = nullptr;
    QShortcut* m_enter = nullptr;
    QShortcut* m_return = nullptr;
    int m_targetX = 0;
    int m_targetY = 0;
    QSize m_targetSize;
    QPixmap m_background;
    QPixmap m_animSnapshot;
    bool m_animating = false;
    bool m_building = false;
    QPen m_framePen;
    bool m_closing = false;
    QWidget m_content;
    bool m_shadow = false;
    bool m_openedWithoutPointer = false;
    bool m_holdsKeyboard = false;
    bool m_keyboardDialog = false;
    QPointer<QWidget> m_focusBefore;
    QPointer<QPropertyAnimation> m_animation;
    // How the popup was placed: centred by setDetailSizePos, and the scale it was placed at
    // (scaleToSystem of kScaleProbe; 0 while it was never placed).
    bool m_detailPlaced = false;
    int m_placedScale = 0;
    static constexpr int kScaleProbe = 10000;
};
