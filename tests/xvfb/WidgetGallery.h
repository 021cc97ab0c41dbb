/*
 * Lays out one window of sample widgets with fixed texts, sizes and values. The constructor does
 * the work: it copies the theme's window colour, then builds four rows from top to bottom, namely
 * labels and edits, buttons, the player's display and sliders, and recoloured icons. Only then
 * does it start the spinner, feed the spectrum and create the tool tip. The two static lists
 * supply the button and icon rows, and the public members let a test reach single widgets
 * afterwards. Colours are read during construction, so the theme has to be in place before that.
 */
#pragma once
// Every widget of the kit on one window, in the current theme, for screenshots and for
// checks of what reaches the screen.
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/MyStyle.h"
#include "kit/ScrollText.h"
#include "kit/SpectrumAnalyzer.h"
#include "kit/TooltipPopup.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/animPicture.h"
#include "kit/customButton.h"
#include "kit/elideLabel.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"

#include <QHBoxLayout>
#include <QList>
#include <QVBoxLayout>

// There is no Q_OBJECT here: the class adds no signals or slots, so the header needs no moc run.
class WidgetGallery : public QWidget
{
public:
    // Icons the image cache recolours, each shown unselected and selected.
    static QStringList recolouredIcons()
    {
        // Only the unselected paths are listed; the selected look is asked for by a flag when the
        // image is fetched. Eight paths shown twice make sixteen pictures.
        return {
            QStringLiteral(":/Images/icons/Dark-Sender-Unselect-512px.png"),
            QStringLiteral(":/Images/icons/Dark-Favoriten-Unselect-512px.png"),
            QStringLiteral(":/Images/icons/Dark-Wunschliste-Unselect-512px.png"),
            QStringLiteral(":/Images/icons/Dark-Suche-Unselect-512px.png"),
            QStringLiteral(":/Images/icons/Dark-Settings-Unselect-512px.png"),
            QStringLiteral(":/Images/icons/Dark-help-Unselect.png"),
            QStringLiteral(":/Images/icons/Dark-eq-Unselect.png"),
            QStringLiteral(":/Images/Bubble/Inspector1-Color1-512px.png"),
        };
    }

    // The player bar's transport buttons: symbol name and tool tip.
    static QList<QPair<QString, QString>> transportButtons()
    {
        // The first string is both the button's object name and a part of its resource path, so it
        // must match the file name: "Play" leads to Button-Play-Unselect.png and
        // Button-Play-Select.png.
        return {{QStringLiteral("Play"), QStringLiteral("Abspielen")},
                {QStringLiteral("Stop"), QStringLiteral("Stop")},
                {QStringLiteral("Pause"), QStringLiteral("Pause")},
                {QStringLiteral("Zurueckspulen"), QStringLiteral("Zurückspulen")},
                {QStringLiteral("Vorspulen"), QStringLiteral("Vorspulen")},
                {QStringLiteral("Track-zurueck"), QStringLiteral("vorheriger Track")},
                {QStringLiteral("Track-vor"), QStringLiteral("nächster Track")}};
    }

    // Pairs in the order of recolouredIcons(): path i stands unselected at index 2*i and selected
    // at 2*i+1, so the fourth path (i = 3) has 6 and 7.
    QList<animPicture*> icons;
    // The transport buttons in list order, followed by the record button at index 7.
    QList<customButton*> buttons;
    // These pointers are set by the constructor and do not own their widgets; they must not be
    // used once the gallery is gone.
    LineEdit* emptyEdit = nullptr;
    SpectrumAnalyzer* spectrum = nullptr;
    WaitingSpinnerWidget* spinner = nullptr;
    ScrollText* marquee = nullptr;
    TooltipPopup* tooltip = nullptr;

    WidgetGallery()
    {
        setWindowTitle(QStringLiteral("Halvana widget gallery"));
        setAutoFillBackground(true);
        QPalette p = palette();
        QColor window = background;
        // The theme's colour may be translucent; the window needs an opaque one. Only the local
        // copy changes, not the theme's value.
        window.setAlpha(255);
        p.setColor(QPalette::Window, window);
        setPalette(p);
        // Pixel sizes go through this helper so that they follow the system scaling; slider
        // ranges, values and counts are passed as they are.
        auto s = [](int v) { return PlayerMainBase::scaleToSystem(v); };

        // Widgets put into a row have no parent until that row joins this layout; addLayout() then
        // makes them children of the gallery, which deletes them with itself.
        auto* layout = new QVBoxLayout(this);

        auto* labels = new QHBoxLayout;
        auto* label = new Label(QStringLiteral("Favoriten"));
        label->setText(QStringLiteral("Favoriten"), QStringLiteral(":/Images/icons/Dark-Favoriten-Unselect-512px.png"),
                       true, 2);
        label->defineColors(schriftUnselect, schriftSelect);
        labels->addWidget(label);
        auto* checked = new Label(QStringLiteral("Zuletzt gehoert"));
        checked->defineColors(schriftUnselect, schriftSelect);
        checked->setChecked(true);
        labels->addWidget(checked);
        auto* elided = new elideLabel;
        elided->elideEnabled = true;
        // The fixed width makes the long station name too wide for its label, so that there is
        // something to shorten.
        elided->setFixedWidth(s(120));
        elided->setColor(schriftSelect);
        elided->setText(QStringLiteral("Ein sehr langer Sendername, der gekuerzt wird"));
        labels->addWidget(elided);
        emptyEdit = new LineEdit;
        emptyEdit->setObjectName(QStringLiteral("emptyEdit"));
        emptyEdit->hintText = QStringLiteral("Stichwort");
        emptyEdit->setFixedSize(s(150), s(26));
        labels->addWidget(emptyEdit);
        // Holds text from the start, beside the empty edit with its hint, so both states can be
        // seen at once.
        auto* filled = new LineEdit(QStringLiteral("Jazz"), nullptr);
        filled->setFixedSize(s(150), s(26));
        labels->addWidget(filled);
        labels->addStretch();
        layout->addLayout(labels);

        auto* buttonRow = new QHBoxLayout;
        // One golden pixel serves as both button images, which leaves the symbol as the difference
        // between the two.
        QImage gold(1, 1, QImage::Format_ARGB32);
        gold.fill(QColor(QStringLiteral("#DAB565")));
        for (const auto& b : transportButtons()) {
            auto* button = new customButton;
            button->setObjectName(b.first);
            button->setToolTip(b.second);
            button->setFixedSize(s(40), s(40));
            button->setImages(gold, gold);
            const QString base = QStringLiteral(":/Images/icons/Button-") + b.first;
            button->setSymbolNormal(QImage(base + QStringLiteral("-Unselect.png")));
            button->setSymbolHover(QImage(base + QStringLiteral("-Select.png")));
            buttonRow->addWidget(button);
            buttons << button;
        }
        auto* rec = new customButton;
        rec->setObjectName(QStringLiteral("Record"));
        rec->setToolTip(QStringLiteral("Aufnehmen"));
        rec->setCheckable(true);
        rec->setFixedSize(s(40), s(40));
        rec->setImages(gold, gold);
        rec->setSymbolNormal(QImage(QStringLiteral(":/Images/icons/Button-Record-Unselect.png")));
        // The zero before the number is part of the name, so i = 3 gives Frame03; the pattern
        // holds for single digits only.
        for (int i = 1; i <= 7; ++i)
            rec->addSymbolHover(QImage(QStringLiteral(":/Images/icons/Button-Record-Select-Frame0%1.png").arg(i)));
        buttonRow->addWidget(rec);
        buttons << rec;
        buttonRow->addStretch();
        layout->addLayout(buttonRow);

        auto* player = new QHBoxLayout;
        spectrum = new SpectrumAnalyzer;
        spectrum->setFixedSize(s(360), s(100));
        player->addWidget(spectrum);
        auto* volume = new volumeSlider;
        MyStyle::install(volume);
        volume->setRange(0, 100);
        volume->setValue(60);
        volume->setFixedSize(s(20), s(100));
        volume->setAccessibleName(QStringLiteral("Lautstaerke"));
        player->addWidget(volume);
        auto* band = new volumeSlider;
        MyStyle::install(band);
        band->setRange(0, 360);
        // 90 of 360 puts this slider at a quarter of its range, well apart from the 60 of 100
        // beside it.
        band->setValue(90);
        band->setFixedSize(s(20), s(100));
        band->setAccessibleName(QStringLiteral("80 Hz"));
        player->addWidget(band);
        auto* column = new QVBoxLayout;
        marquee = new ScrollText;
        marquee->setFixedWidth(s(200));
        marquee->setText(QStringLiteral("Ein Titel, der in dieser Zeile nicht ganz Platz hat"));
        column->addWidget(marquee);
        auto* time = new kvSlider;
        MyStyle::install(time);
        time->setRange(0, 3600);
        // Read as seconds, 1200 is twenty minutes, the 0:20:00 shown by the tool tip, and a third
        // of the range.
        time->setValue(1200);
        time->setFixedWidth(s(200));
        time->setAccessibleName(QStringLiteral("Position"));
        column->addWidget(time);
        player->addLayout(column);
        // The layout holds this host, not the spinner, so its fixed size reserves the room in the
        // row.
        auto* spinnerHost = new QWidget;
        spinnerHost->setFixedSize(s(120), s(120));
        spinner = new WaitingSpinnerWidget(spinnerHost, true, false, 30);
        player->addWidget(spinnerHost);
        player->addStretch();
        layout->addLayout(player);

        auto* iconRow = new QHBoxLayout;
        for (const QString& path : recolouredIcons()) {
            for (bool selected : {false, true}) {
                auto* icon = new animPicture;
                // The name is the file name plus the state, for example "Dark-eq-Unselect.png-S"
                // for the selected picture; it stays unique because no file name occurs twice in
                // the list.
                icon->setObjectName(path.section(QLatin1Char('/'), -1) + (selected ? "-S" : "-U"));
                icon->SetImage(ImageManager::instance()
                                   ->getResourceImage(path, selected)
                                   .scaledToHeight(s(32), Qt::SmoothTransformation));
                iconRow->addWidget(icon);
                icons << icon;
            }
        }
        iconRow->addStretch();
        layout->addLayout(iconRow);
        layout->addStretch();

        spinner->start();
        spectrum->setLevel(100, 80, 60, 90, 40, 70, 30, 50, 20, 65);
        // Belongs to no row: it gets its place as a point, scaled like the sizes.
        tooltip = new TooltipPopup(QPoint(s(300), s(200)), QStringLiteral("0:20:00"), this, 12);
    }
};
