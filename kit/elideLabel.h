#pragma once
#include "kit/Label.h"

// A label that shortens its text with an ellipsis on the right to its width,
// and again on every resize.
class elideLabel : public Label
{
    Q_OBJECT
public:
    explicit elideLabel(QWidget* parent = nullptr);

    virtual void setText(QString text);
    QString fullText() const { return m_fullText; }

    // Owners switch it on right after construction.
    bool elideEnabled = false;
    // The last shown text was shortened, or it holds a line feed.
    bool isElided = false;

signals:
    void elided(bool elided);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_fullText;
    // What the last shortening showed, at which width and font.
    QString m_shown;
    int m_elidedWidth = -1;
    QFont m_elidedFont;
};
