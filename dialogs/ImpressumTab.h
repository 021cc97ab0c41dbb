#pragma once
#include <QList>
#include <QWidget>

// Settings page "Impressum": the program's name and version and who makes it. No controls.
class ImpressumTab : public QWidget
{
    Q_OBJECT
public:
    explicit ImpressumTab(QWidget* parent = nullptr);

    static QString versionText();

    QList<QWidget*> headlines() const { return m_headlines; }
    QList<QWidget*> lines() const { return m_lines; }

public slots:
    void onThemeChanged();

private:
    QList<QWidget*> m_headlines;
    QList<QWidget*> m_lines;
};
