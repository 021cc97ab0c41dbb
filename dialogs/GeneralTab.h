/*
 * Declares a settings page whose slots store a change as soon as a control reports it. Its two
 * private helpers bring the zoom label and the theme radios in line with a value, both while the
 * page is built and later.
 */
#pragma once
#include <QCheckBox>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

class Label;

// Settings page "Allgemein": start-up options, the theme and the zoom.
class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(QWidget* parent = nullptr);

    // In percent points, added or taken away per click.
    static constexpr int kZoomStep = 5;
    // In percent; the slot for the zoom buttons never goes below it.
    static constexpr int kMinimumZoom = 40;

    // Read by tests.
    QCheckBox* autostartBox() const { return m_autostart; }
    QCheckBox* trayBox() const { return m_tray; }
    QCheckBox* updatesBox() const { return m_updates; }
    QRadioButton* lightRadio() const { return m_light; }
    QRadioButton* darkRadio() const { return m_dark; }
    QPushButton* zoomInButton() const { return m_plus; }
    QPushButton* zoomOutButton() const { return m_minus; }
    Label* zoomLabel() const { return m_zoomLabel; }

public slots:
    void onThemeChanged();
    void onSysTray(int state);
    void onAutoStart(int state);
    void onUpdates(int state);
    // The argument is unused; the radios' own state decides.
    void onRadioChanged(bool);
    void onZoomChanged();

private:
    void showZoom(int percent);
    // The stored theme's radio.
    void showTheme();

    // These widgets are created in the constructor and owned by the page as their Qt parent, so
    // they are not deleted by hand.
    Label* m_zoomLabel = nullptr;
    QCheckBox* m_autostart = nullptr;
    QCheckBox* m_tray = nullptr;
    QCheckBox* m_updates = nullptr;
    QRadioButton* m_light = nullptr;
    QRadioButton* m_dark = nullptr;
    QPushButton* m_plus = nullptr;
    QPushButton* m_minus = nullptr;
    QList<QWidget*> m_headlines;
};
