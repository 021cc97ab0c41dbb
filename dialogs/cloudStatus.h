#pragma once
#include "dialogs/cloudStatusImg.h"
#include "kit/Label.h"

#include <QPointer>
#include <QWidget>

class CloudStatusBig;

// A caption over the fill-level bar, following the stored cloud status; a click opens the
// fill-level popup (one at a time).
class cloudStatus : public QWidget
{
    Q_OBJECT
public:
    explicit cloudStatus(QWidget* parent);

    void setFontSize(int pixelSize);
    bool isOnline() const;
    void setHandCursor();

    Label* caption() { return &m_caption; }
    cloudStatusImg* bar() { return &m_bar; }
    bool popupOpen() const { return m_popupOpen; }

public slots:
    void OnClicked();
    void OnStatusChanged();
    void bigStatusDestroyed(QObject* obj = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Label m_caption;
    cloudStatusImg m_bar;
    bool m_popupOpen = false;
};
