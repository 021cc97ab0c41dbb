#pragma once
#include <QImage>
#include <QModelIndex>
#include <QWidget>

class QLabel;

// Stands in for the player bar until it is built: it keeps the index it is given, shows
// the default logo and names itself for screen readers. The main window calls it through
// the same slots that the real bar will offer.
class PlayerBarPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit PlayerBarPlaceholder(QWidget* parent = nullptr);

    QModelIndex currentIndex() const { return m_index; }
    // The current logo, for the window background.
    QImage getLogoForBG() const;
    int playRequests() const { return m_playRequests; }

public slots:
    void setIndex(const QModelIndex& index);
    void playIndex(const QModelIndex& index, const QModelIndex& seq);
    void onPlayBtn();
    void onStopBtn();
    void onRecordBtn();
    void onMuteBtn();
    void onThemeChanged();

signals:
    void LogoChanged();

private:
    QLabel* m_title;
    QPersistentModelIndex m_index;
    int m_playRequests = 0;
};
