/*
 * Declares the page for podcast downloads, which keeps its radio buttons and folder row as members
 * so that its slots can read, restore and restyle them.
 */
#pragma once
#include "dialogs/FolderRow.h"

#include <QList>
#include <QRadioButton>
#include <QWidget>

class LineEdit;
class QPushButton;

// Settings page "Podcasts": which episodes of subscriptions download by themselves, and where.
class PodcastsTab : public QWidget
{
    Q_OBJECT
public:
    explicit PodcastsTab(QWidget* parent = nullptr);

    QRadioButton* newestRadio() const { return m_newest; }
    QRadioButton* allRadio() const { return m_all; }
    QRadioButton* noneRadio() const { return m_none; }
    LineEdit* folderEdit() const { return m_folder.edit(); }
    QPushButton* folderButton() const { return m_folder.button(); }

public slots:
    void onThemeChanged();
    // The argument is ignored; the slot reads the state of the three buttons.
    void onRadioChanged(bool checked);
    void onPodcastFolderchanged(QString val);
    void onPodcastSelectFolder();

private:
    // The stored mode's radio.
    void showMode();

    QRadioButton* m_newest = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_none = nullptr;
    FolderRow m_folder;
    // Kept to restyle them when the theme changes; the page owns them as their parent widget.
    QList<QWidget*> m_headlines;
};
