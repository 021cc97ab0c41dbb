#pragma once
#include "data/eqSetting.h"
#include "kit/popupWnd.h"

#include <QList>
#include <QString>

#include <memory>

class Label;
class QComboBox;
class QLayout;
class QPushButton;
class volumeSlider;

// The popup for choosing, editing, adding and removing equalizer presets. Every change takes
// effect at once: the shown preset is the active one. Built-in presets are never changed; an
// edit on one makes a user preset from the current bands.
class equalizer : public popupWnd
{
    Q_OBJECT
public:
    // keepClear: a widget of the parent's window that the dialog leaves uncovered where the window
    // has the room (the player bar, whose seek, pause and volume stay at hand while bands are set).
    explicit equalizer(QWidget* parent, const QWidget* keepClear = nullptr);

    static void styleItem(QWidget* widget, int px);
    // The record the store currently points at; it stays alive after the dialog and its removal.
    static std::shared_ptr<eqSetting> activeRecord();

    QComboBox* comboBox() const { return combo; }
    QPushButton* newButton() const { return newBtn; }
    QPushButton* deleteButton() const { return deleteBtn; }
    QPushButton* presetButton(int i) const { return presetBtns.value(i); }
    volumeSlider* bandSlider(int i) const { return sliders.value(i); }
    int presetCount() const { return presets.size(); }
    const eqSetting* preset(int i) const { return presets.value(i).get(); }

    // Appends a record to the list only (no store write).
    void addToSetting(int* values, QString name, bool editable);

public slots:
    void onOk();
    void onReturnPressed() override;
    void onSelectionChanged(int index);
    void onNewEqSetting();
    void onRemoveEqSetting();
    void onSettingChanged();

private:
    QLayout* addItemHz(volumeSlider* slider, QString text);
    // Where the dialog opens in its parent: centred, and below keepClear where that covers it.
    QRect openingRect(const QWidget* keepClear) const;
    void setItemsToCombo();
    // Makes the preset the store's active one and keeps it alive for as long as it is.
    void activate(const std::shared_ptr<eqSetting>& preset);

    Label* title = nullptr;
    QList<QPushButton*> presetBtns;
    QPushButton* newBtn = nullptr;
    QPushButton* deleteBtn = nullptr;
    QComboBox* combo = nullptr;
    QList<volumeSlider*> sliders;
    QList<std::shared_ptr<eqSetting>> presets;
    bool updating = false;
};
