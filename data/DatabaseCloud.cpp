/*
 * Keeps the cloud account's quota, used and planned figures in memory and in the settings, and
 * offers a one-time sync of the local data. GetCloudStatus loads the stored figures on its first
 * call; SetCloudStatus replaces both copies and emits cloudStatusChanged. A positive quota can
 * open the sync question, whose answer goes to SyncToCloud.
 */
#include "data/Database.h"

#include "base/AppHooks.h"
#include "base/PlayerDaemonBase.h"
#include "data/WebActions.h"

#include <QPointer>

namespace {
const QString kSyncedKey = QStringLiteral("CFG_already_synced_cloud_user");
}

void Database::GetCloudStatus(QString& quota, QString& used, QString& planned)
{
    // Later calls answer from the members, so a figure changed straight in the settings is not
    // noticed here.
    if (!m_cloudStatusLoaded) {
        m_cloudQuota = GetDBSettings(QStringLiteral("fw_quota"));
        m_cloudUsed = GetDBSettings(QStringLiteral("fw_used"));
        m_cloudPlanned = GetDBSettings(QStringLiteral("fw_planned"));
        m_cloudStatusLoaded = true;
    }
    quota = m_cloudQuota;
    used = m_cloudUsed;
    planned = m_cloudPlanned;
}

bool Database::IsUserOnline()
{
    // Offline is the exact text "-1". Nothing is loaded here, so the stored figures count only
    // once GetCloudStatus has run.
    return m_cloudQuota != QLatin1String("-1");
}

void Database::SetCloudStatus(QString quota, QString used, QString planned)
{
    // An empty or non-numeric quota converts to 0, so like "0" and "-1" it makes no offer.
    if (quota.toInt() > 0 && GetDBSettings(kSyncedKey).isEmpty()) {
        // Marked first: the offer is made once per file, whatever the answer.
        SetDBSettings(kSyncedKey, QStringLiteral("ja"));
        const QString text = QStringLiteral("\n")
                             + tr("Willkommen bei 'Mein kalvoro'.\n\nÜber 'Mein kalvoro' kannst du deine "
                                  "Lieblingssender, Wunschlisten und Aufnahmen geräteunabhängig verwenden.\n\n"
                                  "Es werden jetzt deine bisherigen lokalen Einstellungen mit 'Mein kalvoro' "
                                  "abgeglichen.");
        // The answer may arrive after the store is gone; the guarded pointer is then null and the
        // answer is dropped.
        QPointer<Database> self(this);
        const bool shown = AppHooks::instance()->askQuestion(
            tr("Funkwolke"), text, 4, 0, {{1, tr("Ja, bitte")}, {0, tr("Nein, danke")}}, 1, [self](int result) {
                if (self)
                    self->SyncToCloud(result);
            });
        if (!shown) {
            // No window (the recorder): the offer waits for the window's next status.
            SetDBSettings(kSyncedKey, QString());
            PlayerDaemonBase::AddToLog(QStringLiteral("cloud sync offer left for the window"));
        }
    }
    m_cloudQuota = quota;
    m_cloudUsed = used;
    m_cloudPlanned = planned;
    SetDBSettings(QStringLiteral("fw_quota"), quota);
    SetDBSettings(QStringLiteral("fw_used"), used);
    SetDBSettings(QStringLiteral("fw_planned"), planned);
    emit cloudStatusChanged();
}

void Database::SyncToCloud(int result)
{
    // 0 is the "Nein, danke" button; any other result starts the sync.
    if (result == 0)
        return;
    if (!AppHooks::instance()->serverResponseFeedback(WebActions::syncToCloud(), tr("synchronisiere mit der Cloud..."),
                                                      tr("Alle Daten erfolgreich synchronisiert"),
                                                      tr("Fehler beim synchronisieren"), QModelIndex()))
        PlayerDaemonBase::AddToLog(QStringLiteral("cloud sync needs the window; nothing sent"));
}
