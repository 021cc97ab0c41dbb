/*
 * Answers roles for a local recording in stages: the fixed item type, then the RecordingRoles
 * helper, then a switch of its own. Most of that switch reads the row's JSON, while end time,
 * status and rule state are queried by the row's id. A value that cannot be found there comes back
 * as an invalid variant, so a caller can tell "unknown" from zero.
 */
#include "data/localrecordingsDataModel.h"

#include "base/AsciiDate.h"
#include "data/RecordingRoles.h"
#include "data/RowValue.h"
#include "data/SqlValue.h"

#include <QStringList>

namespace {
// Accepts a list of files or a lone file object: "file": {"url": "a"} gives ["a"], and a missing
// "file" gives an empty list. An entry without a url still adds an empty string, so positions
// match the JSON array.
QStringList fileUrls(const QJsonObject& row)
{
    const QJsonValue file = row.value(QStringLiteral("fileList")).toObject().value(QStringLiteral("file"));
    QJsonArray files = file.toArray();
    // toArray() gives an empty array for a lone object too, so isObject() tells that case from a
    // missing field.
    if (files.isEmpty() && file.isObject())
        files = QJsonArray{file};
    QStringList urls;
    for (const QJsonValue& f : qAsConst(files))
        urls << f.toObject().value(QStringLiteral("url")).toString();
    return urls;
}
}

localrecordingsDataModel::localrecordingsDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant localrecordingsDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == ItemTypeRole)
        return int(LocalRecordingItem);

    const QJsonObject& r = *row;
    QVariant shared;
    // A role answered here never reaches the switch below, so adding a case there for such a role
    // has no effect.
    if (RecordingRoles::value(r, role, &shared))
        return shared;
    // The store's row names the credits in camel case; accept both spellings.
    auto credit = [&r](const char* key, const char* storeKey) {
        // The test is for a string, not for content: an empty string under the first key wins, and
        // the store's key is read when the first is missing or of another type.
        const QJsonValue v = r.value(QLatin1String(key));
        return v.isString() ? v.toString() : r.value(QLatin1String(storeKey)).toString();
    };
    const QString id = RowValue::textOrNumber(r, QStringLiteral("id"));

    switch (role) {
    case IdRole:
        return id;
    case LinkRole:
        return fileUrls(r);
    case GenreRole:
        return RowValue::text(r, QStringLiteral("genreText"));
    case GenreIdsRole:
        return RowValue::text(r, QStringLiteral("genreIds"));
    case ImageRole:
        return RowValue::text(r, QStringLiteral("bild"));
    case EndTimeRole: {
        const QVariant end = SqlValue::first(QStringLiteral("select endTime from localRecordings where id=:id"),
                                             QStringLiteral(":id"), id);
        if (!end.isValid())
            return QVariant();
        return AsciiDate::dateTime(end.toString(), QStringLiteral("yyyyMMddhhmmss"));
    }
    case RecordingStatusRole: {
        const QVariant status = SqlValue::first(QStringLiteral("select status from localRecordings where id=:id"),
                                                QStringLiteral(":id"), id);
        // toInt() on an invalid result would give 0, the same as a stored 0, so a missing row
        // stays invalid.
        return status.isValid() ? QVariant(status.toInt()) : QVariant();
    }
    case GroupIdRole:
        return RowValue::integerOrDigits(r, QStringLiteral("groupId"));
    case RuleActiveRole: {
        // The inner joins give no row for a recording without a rule, which stays invalid and so
        // differs from a rule whose active flag is 0.
        const QVariant active = SqlValue::first(
            QStringLiteral("select regularLocalRecordings.active from localRecordings "
                           "join localRecording_regularLocalRecordings on localRecordingId = localRecordings.id "
                           "join regularLocalRecordings on regularLocalRecordings.id = "
                           "localRecording_regularLocalRecordings.regularLocalRecordingId "
                           "where localRecordings.id=:id"),
            QStringLiteral(":id"), id);
        return active.isValid() ? QVariant(active.toInt()) : QVariant();
    }
    case BroadcastIdRole:
        return RowValue::textOrNumber(r, QStringLiteral("broadcastId"));
    case ImageSourceRole:
        return credit("bild_quelle", "bildQuelle");
    case PhotographerRole:
        return credit("bild_fotograf", "bildFotograf");
    case GroupSizeRole:
        return RowValue::integerOrDigits(r, QStringLiteral("anzItemsInGroup"));
    case GroupIdsRole:
        return RowValue::textOrNumber(r, QStringLiteral("itemIdsInGroup"));
    default:
        return QVariant();
    }
}
