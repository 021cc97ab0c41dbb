/*
 * Keeps every known status code in one constant table with its text and phase, and answers all
 * questions from it. Single codes are looked up through find(), while the SQL lists are filtered
 * from the same rows by phase. A code's phase therefore decides both isDone() and the SQL list it
 * lands in, and the two cannot drift apart.
 */
#include "data/RecordingStatus.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
// Every status: its code, its text (translated in the context "Database"; none for 9) and
// whether the recording is over. A code in neither SQL list (9) is no recording's own.
enum class Phase
{
    Done,
    Active,
    Neither
};
// A null text marks a code that is known but has nothing to show, which text() keeps apart from an
// unknown code.
struct Entry
{
    int code;
    const char* text;
    Phase phase;
};
// QT_TRANSLATE_NOOP only marks the literals for extraction; the lookup waits until text() runs, so
// the table may be built before a translator is installed. Codes must stay unique, since find()
// stops at the first match while sqlList() would print a repeated code twice. The sign does not
// give the phase: -7 is Active, while 2 and 4 are Done.
const Entry kStatuses[] = {
    {4, QT_TRANSLATE_NOOP("Database", "Aufnahme abgeschlossen"), Phase::Done},
    {2, QT_TRANSLATE_NOOP("Database", "Aufnahme abgeschlossen"), Phase::Done},
    {3,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme ist beendet. Aufgrund des nicht ausreichenden "
                                   "Speicherplatzes wurde die Aufnahme vorzeitig beendet."),
     Phase::Done},
    {-2,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Stream war nicht "
                                   "erreichbar"),
     Phase::Done},
    {-3,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht korrekt durchgeführt werden. Verbindung "
                                   "zum Sender verloren."),
     Phase::Done},
    {-4,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Aufnahmezeit bereits "
                                   "erreicht."),
     Phase::Done},
    {-5,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Kein Stream "
                                   "verfügbar."),
     Phase::Done},
    {-6,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Ihre "
                                   "Aufnahmekapazität war erschöpft."),
     Phase::Done},
    {-8,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Überlappung mit einer "
                                   "anderen Aufnahme."),
     Phase::Done},
    {-50,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Ein unbekannter "
                                   "Fehler ist aufgetreten."),
     Phase::Done},
    {6,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme befindet sich in der Nachbearbeitung und steht ihnen "
                                   "in Kürze zur Verfügung."),
     Phase::Active},
    {5,
     QT_TRANSLATE_NOOP("Database", "Die Aufnahme ist eingeplant. Aufgrund des nicht ausreichenden "
                                   "Speicherplatzes wird die Aufnahme vorzeitig beendet werden. Bitte "
                                   "sorgen Sie rechtzeitig für ausreichend Platz."),
     Phase::Active},
    {-7,
     QT_TRANSLATE_NOOP("Database", "Die Sendung ist zur Aufnahme eingeplant. Aktuell gibt es eine "
                                   "Überschneidung mit einer anderen Aufnahme, daher wird diese Aufnahme "
                                   "nicht vollständig ausgeführt werden."),
     Phase::Active},
    {1, QT_TRANSLATE_NOOP("Database", "Aufnahme läuft"), Phase::Active},
    {0, QT_TRANSLATE_NOOP("Database", "Die Sendung wird aufgenommen"), Phase::Active},
    {9, nullptr, Phase::Neither},
};

// The result points into the static table and stays valid; it is null for an unlisted code, so
// callers check it first.
const Entry* find(int status)
{
    for (const Entry& e : kStatuses) {
        if (e.code == status)
            return &e;
    }
    return nullptr;
}

// "(c1,c2,...)" of the codes of one phase, in the table's order.
QString sqlList(Phase phase)
{
    // The codes are plain integers from the table, so they go into the SQL text without quoting or
    // binding.
    QStringList parts;
    for (const Entry& e : kStatuses) {
        if (e.phase == phase)
            parts << QString::number(e.code);
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}
}

QString RecordingStatus::text(int status)
{
    const Entry* e = find(status);
    // 9 is listed without a text and gives an empty string; 7 is not listed at all and goes on to
    // "Status unbekannt".
    if (e && !e->text)
        return QString();
    // The context must match the one in the table's marks, or no translation is found and the
    // German source text comes back.
    return QCoreApplication::translate("Database", e ? e->text : QT_TRANSLATE_NOOP("Database", "Status unbekannt"));
}

QString RecordingStatus::doneSqlList()
{
    return sqlList(Phase::Done);
}

QString RecordingStatus::activeSqlList()
{
    return sqlList(Phase::Active);
}

// False does not mean planned or running: -7 gives false because it is Active, 9 because it is
// Neither, and 7 because it is not listed.
bool RecordingStatus::isDone(int status)
{
    const Entry* e = find(status);
    return e && e->phase == Phase::Done;
}
