/*
 * Paints a broadcast tile from the roles of its model row. paint draws the image first, then the
 * blurred band sized from the measured texts, then genre, title and badge, and last the date line.
 * That line is built from left to right: statusSource picks the status and its row,
 * showStatusSymbol draws icons and moves an offset, and the text starts behind them. The static
 * helpers decide texts and icons without painting, so they can be called without a tile.
 */
#include "views/BroadcastDelegate.h"

#include "base/GermanDate.h"
#include "base/Globals.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/cloudRecordingManager.h"
#include "data/kalvoroDataModel.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

namespace {
using R = kalvoroDataModel;
// Splits the title and joins it again, so both uses must see the same text.
const QString kPartSeparator = QStringLiteral(" | Teil ");
// A status value, which RowActionDispatcher also compares as a plain -99; change both together.
constexpr int kNoServerRecording = -99;
// A download progress value, unrelated to the recording status -5 in statusIcon.
constexpr int kProgressRequested = -5;
}

BroadcastDelegate::BroadcastDelegate(QObject* parent)
    : AbstractViewDelegate(parent)
{ }

// Only the first segment gets shorter. For "Langer Titel | Teil Eins", part 2 of 3, the first try
// is the whole text plus " | Teil 2/3"; if too tall, the next is "Langer Tite... | Teil Eins |
// Teil 2/3", and so on. Once shortened, a third or later segment is dropped.
QString BroadcastDelegate::fitTitle(const QString& display, int part, int parts, const QFontMetrics& metrics,
                                    int boxWidth)
{
    const QStringList segments = display.split(kPartSeparator, Qt::KeepEmptyParts);
    QString first = segments.value(0);
    QString candidate = display;
    const QString suffix = parts > 1 ? QStringLiteral(" | Teil %1/%2").arg(part).arg(parts) : QString();
    // With a font height of 20 and a leading of 2 the limit is 66 pixels.
    const int maxHeight = 3 * (metrics.height() + metrics.leading());
    // The width stays at least 1 for very narrow tiles, and the huge height lets the wrapped text
    // grow freely so that its true height is measured.
    const QRect box(0, 0, qMax(1, boxWidth), 1000000);
    for (;;) {
        const QString title = candidate + suffix;
        const int height = metrics.boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, title).height();
        // The empty first segment ends the loop: each pass removes one character, so it stops even
        // when the remaining text is still too tall.
        if (height <= maxHeight || first.isEmpty())
            return title;
        first.chop(1);
        candidate = first + QStringLiteral("...");
        if (segments.size() >= 2)
            candidate += kPartSeparator + segments.at(1);
    }
}

QString BroadcastDelegate::statusIcon(int status, bool hasLocalRecording)
{
    switch (status) {
    case 0:
        return QStringLiteral(":/Images/Bubble/Status-OK-Gruen-512px.png");
    case 1:
    case 6:
        return QStringLiteral(":/Images/Bubble/Aufnahme-Laeuft-512px.png");
    case 5:
    case -7:
        return QStringLiteral(":/Images/Bubble/Eingeplant-Warnung-Rot-512px.png");
    case -2:
    case -3:
    case -4:
    case -5:
    case -6:
    case -8:
        return QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png");
    case kNoServerRecording:
        return hasLocalRecording ? QStringLiteral(":/Images/Bubble/Status-OK-Gruen-512px.png") : QString();
    default:
        return QString();
    }
}

// A group id of 0 means the recording belongs to no rule.
bool BroadcastDelegate::showsRegularIcon(int status, int groupId, int ruleActive)
{
    return !Database::isRecordingDone(status) && groupId != 0 && ruleActive == 1;
}

// A progress of 42 gives "Herunterladen ... 42 %"; -5 gives the text without a number, and other
// negative values leave the date.
QString BroadcastDelegate::dateLineText(int progress, const QString& dateText)
{
    if (progress >= 0)
        return tr("Herunterladen ...") + tr(" %1 %").arg(progress);
    if (progress == kProgressRequested)
        return tr("Herunterladen ...");
    return dateText;
}

// On false neither output is written, so callers must check the result before using them. A -99
// row without a local id is its own source and keeps -99.
bool BroadcastDelegate::statusSource(const QModelIndex& row, int* status, QModelIndex* source)
{
    const int own = row.data(R::RecordingStatusRole).toInt();
    const QString localId = row.data(R::LocalRecordingIdRole).toString();
    if (own == kNoServerRecording && !localId.isEmpty()) {
        const QModelIndex local = Database::instance()->getLocalRecordingDetailsFromHash(localId);
        if (!local.isValid())
            return false;
        *status = local.data(R::RecordingStatusRole).toInt();
        *source = local;
        return true;
    }
    *status = own;
    *source = row;
    return true;
}

void BroadcastDelegate::showStatusSymbol(int status, QPainter* painter, QRect& lineRect, int& offset,
                                         const QModelIndex* index) const
{
    // Icons are two pixels taller than the line. With a line height of 20, a square icon is 22
    // wide: the first is drawn at x 10 and moves offset from 0 to 27, the second is drawn at 37
    // and moves it to 54.
    const int side = lineRect.height() + 2;
    auto place = [&](const QImage& icon) {
        if (icon.isNull())
            return;
        const QImage scaled = icon.scaledToHeight(side, Qt::SmoothTransformation);
        painter->drawImage(offset + 10, GetCenterPos(lineRect.height(), lineRect.top(), scaled.height()), scaled);
        offset += scaled.width() + 5;
    };

    // Without an index no local recording is assumed, and the regular icon below is left out.
    const bool hasLocal = index && !index->data(R::LocalRecordingIdRole).toString().isEmpty();
    const QString icon = statusIcon(status, hasLocal);
    if (!icon.isEmpty())
        place(QImage(icon));

    if (index && showsRegularIcon(status, index->data(R::GroupIdRole).toInt(), index->data(R::RuleActiveRole).toInt()))
        place(ImageManager::instance()->getResourceImage(
            QStringLiteral(":/Images/Bubble/Dark-Regelmaessig-Unselect-512px.png"), false));
}

void BroadcastDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString id = index.data(R::IdRole).toString();
    paintTile(painter, option, index, id, true, [&](QPainter& p, const Tile& tile) {
        const int W = tile.W;
        const int H = tile.H;
        const int d = tile.d;

        p.drawImage(d, d, whiteBase(tile));
        const QPixmap image = scaledToTile(rowImage(index.data(R::ImageRole).toString(), index), tile);
        if (!image.isNull())
            p.drawPixmap(d, d, image);

        const QString genre = index.data(R::GenreRole).toString();
        const QSize genreSize = measure(p, m_smallFont, genre, W);
        // fitTitle measures with the painter's current font, so the large font has to be set
        // before its metrics are taken.
        p.setFont(m_largeFont);
        const QString title = fitTitle(index.data(Qt::DisplayRole).toString(), index.data(R::CurrentPartRole).toInt(),
                                       index.data(R::NumberOfPartsRole).toInt(), p.fontMetrics(), W - 20);
        const QSize titleSize = measure(p, m_largeFont, title, W);
        const QDateTime start = index.data(R::StartTimeRole).toDateTime();
        const QString date = GermanDate::format(start, QStringLiteral("dd.MM. | hh:mm")) + QStringLiteral(" Uhr");
        const QSize dateSize = measure(p, m_smallFont, date, W);

        const int T = genreSize.height() + titleSize.height() + dateSize.height();
        // The band begins 20 above the text block and ends at the tile's inner edge: with H 200, d
        // 5 and T 90, top is 105 and the band runs from 85 to 195.
        const int top = H - d - T;
        drawBlurSmokeGlas(&p, image.isNull() ? QPixmap::fromImage(whiteBase(tile)) : image, d, top - 20, tile.innerW(),
                          T + 20);

        p.setPen(schriftSelect);
        drawText(p, m_smallFont, top - 15, genreSize, genre);
        drawText(p, m_largeFont, top + genreSize.height() - 10, titleSize, title);

        const int groupSize = index.data(R::GroupSizeRole).toInt();
        if (groupSize > 1)
            drawBadge(p, tile, QString::number(groupSize));

        p.setFont(m_smallFont);
        const int y4 = top + genreSize.height() + titleSize.height() - 5;
        QRect lineRect(10, y4, dateSize.width(), dateSize.height());
        int offset = 0;
        int status = 0;
        QModelIndex source;
        // When the local recording is not found, offset stays 0 and the date line is drawn without
        // symbols.
        if (statusSource(index, &status, &source))
            showStatusSymbol(status, &p, lineRect, offset, &source);

        // Progress is looked up by the id of the painted row, not by that of the source row.
        const int progress = cloudRecordingManager::instance()->getProgress(id);
        const QString line = dateLineText(progress, date);
        p.setFont(m_smallFont);
        // dateSize was measured for the date text, so a download text gets a box as wide as the
        // tile allows instead.
        if (line != date)
            p.drawText(QRect(offset + 10, y4, W - 20, dateSize.height()), Qt::AlignLeft | Qt::TextWordWrap, line);
        else
            p.drawText(QRect(offset + 10, y4, dateSize.width(), dateSize.height()), Qt::AlignLeft | Qt::TextWordWrap,
                       line);
    });
}
