#pragma once
#include <QStaticText>
#include <QString>
#include <QTimer>
#include <QWidget>

class VisibilityWatch;

// A one-line text that scrolls sideways as a marquee when it does not fit: it stands still
// for 32 ticks, then moves 2 px to the left every 65 ms, repeating with a separator. While nobody
// can see it (hidden, minimised, unexposed) its timer stands still. Screen readers read the whole
// line as a static text (ScrollTextAccessible) and hear of each change.
class ScrollText : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)
public:
    explicit ScrollText(QWidget* parent = nullptr);
    ~ScrollText() override;

    bool isScrolling() const { return m_scrollEnabled; }
    int scrollPosition() const { return m_scrollPos; }
    const QTimer& scrollTimer() const { return m_timer; }

public slots:
    QString text() const { return m_text; }
    void setText(QString text);
    QString separator() const { return m_separator; }
    void setSeparator(QString separator);

protected slots:
    virtual void timer_timeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateText();
    void onDrawableChanged(bool drawable);
    bool wouldScroll() const;

    QString m_text;
    QString m_separator;
    QStaticText m_staticText;
    int m_singleTextWidth = 0;
    QSize m_wholeTextSize;
    int m_leftMargin = 0;
    bool m_scrollEnabled = false;
    int m_scrollPos = 0;
    QTimer m_timer;
    VisibilityWatch* m_watch = nullptr;
};
