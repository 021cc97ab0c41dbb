#pragma once
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

// A rounded text bubble that appears 500 ms after it is made, just above an anchor point,
// and follows that point sideways. Closing it deletes it.
class TooltipPopup : public QWidget
{
    Q_OBJECT
public:
    TooltipPopup(QPoint anchor, const QString& text, QWidget* parent, int fontSize);

    QSize calculatedSize() const;
    void setToolTipText(const QString& text);
    void setPosition(const QPoint& anchor);
    void createBackgroundImage();
    QString text() const { return m_text; }

signals:
    void visible();

public slots:
    void slotCloseToolTip();
    void slotMoved(QPoint pos);
    void slotMoved(QPoint pos, QString txt);
    void show_up();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int leftFor(int anchorX) const;

    QPoint m_anchor;
    QString m_text;
    QWidget* m_parent;
    QFont m_font;
    int m_offset = 0;
    bool m_closed = false;
};
