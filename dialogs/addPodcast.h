#pragma once
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/popupWnd.h"

#include <QPushButton>

// The popup in which the user subscribes a podcast by its feed address: the portal takes the
// address, and on success the podcast is copied into the local tables by the request popup.
class addPodcast : public popupWnd
{
    Q_OBJECT
public:
    explicit addPodcast(QWidget* parent);

    static void styleItem(QWidget* widget, int pixelSize);

    LineEdit* feedEdit() { return &m_feedEdit; }
    QPushButton* okButton() { return &m_ok; }

public slots:
    void onOk();
    void onReturnPressed() override;

private:
    LineEdit m_feedEdit;
    Label m_feedLabel;
    Label m_titleLabel;
    QPushButton m_ok;
};
