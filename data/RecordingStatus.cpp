#include "data/RecordingStatus.h"

#include <QCoreApplication>
#include <QStringList>

namespace {
const int kDone[] = {4, 2, 3, -2, -3, -4, -5, -6, -8, -50};
const int kActive[] = {6, 5, -7, 1, 0};

template <size_t N>
QString sqlList(const int (&codes)[N])
{
    QStringList parts;
    for (int c : codes)
        parts << QString::number(c);
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}
}

QString RecordingStatus::text(int status)
{
    const char* source = nullptr;
    switch (status) {
    case 0: source = QT_TRANSLATE_NOOP("Database", "Die Sendung wird aufgenommen"); break;
    case 1: source = QT_TRANSLATE_NOOP("Database", "Aufnahme läuft"); break;
    case 2:
    case 4: source = QT_TRANSLATE_NOOP("Database", "Aufnahme abgeschlossen"); break;
    case 3:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme ist beendet. Aufgrund des nicht ausreichenden "
                                               "Speicherplatzes wurde die Aufnahme vorzeitig beendet.");
        break;
    case 5:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme ist eingeplant. Aufgrund des nicht ausreichenden "
                                               "Speicherplatzes wird die Aufnahme vorzeitig beendet werden. Bitte "
                                               "sorgen Sie rechtzeitig für ausreichend Platz.");
        break;
    case 6:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme befindet sich in der Nachbearbeitung und steht ihnen "
                                               "in Kürze zur Verfügung.");
        break;
    case 9: return QString();
    case -2:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Stream war nicht "
                                               "erreichbar");
        break;
    case -3:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht korrekt durchgeführt werden. Verbindung "
                                               "zum Sender verloren.");
        break;
    case -4:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Aufnahmezeit bereits "
                                               "erreicht.");
        break;
    case -5:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Kein Stream "
                                               "verfügbar.");
        break;
    case -6:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Ihre "
                                               "Aufnahmekapazität war erschöpft.");
        break;
    case -7:
        source = QT_TRANSLATE_NOOP("Database", "Die Sendung ist zur Aufnahme eingeplant. Aktuell gibt es eine "
                                               "Überschneidung mit einer anderen Aufnahme, daher wird diese Aufnahme "
                                               "nicht vollständig ausgeführt werden.");
        break;
    case -8:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Überlappung mit einer "
                                               "anderen Aufnahme.");
        break;
    case -50:
        source = QT_TRANSLATE_NOOP("Database", "Die Aufnahme konnte nicht durchgeführt werden. Ein unbekannter "
                                               "Fehler ist aufgetreten.");
        break;
    default: source = QT_TRANSLATE_NOOP("Database", "Status unbekannt"); break;
    }
    return QCoreApplication::translate("Database", source);
}

QString RecordingStatus::doneSqlList()
{
    return sqlList(kDone);
}

QString RecordingStatus::activeSqlList()
{
    return sqlList(kActive);
}

bool RecordingStatus::isDone(int status)
{
    for (int c : kDone)
        if (c == status)
            return true;
    return false;
}
