/*
 * Builds the equalizer popup and keeps its controls in step with the list of presets. Row i of the
 * combo stands for presets[i], and band slider i for values[i], so list and combo have to change
 * together. Choosing a row loads the sliders and activates the preset; moving a slider or editing
 * the name writes back into it. The flag "updating" keeps the first path from setting off the
 * second. The active record is held outside the dialog, because the store goes on using it after
 * the popup is gone.
 */
#include "shell/equalizer.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "kit/Label.h"
#include "kit/MyStyle.h"
#include "kit/errorPopup.h"
#include "kit/volumeSlider.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The store keeps a plain pointer to the active preset: whoever made it active last keeps it here.
std::shared_ptr<eqSetting>& activeSlot()
{
    // A function-local static, made on first use and shared by all dialogs, so closing one does
    // not free the record.
    static std::shared_ptr<eqSetting> active;
    return active;
}

const char* const kBandLabels[10] = {"80\nHz", "170\nHz", "310\nHz", "500\nHz", "1\nkHz",
                                     "3\nkHz", "6\nkHz",  "8\nkHz",  "10\nkHz", "12\nkHz"};
}

std::shared_ptr<eqSetting> equalizer::activeRecord()
{
    return activeSlot();
}

equalizer::equalizer(QWidget* parent, const QWidget* keepClear)
    : popupWnd(parent, nullptr, true, true)
{
    setObjectName(QStringLiteral("equalizer"));
    setKeyboardDialog(true);
    title = new Label(tr("Equalizer"), contentWidget());
    title->setObjectName(QStringLiteral("eqTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFocusPolicy(Qt::NoFocus);
    styleItem(title, 18);

    auto* grid = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        auto* b = new QPushButton(contentWidget());
        b->setObjectName(QStringLiteral("eqPreset%1").arg(i));
        presetBtns << b;
        // Four rows of three: button 7 goes to row 2, column 1.
        grid->addWidget(b, i / 3, i % 3);
    }
    combo = new QComboBox(contentWidget());
    combo->setObjectName(QStringLiteral("eqCombo"));
    combo->setAccessibleName(tr("Voreinstellung"));
    newBtn = new QPushButton(tr("Neu"), contentWidget());
    newBtn->setObjectName(QStringLiteral("eqNew"));
    deleteBtn = new QPushButton(tr("Loeschen"), contentWidget());
    deleteBtn->setObjectName(QStringLiteral("eqDelete"));

    auto* box = new QVBoxLayout(contentWidget());
    box->addWidget(title);
    box->addLayout(grid);
    box->addSpacing(PlayerMainBase::scaleToSystem(5));
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 3);
    row->addSpacing(PlayerMainBase::scaleToSystem(20));
    row->addWidget(newBtn, 1);
    row->addWidget(deleteBtn, 1);
    box->addLayout(row);
    auto* bands = new QHBoxLayout;
    bands->addStretch();
    for (const char* text : kBandLabels) {
        auto* slider = new volumeSlider(Qt::Vertical, contentWidget());
        // The size before the append is the slider's own index, so the names run from eqBand0 to
        // eqBand9.
        slider->setObjectName(QStringLiteral("eqBand%1").arg(sliders.size()));
        slider->setAccessibleName(QString::fromLatin1(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        sliders << slider;
        bands->addLayout(addItemHz(slider, QString::fromLatin1(text)));
    }
    bands->addStretch();
    box->addLayout(bands);
    styleItem(newBtn, 14);
    styleItem(deleteBtn, 14);
    styleItem(this, 14);
    styleItem(combo, 14);

    // The list takes over the raw records: each is deleted when its last shared pointer goes.
    for (eqSetting* record : Database::instance()->getEqSettings())
        presets << std::shared_ptr<eqSetting>(record);
    for (int k = 0; k < 12; ++k) {
        QPushButton* b = presetBtns.at(k);
        // A button without a preset stays blank and unconnected; it only gets a name for screen
        // readers.
        if (k >= presets.size()) {
            b->setAccessibleName(tr("Voreinstellung %1").arg(k + 1));
            continue;
        }
        b->setText(presets.at(k)->name);
        styleItem(b, 14);
        // Goes through the combo, so a click takes the same path as a choice made there.
        connect(b, &QPushButton::clicked, this, [this, k] { combo->setCurrentIndex(k); });
    }
    // Filled before the signals are connected, so clearing and adding rows does not run the
    // handlers. The explicit call to onSelectionChanged below then loads the starting preset once.
    setItemsToCombo();

    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &equalizer::onSelectionChanged);
    connect(newBtn, &QPushButton::clicked, this, &equalizer::onNewEqSetting);
    connect(deleteBtn, &QPushButton::clicked, this, &equalizer::onRemoveEqSetting);
    connect(combo, &QComboBox::editTextChanged, this, &equalizer::onSettingChanged);
    onSelectionChanged(combo->currentIndex());

    const QRect opening = openingRect(keepClear);
    growTo(opening.x(), opening.y(), opening.size());
}

QRect equalizer::openingRect(const QWidget* keepClear) const
{
    const int w = PlayerMainBase::scaleToSystem(500);
    const int h = PlayerMainBase::scaleToSystem(400);
    const QWidget* parent = parentWidget();
    const int pw = parent ? parent->width() : w;
    const int ph = parent ? parent->height() : h;
    QRect r((pw - w) / 2, (ph - h) / 2, w, h);
    // The mapping below needs one window that holds both widgets.
    if (!parent || !keepClear || keepClear->window() != parent->window())
        return r;
    // Centred in the window it would lie over the player bar and take the clicks meant for its seek
    // buttons and slider (the preset buttons lie where the transport row is). So it opens below the
    // bar, as tall as the room there allows; growTo keeps it no smaller than its content needs.
    const QWidget* window = parent->window();
    // Mapped by way of the window, since neither the bar nor the parent has to contain the other.
    const QRect bar(parent->mapFrom(window, keepClear->mapTo(window, QPoint(0, 0))), keepClear->size());
    if (r.intersects(bar)) {
        const int below = bar.bottom() + 1;
        r.moveTop(below);
        // In a parent 500 high with the bar ending at row 149, a height of 400 shrinks to 350. The
        // lower bound keeps the height positive when the bar reaches the parent's end.
        r.setHeight(qBound(1, ph - below, h));
    }
    return r;
}

void equalizer::styleItem(QWidget* widget, int px)
{
    if (!widget)
        return;
    // The message popups' look, plus the editable combo's line and the buttons.
    errorPopup::styleItem(widget, px);
    const QString player = background_player.name();
    // Appended to the sheet the widget has by now, so this has to come after
    // errorPopup::styleItem.
    widget->setStyleSheet(widget->styleSheet() + QStringLiteral("QComboBox QLineEdit:editable { background: ")
                          + schriftSelect.name() + QStringLiteral(";}QPushButton { background-color:") + player
                          + QStringLiteral(";}QPushButton:disabled { color:") + schriftUnselect.name()
                          + QStringLiteral("; background-color:") + player + QStringLiteral(";}") + focusLookSheet());
}

QLayout* equalizer::addItemHz(volumeSlider* slider, QString text)
{
    auto* column = new QVBoxLayout;
    slider->setStyleSheet(QStringLiteral("QSlider::handle:vertical {height: 1px;}"));
    MyStyle::install(slider);
    slider->setRange(0, 360);
    column->addWidget(slider);
    auto* label = new QLabel(text, contentWidget());
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    styleItem(label, 10);
    column->addWidget(label);
    connect(slider, &QSlider::valueChanged, this, &equalizer::onSettingChanged);
    return column;
}

void equalizer::setItemsToCombo()
{
    // A value that is missing or not a number converts to 0 and so falls back to the preset with
    // id 1.
    int used = Database::GetDBSettings(QStringLiteral("used_equalizer")).toInt();
    if (used == 0)
        used = 1;
    combo->clear();
    int current = -1;
    for (int i = 0; i < presets.size(); ++i) {
        combo->addItem(presets.at(i)->name);
        if (current < 0 && presets.at(i)->id == used)
            current = i;
    }
    // If no id matches, the combo stays on its first row, which it selected itself when that row
    // was added.
    if (current >= 0)
        combo->setCurrentIndex(current);
}

void equalizer::activate(const std::shared_ptr<eqSetting>& preset)
{
    Database::instance()->setEqSetting(preset.get());
    // Only now may the record the store pointed at before go.
    activeSlot() = preset;
}

// values must point to at least ten ints; they are copied into the new record.
void equalizer::addToSetting(int* values, QString name, bool editable)
{
    auto record = std::make_shared<eqSetting>();
    for (int i = 0; i < 10; ++i)
        record->values[i] = values[i];
    record->name = name;
    record->editAble = editable;
    presets << record;
}

void equalizer::onOk() { }

void equalizer::onReturnPressed() { }

void equalizer::onSelectionChanged(int index)
{
    if (index < 0 || index >= presets.size())
        return;
    // setValue and setEditable raise the signals onSettingChanged listens to. Unblocked, loading a
    // built-in preset would count as an edit and create a user preset halfway through.
    updating = true;
    const std::shared_ptr<eqSetting> preset = presets.at(index);
    for (int i = 0; i < 10; ++i)
        sliders.at(i)->setValue(preset->values[i]);
    deleteBtn->setEnabled(preset->editAble);
    combo->setEditable(preset->editAble);
    // Styled after setEditable, which creates the line edit; a built-in preset's combo has none.
    if (QLineEdit* edit = combo->lineEdit())
        edit->setStyleSheet(QStringLiteral("QLineEdit {background-color: ") + background_player.name()
                            + QStringLiteral(";}"));
    activate(preset);
    updating = false;
}

// Serves both the sliders and the combo's text, and stores all ten bands and the name whichever of
// them changed.
void equalizer::onSettingChanged()
{
    if (updating)
        return;
    const int index = combo->currentIndex();
    if (index < 0 || index >= presets.size())
        return;
    const std::shared_ptr<eqSetting> preset = presets.at(index);
    const QString text = combo->currentText();
    // The combo showing its entry is no edit.
    if (sender() == combo && text == preset->name)
        return;
    // Moving one band of a built-in preset gives a new user preset with that band and the other
    // nine as shown; the built-in record keeps its values.
    if (!preset->editAble) {
        onNewEqSetting();
        return;
    }
    preset->name = text;
    for (int i = 0; i < 10; ++i)
        preset->values[i] = sliders.at(i)->value();
    activate(preset);
    // The name equals the text by now, so a text signal raised here ends at the check above.
    combo->setItemText(index, preset->name);
}

void equalizer::onNewEqSetting()
{
    QString name;
    // Takes the lowest free number: with Manuell_0 and Manuell_2 in the list the new name is
    // Manuell_1.
    for (int n = 0;; ++n) {
        name = tr("Manuell_") + QString::number(n);
        bool taken = false;
        for (const auto& p : presets)
            taken = taken || p->name == name;
        if (!taken)
            break;
    }
    auto record = std::make_shared<eqSetting>();
    record->id = -1;
    record->name = name;
    record->editAble = true;
    for (int i = 0; i < 10; ++i)
        record->values[i] = sliders.at(i)->value();
    activate(record);
    // The record has to be in the list before the combo gets its row: selecting the row runs
    // onSelectionChanged, which looks the index up in presets and returns if it is out of range.
    presets << record;
    combo->addItem(name);
    combo->setCurrentIndex(combo->count() - 1);
}

void equalizer::onRemoveEqSetting()
{
    const int index = combo->currentIndex();
    // Checked here too, since the slot is public and can be called without the delete button.
    if (index < 0 || index >= presets.size() || !presets.at(index)->editAble)
        return;
    // Taken from the list before the combo's row goes, because removeItem can run
    // onSelectionChanged with an index that has to fit the shortened list. The local pointer keeps
    // the record alive until the store has removed it.
    const std::shared_ptr<eqSetting> preset = presets.takeAt(index);
    combo->removeItem(index);
    // The neighbour the combo moved to is the active one from now on.
    if (activeSlot() == preset)
        onSelectionChanged(combo->currentIndex());
    Database::instance()->removeEqSetting(preset.get());
}
