#pragma once
#include "kit/popupWnd.h"

#include <QPersistentModelIndex>
#include <QPushButton>
#include <QString>

class Label;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

// The popup that turns one planned recording into a periodic one: weekly on chosen weekdays,
// or monthly on chosen weekdays in chosen weeks of the month. A local recording gets a rule in
// the store (expanded at once); a Funkwolke recording's schedule goes to the portal.
class RegularRecording : public popupWnd
{
    Q_OBJECT
public:
    RegularRecording(QModelIndex recording, QWidget* parent);

    static void styleItem(QWidget* widget, int pixelSize);

    // Weekday boxes by day (0 Monday .. 6 Sunday) and week boxes (0 = week 1), for tests.
    QCheckBox* dayBox(int day) const { return m_days[day]; }
    QCheckBox* weekBox(int week) const { return m_weeks[week]; }
    QComboBox* modeBox() const { return m_mode; }
    Label* weekLabel() const { return m_weekLabel; }
    QPushButton* saveButton() { return &m_save; }

public slots:
    void onOk();
    void onReturnPressed() override;

private slots:
    void slotModeComboxIndexChanged(int index);
    void onDetailResp(QModelIndex index);

private:
    QHBoxLayout* createCheckBoxLabelLayout(QCheckBox** box, Label** label);
    void retranslateUi();
    void initialize();

    QString m_pendingId;
    QPersistentModelIndex m_recording;
    // Read when the dialog opens (from the local detail row once that answered).
    QString m_id;
    int m_itemType = 0;
    QVBoxLayout* m_layout = nullptr;
    QGridLayout* m_grid = nullptr;
    Label* m_header = nullptr;
    Label* m_modeLabel = nullptr;
    QComboBox* m_mode = nullptr;
    Label* m_dayLabel = nullptr;
    // Screen order Mo, Fr, Di, Sa, Mi, So, Do is built; stored here by day index.
    QCheckBox* m_days[7] = {};
    Label* m_dayNames[7] = {};
    Label* m_weekLabel = nullptr;
    QWidget* m_weekStrip = nullptr;
    QCheckBox* m_weeks[5] = {};
    Label* m_weekNames[5] = {};
    QPushButton m_save;
};
