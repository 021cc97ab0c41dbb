#pragma once
#include <QBrush>
#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <QWidget>

class Label;
class QVBoxLayout;

// The navigation column at the window's left edge: main entries, the current one unfolded with
// its sub entries, then help and settings. The narrow bar shows icons only; resting the mouse on
// it lays a wide bar with texts over it, whose clicks the narrow bar repeats. A sub entry click
// emits itemChanged with the page's id. The narrow bar stores the selection when it is destroyed.
class Navi : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlots = 5;

    // narrow: for a wide bar, the narrow bar it lies over (its rows set the wide bar's heights).
    explicit Navi(QWidget* parent = nullptr, bool big = false, Navi* narrow = nullptr);
    ~Navi() override;

    // Stores subId as the current sub page of mainId's slot; a narrow bar then clicks that
    // slot's main entry, which shows the stored sub page 50 ms later.
    void setCurrentNavItem(int mainId, int subId);
    // The accessible name of the current slot's current sub entry; empty when it has none.
    QString getCurrentItemText() const;
    // The accessible name of the current main entry.
    QString getCurrentMainText() const;
    static int getIndexFromMainMenuItemId(int mainId);
    void setCurrent(int mainId, const int* subIds);

    bool isBig() const { return m_isBig; }
    int currentMainId() const { return m_currentMainId; }
    int currentSubId(int slot) const { return m_currentSubIds[slot]; }
    Navi* bigNavi() const { return m_bigNavi; }
    // Entries by id (main entries, then sub entries); help and settings by their own accessors.
    Label* mainItem(int slot) const { return m_mainItems[slot]; }
    QVector<Label*> subItems(int slot) const { return m_subItems[slot]; }
    Label* helpItem() const { return m_helpItem; }
    Label* settingsItem() const { return m_settingsItem; }
    // The width a wide bar grows to.
    int grownWidth() const;
    const QPixmap& backgroundPixmap() const { return m_backgroundPixmap; }

signals:
    void itemChanged(int itemId);
    void MainItemClicked(Label* label);
    void SubItemClicked(Label* label);
    void settingsRequested();

public slots:
    void onMainItemClicked();
    void onSubItemClicked();
    void onBigNavClosed();
    void onBigNavItemClicked(Label* label);
    void onRemoveAfterAnim(QWidget* wid, int height);
    void buildBackgroud(QSize size);
    void delayedEnter();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildBackgroundLater();
    Label* makeEntry(int id, const QString& text, const QString& icon, bool main);
    void addSubWidgets(int mainId);
    void removeSubWidgets();
    int slotOf(const Label* label) const;
    // The bar's height with its tallest slot unfolded; also records what each slot's rows need.
    int heightWithTallestSlot();

    bool m_isBig;
    QPointer<Navi> m_narrow;
    Label* m_mainItems[kSlots] = {};
    QVector<Label*> m_subItems[kSlots];
    Label* m_helpItem = nullptr;
    Label* m_settingsItem = nullptr;
    QVBoxLayout* m_layout = nullptr;
    int m_currentMainId = -1;
    int m_currentSubIds[kSlots] = {};
    QWidget* m_subContainers[kSlots] = {};
    int m_subContainerHeights[kSlots] = {};
    QPointer<Navi> m_bigNavi;
    bool m_firstMainClick = true;
    // Counts the main clicks: a sub entry's deferred click runs only if no main click came since.
    int m_mainClicks = 0;
    bool m_firstSubClick = true;
    bool m_hovered = false;
    QPixmap m_backgroundPixmap;
    QBrush m_backgroundBrush;
};
