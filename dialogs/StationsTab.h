/*
 * Declares a settings page whose check boxes each have a slot of their own that stores the new
 * state, and which exposes the boxes through getters.
 */
#pragma once
#include <QCheckBox>
#include <QWidget>

// Settings page "Sender": playback options (stored only, apart from play-on-start).
class StationsTab : public QWidget
{
    Q_OBJECT
public:
    explicit StationsTab(QWidget* parent = nullptr);

    QCheckBox* playRecentBox() const { return m_playRecent; }
    QCheckBox* bigBufferBox() const { return m_bigBuffer; }
    QCheckBox* httpStreamBox() const { return m_httpStream; }

public slots:
    void onThemeChanged();
    void onPlayRecent(int state);
    void onBigBuffer(int state);
    void onHttpStream(int state);

private:
    // Created in the constructor and owned by the page as its child widgets.
    QCheckBox* m_playRecent = nullptr;
    QCheckBox* m_bigBuffer = nullptr;
    QCheckBox* m_httpStream = nullptr;
};
