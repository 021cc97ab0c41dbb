#pragma once
#include <QWidget>

// Stands in for the navigation bar until it is built. The main window makes a new one on
// every theme or zoom change, as it will with the real bar.
class NaviPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit NaviPlaceholder(QWidget* parent = nullptr);

    int currentMainItem() const { return m_main; }
    int currentSubItem() const { return m_sub; }

public slots:
    void setCurrentNavItem(int mainItemId, int subItemId);

signals:
    void itemChanged(int itemId);

private:
    int m_main = -1;
    int m_sub = -1;
};
