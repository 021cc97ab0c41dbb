#pragma once
#include "data/settingsBase.h"
#include "kit/popupWnd.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QModelIndex>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

class GeneralTab;
class StationsTab;
class RecordingTab;
class PodcastsTab;
class InternetTab;
class FunkwolkeTab;
class ImpressumTab;

// The options dialog: a list of page titles and a stack of pages built on first use. Every
// page stores each change at once; there is no OK or Cancel. While it is open it is the
// sender of the store's theme and account-tier announcements.
class settings
    : public popupWnd
    , public settingsBase
{
    Q_OBJECT
public:
    // The open dialog, or a new one over parent (it shows itself).
    static settings* instance(QWidget* parent);
    // The open dialog without creating one; null when none is open.
    static settings* current();

    // Font of the shared normal family at the scaled pixel size and the theme's sheet.
    static void styleItem(QWidget* widget, int pixelSize);
    static QString styleSheetText();
    static QString pageListStyleSheet();

    // Carries the deferred opening and zoom saves; gone once the dialog starts closing, so a
    // save never outlives it or reaches a later dialog.
    QObject* deferredContext() const { return m_deferred.data(); }

    enum Page
    {
        General = 0,
        Stations,
        Recording,
        Podcasts,
        Internet,
        Impressum,
        PageCount
    };
    void setPane(int pane);

    // Read by tests and the window.
    QListView* pageList() { return &m_list; }
    QStackedWidget* pageStack() { return &m_stack; }
    QLabel* titleLabel() { return &m_title; }
    GeneralTab* generalTab() const { return m_general; }
    StationsTab* stationsTab() const { return m_stations; }
    RecordingTab* recordingTab() const { return m_recording; }
    PodcastsTab* podcastsTab() const { return m_podcasts; }
    InternetTab* internetTab() const { return m_internet; }
    ImpressumTab* impressumTab() const { return m_impressum; }

signals:
    void themeChanged();
    void plusChanged();
    // A page was built (tests follow the building order).
    void pageBuilt(int pane);

public slots:
    void onThemeChanged();
    void onTabChanged(QModelIndex index, QModelIndex);

protected:
    explicit settings(QWidget* parent);
    ~settings() override;

private:
    QWidget* createPage(int pane);

    QVBoxLayout m_mainLayout;
    QHBoxLayout m_bodyLayout;
    QListView m_list;
    QStackedWidget m_stack;
    QLabel m_title;
    GeneralTab* m_general = nullptr;
    StationsTab* m_stations = nullptr;
    RecordingTab* m_recording = nullptr;
    PodcastsTab* m_podcasts = nullptr;
    InternetTab* m_internet = nullptr;
    FunkwolkeTab* m_funkwolke = nullptr;
    ImpressumTab* m_impressum = nullptr;
    QPointer<QObject> m_deferred;
};

// The open settings dialog; null when none is open.
extern settings* g_settings;
// The font every styleItem call sizes and applies.
extern QFont g_normal_font;
