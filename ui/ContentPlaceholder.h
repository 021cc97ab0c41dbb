#pragma once
#include <QWidget>

class QLabel;

// Stands in for the content area until it is built; counts the reloads the window asks for.
class ContentPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit ContentPlaceholder(QWidget* parent = nullptr);

    int reloads() const { return m_reloads; }
    int themeChanges() const { return m_themeChanges; }

public slots:
    void onMenuChanged(int itemId);
    void onThemeChanged();
    void reload();

private:
    QLabel* m_label;
    int m_reloads = 0;
    int m_themeChanges = 0;
};
