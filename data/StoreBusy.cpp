#include "data/StoreBusy.h"

#include "base/AppHooks.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {
thread_local QDeadlineTimer tSpell; // expired: no spell
}

int StoreBusy::lockWaitMs()
{
    return now() ? 0 : Database::busyTimeoutMs();
}

void StoreBusy::met()
{
    if (now())
        return;
    tSpell = QDeadlineTimer(Database::busyTimeoutMs());
    // The message stays about as long as the spell.
    AppHooks::instance()->showMessage(QCoreApplication::translate("Database", "Datenbank"), text(), 0, 5);
}

void StoreBusy::ended()
{
    tSpell = QDeadlineTimer();
}

bool StoreBusy::now()
{
    return !tSpell.hasExpired();
}

QString StoreBusy::text()
{
    return QCoreApplication::translate("Database", "Die Datenbank ist gerade belegt");
}
