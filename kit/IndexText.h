#pragma once
#include <QModelIndex>
#include <QString>
#include <QVariant>

// A row's value of one role, as text.
inline QString indexText(const QModelIndex& index, int role)
{
    return index.data(role).toString();
}
