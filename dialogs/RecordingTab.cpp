/*
 * Shows and stores the recording settings: extra minutes, file format and quality, cutting, folder
 * and file naming. The constructor builds the rows with addHeadline and addBoxRow, shows the
 * stored values and only then connects the slots. A change goes from a box to its slot and into
 * the settings; if a box's value cannot be stored, the slot shows the stored one again. The
 * quality box and its label are visible for MP3 alone.
 */
#include "dialogs/RecordingTab.h"

#include "base/PlayerMainBase.h"
#include "dialogs/ShowStored.h"
#include "dialogs/settings.h"
#include "kit/ComboWidth.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The settings hold the index into these lists, not the minutes: index 6 stands for -10 here and
// for 10 below. Inserting or reordering entries would change what an already stored index means.
const int kStartMinutes[] = {0, -1, -2, -3, -4, -5, -10, -15, -30, -60};
const int kEndMinutes[] = {0, 1, 2, 3, 4, 5, 10, 15, 30, 60};

// Taking the array by reference with its size makes a list of any length other than ten fail to
// compile.
QStringList minuteItems(const int (&minutes)[10])
{
    QStringList items;
    for (int m : minutes)
        items << RecordingTab::tr("%1 Min").arg(m);
    return items;
}
}

QString RecordingTab::qualityText(int index)
{
    static const char* const rates[] = {"256 kbit/s, 48kHz", "196 kbit/s, 44kHz", "128 kbit/s, 44kHz",
                                        "96 kbit/s, 32kHz", "64 kbit/s, 16kHz"};
    // A box without a selection reports -1, which would read outside the table. The empty result
    // tells onComboQuali to leave the label alone.
    if (index < 0 || index > 9)
        return QString();
    // Two neighbouring indexes share a rate, and the odd one is the VBR variant: 7 gives rates[3],
    // "96 kbit/s, 32kHz", with " | VBR" added.
    QString text = QString::fromLatin1(rates[index / 2]);
    if (index % 2 == 1)
        text += QStringLiteral(" | VBR");
    return text;
}

RecordingTab::RecordingTab(QWidget* parent)
    : QWidget(parent)
    , m_folder(tr("Aufnahmeordner auswaehlen"), QStringLiteral("recording"))
{
    auto* layout = new QVBoxLayout(this);

    addHeadline(layout, tr("Aufnahme verlaengern"), false);
    auto* startLabel = new Label(tr("Anfang"));
    m_pre = addBoxRow(layout, minuteItems(kStartMinutes), tr("Anfang"), startLabel);
    m_pre->setObjectName(QStringLiteral("extendStart"));
    auto* endLabel = new Label(tr("Ende"));
    m_post = addBoxRow(layout, minuteItems(kEndMinutes), tr("Ende"), endLabel);
    m_post->setObjectName(QStringLiteral("extendEnd"));

    addHeadline(layout, tr("Standard-Dateiformat:"), true);
    m_format = addBoxRow(layout, {QStringLiteral("WAV"), QStringLiteral("MP3")}, tr("Dateiformat"));
    m_format->setObjectName(QStringLiteral("fileFormat"));

    m_quality = new QComboBox;
    m_quality->setObjectName(QStringLiteral("quality"));
    m_quality->setAccessibleName(tr("Qualitaet"));
    ComboWidth::follow(m_quality);
    // The order has to match qualityText: five levels from best to lowest, each followed by its
    // VBR variant. The index is also what gets stored.
    m_quality->addItems({tr("Beste Qualitaet"), tr("Beste Qualitaet | VBR"), tr("Super Qualitaet"),
                         tr("Super Qualitaet | VBR"), tr("Hohe Qualitaet"), tr("Hohe Qualitaet | VBR"),
                         tr("Mittlere Qualitaet"), tr("Mittlere Qualitaet | VBR"), tr("Niedrige Qualitaet"),
                         tr("Niedrige Qualitaet | VBR")});
    m_qualityLabel = new Label;
    m_qualityLabel->setObjectName(QStringLiteral("qualityLabel"));
    m_qualityLabel->setTextFormat(Qt::PlainText);
    m_qualityLabel->setFocusPolicy(Qt::NoFocus);
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addSpacing(PlayerMainBase::scaleToSystem(10));
    qualityRow->addWidget(m_quality);
    qualityRow->addWidget(m_qualityLabel);
    layout->addLayout(qualityRow);

    addHeadline(layout, tr("Waehrend Aufnahme schneiden:"), true);
    m_autoCut = addBoxRow(layout,
                          {tr("Nicht schneiden"), tr("alle 5 min"), tr("alle 10 min"), tr("alle 15 min"),
                           tr("alle 30 min"), tr("alle 60 min"), tr("alle 90 min")},
                          tr("Waehrend Aufnahme schneiden"));
    m_autoCut->setObjectName(QStringLiteral("autoCut"));

    addHeadline(layout, tr("Aufnahmen speichern im Ordner:"), true);
    layout->addLayout(m_folder.layout());

    addHeadline(layout, tr("Aufnahmen Benennung:"), true);
    m_naming = addBoxRow(layout, {tr("JJJJ-MM-TT - Titel der Aufnahme"), tr("Titel der Aufnahme - JJJJ-MM-TT")},
                         tr("Aufnahmen Benennung"));
    m_naming->setObjectName(QStringLiteral("fileNaming"));
    layout->addStretch();

    // Show the stored values before connecting: only the quality write-back and the first
    // read of the folder store anything.
    m_pre->setCurrentIndex(settings::getExtendRecordingStart());
    m_post->setCurrentIndex(settings::getExtendRecordingEnd());
    const QString format = settings::getRecordingFileFormat();
    // The box is not editable, so this selects the entry with the same text; a text not in the
    // list leaves the selection as it is.
    m_format->setCurrentText(format);
    const int quality = settings::getRecordingQuality();
    m_quality->setCurrentIndex(quality);
    m_autoCut->setCurrentIndex(settings::getRecordingAutoCut());
    m_naming->setCurrentIndex(settings::getRecordingFileNameFormat());
    // The box is not connected yet, so setting its index did not fill the label; this direct call
    // does.
    onComboQuali(quality);
    m_folder.edit()->setText(settings::getRecordingFolder());
    showQuality(format == QLatin1String("MP3"));

    // qOverload picks the int version of the signal, which Qt 5 also offers with a text argument.
    connect(m_pre, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onComboPre);
    connect(m_post, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onComboPost);
    connect(m_quality, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onComboQuali);
    connect(m_autoCut, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onAutoCut);
    connect(m_naming, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onFileNameFormat);
    connect(m_format, &QComboBox::currentTextChanged, this, &RecordingTab::onComboFormat);
    connect(m_folder.edit(), &QLineEdit::textChanged, this, &RecordingTab::onRecordFolderchanged);
    connect(m_folder.button(), &QPushButton::clicked, this, &RecordingTab::onRecordSelectFolder);

    // Comes last because it styles the widgets created above; the row labels and boxes get their
    // look here for the first time.
    onThemeChanged();
}

Label* RecordingTab::addHeadline(QVBoxLayout* page, const QString& text, bool spacingBefore)
{
    if (spacingBefore)
        page->addSpacing(PlayerMainBase::scaleToSystem(10));
    auto* headline = new Label(text);
    headline->setFocusPolicy(Qt::NoFocus);
    settings::styleItem(headline, 16);
    // Remembered so that onThemeChanged can style the headline again.
    m_headlines.append(headline);
    page->addWidget(headline);
    return headline;
}

QComboBox* RecordingTab::addBoxRow(QVBoxLayout* page, const QStringList& items, const QString& name, Label* rowLabel)
{
    auto* row = new QHBoxLayout;
    row->addSpacing(PlayerMainBase::scaleToSystem(10));
    // The label is optional, since most rows stand alone under a headline. The separate name is
    // set in either case, so a screen reader can announce a box without a label.
    if (rowLabel) {
        rowLabel->setFocusPolicy(Qt::NoFocus);
        m_rowLabels.append(rowLabel);
        row->addWidget(rowLabel);
    }
    auto* box = new QComboBox;
    box->setAccessibleName(name);
    box->addItems(items);
    ComboWidth::follow(box);
    row->addWidget(box);
    // Takes up the rest of the row, so the box stays at the left.
    row->addStretch();
    page->addLayout(row);
    return box;
}

void RecordingTab::showQuality(bool shown)
{
    m_quality->setVisible(shown);
    m_qualityLabel->setVisible(shown);
}

void RecordingTab::onComboPre(int state)
{
    // False means the new index was not stored. The box already shows it, so it is set back to the
    // stored one; the slots for the end, the cutting and the naming work the same way.
    if (!settings::setExtendRecordingStart(state))
        ShowStored::index(m_pre, settings::getExtendRecordingStart());
}
void RecordingTab::onComboPost(int state)
{
    if (!settings::setExtendRecordingEnd(state))
        ShowStored::index(m_post, settings::getExtendRecordingEnd());
}
void RecordingTab::onAutoCut(int state)
{
    if (!settings::setRecordingAutoCut(state))
        ShowStored::index(m_autoCut, settings::getRecordingAutoCut());
}
void RecordingTab::onFileNameFormat(int state)
{
    if (!settings::setRecordingFileNameFormat(state))
        ShowStored::index(m_naming, settings::getRecordingFileNameFormat());
}

void RecordingTab::onComboQuali(int state)
{
    if (!settings::setRecordingQuality(state)) {
        // From here on the stored value counts, so that the label describes the quality the box is
        // set back to and not the refused one.
        state = settings::getRecordingQuality();
        ShowStored::index(m_quality, state);
    }
    const QString text = qualityText(state);
    if (!text.isEmpty())
        m_qualityLabel->setText(text, QString(), false, 2);
}

void RecordingTab::onComboFormat(QString val)
{
    if (!settings::setRecordingFileFormat(val)) {
        // val is replaced too, because the line below decides by it. If a change from WAV to MP3
        // is refused, the quality row stays hidden.
        val = settings::getRecordingFileFormat();
        ShowStored::text(m_format, val);
    }
    showQuality(val == QLatin1String("MP3"));
}

void RecordingTab::onRecordFolderchanged(QString val)
{
    // Waits for a busy store and is kept meanwhile: nothing typed is put back.
    settings::setRecordingFolder(val);
}

void RecordingTab::onRecordSelectFolder()
{
    m_folder.choose(this, tr("Aufnahmeordner auswaehlen"));
}

void RecordingTab::onThemeChanged()
{
    // Three text sizes are in use: 14 for fields and row labels, 12 for the quality details and 16
    // for headlines. A new box has to be added to this list, or it misses the styling.
    for (QWidget* w : std::initializer_list<QWidget*>{m_pre, m_post, m_format, m_quality, m_autoCut, m_naming,
                                                      m_folder.edit(), m_folder.button()})
        settings::styleItem(w, 14);
    settings::styleItem(m_qualityLabel, 12);
    for (QWidget* headline : qAsConst(m_headlines))
        settings::styleItem(headline, 16);
    for (QWidget* rowLabel : qAsConst(m_rowLabels))
        settings::styleItem(rowLabel, 14);
    m_folder.refreshIcon();
}
