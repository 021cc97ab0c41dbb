#include "views/TileMenuButton.h"

#include <QRect>

TileMenuButton::TileMenuButton(QWidget* parent)
    : QPushButton(parent)
{
    setObjectName(QStringLiteral("tileMenuButton"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // The list keeps the keyboard: its context-menu key opens the same menu.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(nameFor(QString()));
    hide();
}

QString TileMenuButton::nameFor(const QString& tileName)
{
    return tileName.isEmpty() ? tr("Menü") : tr("Menü: %1").arg(tileName);
}

void TileMenuButton::showAt(const QRect& spot, const QString& tileName)
{
    const QString name = nameFor(tileName);
    // Setting only a changed name spares assistive tools a repeated name-change event.
    if (accessibleName() != name)
        setAccessibleName(name);
    if (geometry() != spot)
        setGeometry(spot);
    show();
}

void TileMenuButton::paintEvent(QPaintEvent*) { }
