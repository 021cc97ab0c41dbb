#pragma once
#include <QString>

// What the add dialogs accept as an address: http or https with a host, after trimming.
namespace WebAddress {
bool acceptable(const QString& text);
}
