/*
 * Refuses blank text and lets LinkOpener judge the trimmed rest, parsed strictly so that malformed
 * addresses are not repaired.
 */
#include "dialogs/WebAddress.h"

#include "kit/LinkOpener.h"

#include <QUrl>

bool WebAddress::acceptable(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    return LinkOpener::isWebUrl(QUrl(trimmed, QUrl::StrictMode));
}
