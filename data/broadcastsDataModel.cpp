/*
 * Translates broadcast rows, kept as JSON objects, into model roles and writes recording changes
 * back into the same objects. Reads and writes meet in the nested "recording" object and in
 * "localRecordingId", so what setData stores is what data returns next. An index without a row
 * reads as an invalid QVariant and refuses writes.
 */
#include "data/broadcastsDataModel.h"

#include "base/AsciiDate.h"
#include "data/GenreList.h"
#include "data/RowValue.h"

broadcastsDataModel::broadcastsDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QString broadcastsDataModel::broadcastKey(const QString& id)
{
    // An id that is already widened passes unchanged, so the function can be applied repeatedly;
    // "12#34" becomes "12###34" once and stays so. Without this check each "#" of the three would
    // be widened again.
    if (id.contains(QLatin1String("###")))
        return id;
    QString key = id;
    key.replace(QLatin1Char('#'), QLatin1String("###"));
    return key;
}

QVariant broadcastsDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == ItemTypeRole)
        return int(BroadcastItem);

    const QJsonObject& r = *row;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return RowValue::text(r, QStringLiteral("name"));
    case IdRole:
        return broadcastKey(RowValue::textOrNumber(r, QStringLiteral("id")));
    case GenreRole: {
        const QString genre = RowValue::text(r, QStringLiteral("genre"));
        // The row's own genre text wins; the names from the genre list only fill in when it is
        // empty.
        return genre.isEmpty() ? GenreList::names(r) : genre;
    }
    case GenreIdsRole:
        return GenreList::idsText(r);
    case ImageRole:
        return RowValue::text(r, QStringLiteral("logo"));
    case RatingCountRole:
        return RowValue::integer(r, QStringLiteral("rating_count"));
    case RatingSumRole:
        return RowValue::integer(r, QStringLiteral("rating_sum"));
    case DescriptionRole:
        return RowValue::text(r, QStringLiteral("description"));
    case StartTimeRole: {
        QString digits = RowValue::digitsText(r.value(QStringLiteral("startTime")));
        // Fewer than two characters, such as an empty text or a lone "0", counts as no start time,
        // and "datetime" is read instead.
        if (digits.size() < 2)
            digits = RowValue::digitsText(r.value(QStringLiteral("datetime")));
        return AsciiDate::dateTime(digits, QStringLiteral("yyyyMMddhhmmss"));
    }
    case RecordingStatusRole: {
        const QJsonObject rec = r.value(QStringLiteral("recording")).toObject();
        // A missing "recording" reads as an empty object, and -99 tells that apart from a
        // recording without a status, which gives 0.
        if (rec.isEmpty())
            return -99;
        return rec.value(QStringLiteral("status")).toInt();
    }
    case StationNameRole:
        return RowValue::text(r, QStringLiteral("senderName"));
    case DurationRole:
        return RowValue::integer(r, QStringLiteral("duration"));
    case StationIdRole:
        return RowValue::idText(r.value(QStringLiteral("channelId")));
    case CurrentPartRole:
        return QString::number(RowValue::integer(r, QStringLiteral("currentPart")));
    case NumberOfPartsRole:
        return QString::number(RowValue::integer(r, QStringLiteral("numberOfParts")));
    case LocalRecordingIdRole:
        return RowValue::textOrNumber(r, QStringLiteral("localRecordingId"));
    case ServerRecordingIdRole: {
        const QJsonObject rec = r.value(QStringLiteral("recording")).toObject();
        if (rec.isEmpty())
            return QString();
        return RowValue::idText(rec.value(QStringLiteral("id")));
    }
    default:
        return QVariant();
    }
}

bool broadcastsDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QJsonObject* row = rowAt(index);
    if (!row)
        return false;

    const QString recKey = QStringLiteral("recording");
    switch (role) {
    case RecordingStatusRole: {
        // value() returns a copy, so the changed object has to be inserted again. Starting from
        // the present one keeps its other keys, such as "id"; if there was none, a new object is
        // created.
        QJsonObject rec = row->value(recKey).toObject();
        rec.insert(QStringLiteral("status"), value.toInt());
        row->insert(recKey, rec);
        break;
    }
    case LocalRecordingIdRole:
        row->insert(QStringLiteral("localRecordingId"), value.toString());
        break;
    case ServerRecordingIdRole: {
        QJsonObject rec = row->value(recKey).toObject();
        // Stored as a JSON number in a double, which is exact for whole numbers up to 2^53.
        rec.insert(QStringLiteral("id"), double(value.toLongLong()));
        row->insert(recKey, rec);
        break;
    }
    case RecordingRole:
        // Only an invalid QVariant removes the recording; afterwards the status reads -99 and the
        // server id is empty. A valid value changes nothing in the row.
        if (!value.isValid())
            row->remove(recKey);
        break;
    default:
        break;
    }
    // No role list is given, so views refresh every role; removing a recording, for example,
    // changes the status and the server id together.
    emit dataChanged(index, index);
    return true;
}
