/*
 * Holds the chosen navigation ids and announces the item that results from them.
 */
#include "ui/NaviPlaceholder.h"

#include "app/Globals.h"

NaviPlaceholder::NaviPlaceholder(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navi"));
    setAccessibleName(QStringLiteral("Navigation"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#navi { background-color: %1; }").arg(background.name(QColor::HexArgb)));
}

void NaviPlaceholder::setCurrentNavItem(int mainItemId, int subItemId)
{
    m_main = mainItemId;
    m_sub = subItemId;
    // The sub item wins when there is one: (18, 19) emits 19, (18, -1) emits 18.
    emit itemChanged(subItemId >= 0 ? subItemId : mainItemId);
}
