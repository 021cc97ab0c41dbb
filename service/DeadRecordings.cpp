// The window's start-up clean-up of recordings that no recorder finished. The recorder never
// runs it: the window's own on-touch recordings are running rows too.
#include "app/Clock.h"
#include "app/PlayerMainBase.h"
#include "data/SqlExec.h"
#include "service/DueRecordings.h"

#include <QSqlQuery>
#include <QVariant>

void PlayerMainBase::checkDeadRunningRecordings()
{
    const QString limit = Clock::now().addSecs(DueRecordings::LeadSeconds).toString(QStringLiteral("yyyyMMddhhmmss"));
    QSqlQuery q;
    q.prepare(QStringLiteral("update localRecordings set status = ? where status in (1) AND endTime < ?"));
    q.addBindValue(-50);
    q.addBindValue(limit);
    SqlExec::run(q);
}
