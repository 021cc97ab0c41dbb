/*
 * Maps each recording role to one member of a JSON row and one RowValue conversion, keeping no
 * state between calls. A listed role returns true even when its member is missing, so the caller
 * gets an empty text, "0" or an invalid date. A role outside the switch returns false and leaves
 * *out untouched, which lets the caller go on to answer it.
 */
#include "data/RecordingRoles.h"

#include "data/RowValue.h"
#include "data/kalvoroDataModel.h"

// out must not be null: the listed roles write through it without a check.
bool RecordingRoles::value(const QJsonObject& r, int role, QVariant* out)
{
    using M = kalvoroDataModel;
    switch (role) {
    case Qt::DisplayRole:
    case M::NameRole:
        *out = RowValue::text(r, QStringLiteral("title"));
        return true;
    case M::DescriptionRole:
        *out = RowValue::text(r, QStringLiteral("description"));
        return true;
    case M::StartTimeRole:
        *out = RowValue::digitsDateTime(r.value(QStringLiteral("startTime")));
        return true;
    case M::StationNameRole:
        *out = RowValue::text(r, QStringLiteral("channelName"));
        return true;
    // Derived, not stored: a startTime of 20240131201500 and an endTime of 20240131211500 give
    // 3600.
    case M::DurationRole:
        *out = RowValue::durationSeconds(r);
        return true;
    // The store writes some number columns as text ("preTime"): both come out as decimal text.
    case M::StationIdRole:
        *out = RowValue::decimalText(r, QStringLiteral("channelId"));
        return true;
    case M::PreTimeRole:
        *out = RowValue::decimalText(r, QStringLiteral("preTime"));
        return true;
    case M::PostTimeRole:
        *out = RowValue::decimalText(r, QStringLiteral("postTime"));
        return true;
    case M::CurrentPartRole:
        *out = RowValue::decimalText(r, QStringLiteral("currentPart"));
        return true;
    case M::NumberOfPartsRole:
        *out = RowValue::decimalText(r, QStringLiteral("numberOfParts"));
        return true;
    default:
        return false;
    }
}
