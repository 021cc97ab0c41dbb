#pragma once
#include "kit/ScrollText.h"
#include "kit/customButton.h"

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

class playerWidget;

// A small frameless square that stands in for the window: the bar's logo with its two lines
// over a blurred strip, play and stop, dragged with the left button. Closing it brings the
// window back and remembers where it stood.
class miniPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit miniPlayer(playerWidget* bar);
    ~miniPlayer() override;

    static constexpr const char* positionKey = "gn_miniplayerPos";

    QString upperText() const { return upperLine.text(); }
    QString lowerText() const { return lowerLine.text(); }
    QPixmap picture() const { return logoLabel.pixmap(Qt::ReturnByValue); }
    customButton* closeButton() const { return closeBtn; }

public slots:
    void onLogoChanged();
    void onTextChanged();
    void onClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void showMainWindow();

    customButton playBtn;
    customButton stopBtn;
    QPointer<playerWidget> bar;
    customButton* closeBtn = nullptr;
    QShortcut escape;
    QLabel logoLabel;
    ScrollText upperLine;
    ScrollText lowerLine;
    QPoint pressPos;
};
