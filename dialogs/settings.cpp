/*
 * Runs the options dialog as a single shared instance, builds its pages on demand and supplies the
 * font and style sheets that other dialogs use too. Choosing a row moves the list's current index;
 * onTabChanged then has setPane build the page if needed and switches the stack. Rows, Page values
 * and stack indexes must stay equal, which is why a page is inserted after its lower neighbours. A
 * themeChanged signal reaches the shell first, then the dialog, then the pages built so far.
 */
#include "dialogs/settings.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "dialogs/GeneralTab.h"
#include "dialogs/ImpressumTab.h"
#include "dialogs/InternetTab.h"
#include "dialogs/PodcastsTab.h"
#include "dialogs/RecordingTab.h"
#include "dialogs/StationsTab.h"
#include "dialogs/settingsDataModel.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>

settings* g_settings = nullptr;
QFont g_normal_font;

settings* settings::instance(QWidget* parent)
{
    // The parent counts only when a dialog is created; an open one keeps its own. g_settings is
    // assigned after the constructor returns, so code running inside the constructor, such as that
    // of the first page, gets null from current() and must not call instance().
    if (!g_settings)
        g_settings = new settings(parent);
    return g_settings;
}

settings* settings::current()
{
    return g_settings;
}

// The colours are read at the time of the call and written into the text. A widget keeps the sheet
// it was given, so a theme change takes effect only when it is styled again.
QString settings::styleSheetText()
{
    const QString select = schriftSelect.name();
    const QString unselect = schriftUnselect.name();
    const QString back = background_player.name();
    return QStringLiteral("QWidget { color: ") + select + QStringLiteral(";}QComboBox:disabled {color:") + unselect
           + QStringLiteral("}QComboBox QAbstractItemView { background-color: ") + back
           + QStringLiteral(";selection-background-color: ") + back + QStringLiteral(";}QComboBox { background-color: ")
           + back + QStringLiteral(";border: 1px solid ") + select + QStringLiteral(";selection-background-color: ")
           + back + QStringLiteral(";}QLineEdit { background-color: ") + back + QStringLiteral(";border: 1px solid ")
           + select + QStringLiteral("}QPushButton { background-color: ") + back
           + QStringLiteral(";}QMenu::item:selected { color: ") + select + QStringLiteral(";}QMenu {color: ") + unselect
           + QStringLiteral(";background-color: ") + back + QStringLiteral(";border: 1px solid ") + select
           + QStringLiteral(";padding: 1px;}") + focusLookSheet();
}

// Selected and hovered rows stand out by their text colour alone; the background is the same for
// every row.
QString settings::pageListStyleSheet()
{
    const QString select = schriftSelect.name();
    const QString back = background_player.name();
    return QStringLiteral("QListView { border: 2px solid ") + select
           + QStringLiteral(";border-radius: 10px;padding: 5px;color: ") + schriftUnselect.name()
           + QStringLiteral(";background-color: ") + back + QStringLiteral(";} QListView::item:selected {color: ")
           + select + QStringLiteral(";background-color: ") + back + QStringLiteral(";}QListView::item:hover {color: ")
           + select + QStringLiteral(";background-color: ") + back + QStringLiteral(";}") + focusLookSheet();
}

void settings::styleItem(QWidget* widget, int pixelSize)
{
    if (!widget)
        return;
    // The shared font keeps the size of the latest call, so code using it directly must set the
    // size first. setFont takes a copy, so widgets styled earlier are not affected. The family is
    // whatever g_normal_font holds; the settings constructor sets it from normalFont.
    g_normal_font.setPixelSize(PlayerMainBase::scaleToSystem(pixelSize));
    widget->setFont(g_normal_font);
    widget->setStyleSheet(styleSheetText());
}

settings::settings(QWidget* parent)
    : popupWnd(parent, nullptr, true, true)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setKeyboardDialog(true);
    // Serves as the context object of deferred calls: deleting it cancels those still pending. The
    // QPointer then turns null, so a repeated shrinking signal deletes nothing, and
    // deferredContext() returns null from then on.
    m_deferred = new QObject(this);
    connect(this, &popupWnd::shrinking, this, [this] { delete m_deferred.data(); });
    // Must precede the styling below, which changes just the size of this font.
    g_normal_font = QFont(normalFont);

    m_mainLayout.addWidget(&m_title);
    m_mainLayout.addLayout(&m_bodyLayout);
    m_mainLayout.addStretch();
    m_bodyLayout.addWidget(&m_list, 0);
    m_bodyLayout.addWidget(&m_stack, 3);

    m_list.setObjectName(QStringLiteral("settingsPages"));
    m_list.setAccessibleName(tr("Einstellungsseiten"));
    // setModel gives the view a new selection model, so the connections to selectionModel() have
    // to come after it.
    m_list.setModel(new settingsDataModel(&m_list));
    m_list.setStyleSheet(pageListStyleSheet());
    m_list.setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g_normal_font.setPixelSize(PlayerMainBase::scaleToSystem(14));
    m_list.setFont(g_normal_font);
    // Done before onTabChanged is connected, so it builds no page; the setPane call at the end of
    // the constructor builds the first one.
    m_list.setCurrentIndex(m_list.model()->index(0, 0));
    m_stack.setObjectName(QStringLiteral("settingsStack"));

    m_title.setTextFormat(Qt::PlainText);
    m_title.setText(tr("Einstellungen"));
    contentWidget()->setLayout(&m_mainLayout);

    // The window follows through the shell seam, so the dialog also opens over a bare host.
    connect(this, &settings::themeChanged, this, [] { ShellHooks::instance()->onThemeChanged(); });
    connect(this, &settings::themeChanged, this, &settings::onThemeChanged);
    connect(this, &settings::plusChanged, this, [] { ShellHooks::instance()->onPlusChanged(); });
    // The page follows the chosen entry however it is chosen: a click or a key moves the current
    // entry, a screen reader's Toggle (or its selection) only selects one. Each keeps the other in step.
    connect(m_list.selectionModel(), &QItemSelectionModel::currentChanged, this, &settings::onTabChanged);
    connect(m_list.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // With row 0 current and only row 3 selected, row 3 becomes current and onTabChanged shows
        // its page. NoUpdate leaves the selection as it is, so the two handlers do not call each
        // other endlessly. An empty or multiple selection is ignored.
        const QModelIndexList chosen = m_list.selectionModel()->selectedIndexes();
        if (chosen.size() == 1 && chosen.first() != m_list.currentIndex())
            m_list.selectionModel()->setCurrentIndex(chosen.first(), QItemSelectionModel::NoUpdate);
    });

    if (closeButton())
        closeButton()->setStyleSheet(QStringLiteral("QPushButton { background-color: none;}"));
    styleItem(this, 14);
    styleItem(&m_title, 18);

    // Opens once the caller is done; a dialog closed before that stays closed.
    QTimer::singleShot(0, m_deferred.data(), [this] { setDetailSizePos(); });
    // The first widget put into an empty stack becomes the current one, so the general page shows
    // without a setCurrentIndex call.
    setPane(General);
}

settings::~settings()
{
    // Clears the pointer only if it refers to this dialog, so that instance() can create a new
    // one.
    if (g_settings == this)
        g_settings = nullptr;
}

// Also stores the page in its member, which is how setPane knows that it exists. The page has no
// parent until the stack takes it over. An unknown number gives null.
QWidget* settings::createPage(int pane)
{
    switch (pane) {
    case General:
        return m_general = new GeneralTab(nullptr);
    case Stations:
        return m_stations = new StationsTab(nullptr);
    case Recording:
        return m_recording = new RecordingTab(nullptr);
    case Podcasts:
        return m_podcasts = new PodcastsTab(nullptr);
    case Internet:
        return m_internet = new InternetTab(nullptr);
    case Impressum:
        return m_impressum = new ImpressumTab(nullptr);
    default:
        return nullptr;
    }
}

// Builds the page and any missing lower ones; a page that exists or a number out of range changes
// nothing. With only page 0 built, setPane(3) creates 3, 2 and 1 in that order, then inserts and
// announces them as 1, 2, 3 while the recursion unwinds.
void settings::setPane(int pane)
{
    if (pane < 0 || pane >= PageCount)
        return;
    // The order must match the Page enum, as the array is indexed by page number.
    const QWidget* existing[PageCount] = {m_general, m_stations, m_recording, m_podcasts, m_internet, m_impressum};
    if (existing[pane])
        return;
    QWidget* page = createPage(pane);
    // The string form is needed because page is a plain QWidget pointer, which declares no such
    // slot. The name is resolved at run time, so a page class lacking the slot would still
    // compile.
    connect(this, SIGNAL(themeChanged()), page, SLOT(onThemeChanged()));
    // Every lower page first, so the stack index always equals the row.
    if (pane > 0)
        setPane(pane - 1);
    m_stack.insertWidget(pane, page);
    emit pageBuilt(pane);
}

// Selecting the row at the end fires selectionChanged, whose handler finds the selected row
// already current and stops. An invalid index, as when the model loses its current entry, leaves
// the page unchanged.
void settings::onTabChanged(QModelIndex index, QModelIndex)
{
    if (!index.isValid())
        return;
    setPane(index.row());
    m_stack.setCurrentIndex(index.row());
    // A current entry moved through the selection model alone is shown as chosen too.
    if (!m_list.selectionModel()->isSelected(index))
        m_list.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
}

void settings::onThemeChanged()
{
    styleItem(this, 14);
    styleItem(&m_title, 18);
    // The title's styling left the shared font at the larger size, so it is set back before the
    // list takes it.
    g_normal_font.setPixelSize(PlayerMainBase::scaleToSystem(14));
    m_list.setFont(g_normal_font);
    m_list.setStyleSheet(pageListStyleSheet());
    updateBlurImg();
    // A new zoom: the dialog takes its size at that zoom once its pages are restyled.
    PopupRegistry::instance()->followZoom();
}
