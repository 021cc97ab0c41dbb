#pragma once
#include "kit/popupWnd.h"

#include <QDateTime>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QString>

class Label;
class LineEdit;
class QComboBox;

// The popup in which the user plans a recording of one station by hand: title, genre, day and
// time span. Saving writes a planned local row (and the station's logo), or, with the Funkwolke
// taking every recording, asks the portal to record it. The station's values are read when the
// dialog opens, so a list reload underneath cannot change what gets planned.
class ManuellAufnahme : public popupWnd
{
    Q_OBJECT
public:
    ManuellAufnahme(QModelIndex station, QWidget* parent);

    static void styleItem(QWidget* widget, int pixelSize);

    // For tests and the accessibility tree.
    LineEdit* titleEdit() const { return m_titleEdit; }
    QComboBox* genreBox() const { return m_genreBox; }
    QComboBox* dayBox() const { return m_dayBox; }
    QComboBox* monthBox() const { return m_monthBox; }
    QComboBox* yearBox() const { return m_yearBox; }
    LineEdit* fromHour() const { return m_fromHour; }
    LineEdit* fromMinute() const { return m_fromMinute; }
    LineEdit* toHour() const { return m_toHour; }
    LineEdit* toMinute() const { return m_toMinute; }
    QPushButton* saveButton() { return &m_save; }
    // Whether the day box carries the red mark of a day its month does not have.
    bool dayMarked() const { return m_dayMarked; }

    static QString pastDateText()
    {
        return QStringLiteral("Datum liegt in der Vergangenheit.\nBitte kontrolliere Datum und Uhrzeit");
    }

public slots:
    void onOk();
    void onReturnPressed() override;
    void fillGenres();
    void lineedit_text_changed();
    void lineedit_text_focus_lost();

private:
    // What the dialog plans for, read once when it opens.
    struct Station
    {
        QString id; // decimal text; negative for an own station
        QString name;
        QString logoUrl;
        QString streamUrl; // own stations only
        QString imageSource;
        QString photographer;
        bool own() const { return id.toLongLong() < 0; }
    };

    QDateTime chosenTime(LineEdit* hour, LineEdit* minute) const;
    void markDay(bool error);
    // Writes the planned row and the logo; false when nothing was stored.
    bool planLocally(const QDateTime& start, const QDateTime& end, const QString& title, const QString& genreText,
                     int genreId);
    void feedback(const QJsonObject& request, const QString& okText);

    QPersistentModelIndex m_index;
    Station m_station;
    Label* m_genreLabel = nullptr;
    QComboBox* m_genreBox = nullptr;
    Label* m_titleLabel = nullptr;
    LineEdit* m_titleEdit = nullptr;
    Label* m_dateLabel = nullptr;
    QComboBox* m_dayBox = nullptr;
    QComboBox* m_monthBox = nullptr;
    QComboBox* m_yearBox = nullptr;
    Label* m_timeLabel = nullptr;
    Label* m_fromLabel = nullptr;
    Label* m_toLabel = nullptr;
    LineEdit* m_fromHour = nullptr;
    LineEdit* m_fromMinute = nullptr;
    LineEdit* m_toHour = nullptr;
    LineEdit* m_toMinute = nullptr;
    QPushButton m_save;
    bool m_dayMarked = false;
};
