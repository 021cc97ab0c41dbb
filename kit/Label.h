#pragma once
#include "kit/FocusFrame.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>

#include <optional>

class animPicture;

// A clickable text label with hover colours and an optional pair of themed icons
// (normal and hover), drawn as child pictures left of the text. The keyboard's focus is drawn
// as a ring along its edge.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    Label(const QString& text, QWidget* parent = nullptr);

    // Text and icon (a resource path, recoloured by the image cache; empty keeps the icons).
    void setText(const QString& text, QString icon = QString(), bool scaleIcon = false, int iconX = 2);
    void updateText(const QString& text);
    void setColor(const QColor& color);
    void defineColors(QColor normal, QColor hover);
    void setChecked(bool checked);
    void setHoverEnabled(bool enabled);
    void setStyleSheet(QString style);
    void setHandCursor(bool hand);
    void setIconShrink(int pixels);
    // Draws the icons itself (no child pictures) and takes its colours through the palette (no
    // style sheet of its own): for labels made many times, as in a pane's rows. Set before the
    // first setText.
    void setPaintsIcons(bool paints);
    // The keyboard's focus draws the label as the pointer's hover does besides the ring (menu
    // entries, a pane's buttons), its text in a colour that reads on the theme's face; a focus
    // taken by a click changes nothing.
    void setFocusLook(bool on) { m_focusLook = on; }
    bool hasFocusLook() const { return m_keyFocus; }
    // Whether the focus ring is drawn.
    bool showsFocus() const { return m_focusFrame.shown() && hasFocus(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int getTextHeight() const;
    int getTextWidth() const;
    int getTextWidth(const QString& text) const;
    QString getStyleSheet() const;

    virtual void setAnim(int, int y, int x, int gap, int);
    virtual void removeAnim();

    int itemId = 0;
    // The menu entry a function label stands for; set and read back by its owner.
    int fkt = 0;
    // How far a scaled icon stays below the font's line height (menus and rows use 0).
    int iconShrink = 8;

    // Read by tests and owners that restyle.
    animPicture* normalPicture() const { return m_normalPic; }
    animPicture* hoverPicture() const { return m_hoverPic; }
    QColor currentColor() const { return m_color; }

signals:
    void clicked();
    void hovered();
    void leaved();

public slots:
    void emulateClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void init();
    void setPlainText(const QString& text);
    void applyStyle();
    QImage scaled(const QImage& icon) const;
    void showIcons(bool hover);
    // The painted icons: scaled to the current font and the room they take left of the text.
    void scalePaintedIcons();
    // The hover colour and icon, or back to the normal ones (a checked label keeps its highlight).
    void showHover(bool on);

    QImage m_normalIcon;
    QImage m_hoverIcon;
    std::optional<QColor> m_normalColor;
    std::optional<QColor> m_hoverColor;
    QColor m_color;
    bool m_pressed = false;
    bool m_hoverEnabled = true;
    bool m_checked = false;
    animPicture* m_normalPic = nullptr;
    animPicture* m_hoverPic = nullptr;
    bool m_scaleIcon = false;
    int m_iconX = 2;
    QString m_extraStyle;
    animPicture* m_anim = nullptr;
    bool m_paintsIcons = false;
    bool m_focusLook = false;
    bool m_keyFocus = false;
    bool m_showsHoverIcon = false;
    QImage m_paintedNormal;
    QImage m_paintedHover;
    FocusFrame m_focusFrame;
};
