#include "data/StoreBusy.h"

#include "base/AppHooks.h"
#include "data/Database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace {
thread_local QDeadlineTimer tSpell; // expired: no spell
thread_local bool tToldThisAction = false;

// Whether this refusal is to be told: the first of a spell always is, and on the application's
// thread the first of each action (an action ends when the event loop takes over again);
// elsewhere the spell is the action.
bool firstOfAction(bool spellStarts)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return spellStarts;
    if (tToldThisAction && !spellStarts)
        return false;
    tToldThisAction = true;
    QTimer::singleShot(0, app, [] { tToldThisAction = false; });
    return true;
}
}

int StoreBusy::lockWaitMs()
{
    return now() ? 0 : Database::busyTimeoutMs();
}

void StoreBusy::met()
{
    const bool spellStarts = !now();
    if (spellStarts)
        tSpell = QDeadlineTimer(Database::busyTimeoutMs());
    if (!firstOfAction(spellStarts))
        return;
    tell();
}

void StoreBusy::tell()
{
    // The message stays about as long as a busy wait.
    AppHooks::instance()->showMessage(QCoreApplication::translate("Database", "Datenbank"), text(), 0, 5);
}

void StoreBusy::tellOnce()
{
    if (firstOfAction(false))
        tell();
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
