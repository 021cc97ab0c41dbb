/*
 * Reports visible widgets that draw in a font outside a given list of families. An event filter on
 * the application checks a widget when it is shown or its font changes. A complaint goes to a live
 * Capture, else fails the running test, else is counted so that exitCode can still fail the run.
 */
#include "support/FontCheck.h"

#include "support/LayoutCheck.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QTest>
#include <QWidget>

namespace {
FontCheck* gCheck = nullptr;
FontCheck::Capture* gCapture = nullptr;
}

FontCheck::FontCheck(const QStringList& families)
    : QObject(qApp)
    , m_families(families)
{ }

void FontCheck::install(const QStringList& families)
{
    // A second call only swaps the list; another filter would report the same fault twice.
    if (gCheck) {
        gCheck->m_families = families;
        return;
    }
    gCheck = new FontCheck(families);
    qApp->installEventFilter(gCheck);
}

QString FontCheck::complaint(const QWidget* widget)
{
    // Before install the list is empty, so every widget gets a complaint.
    const QStringList families = gCheck ? gCheck->m_families : QStringList();
    const QString asked = widget->font().family();
    const QString family = QFontInfo(widget->font()).family();
    // An empty name is a fault even where the machine's first family happens to be one of ours.
    if (!asked.isEmpty() && families.contains(family))
        return QString();
    QStringList path;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        path << LayoutCheck::describe(w);
    return QStringLiteral("%1: its font asks for \"%2\" and draws in \"%3\", not one of the program's fonts (%4)")
        .arg(path.join(QStringLiteral(" in ")), asked, family, families.join(QStringLiteral(", ")));
}

int FontCheck::exitCode(int testResult)
{
    // A failing result passes through unchanged; 0 becomes 1 after, say, two complaints outside
    // tests.
    return testResult != 0 ? testResult : (gCheck && gCheck->m_outsideTests > 0 ? 1 : 0);
}

bool FontCheck::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::FontChange) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A font changed while hidden is checked at the later Show.
        if (widget && widget->isVisible()) {
            const QString text = complaint(widget);
            if (!text.isEmpty())
                report(text);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FontCheck::report(const QString& complaint)
{
    if (gCapture) {
        gCapture->complaints << complaint;
        return;
    }
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(complaint), __FILE__, __LINE__);
        return;
    }
    ++m_outsideTests;
    qWarning("%s", qPrintable(complaint));
}

FontCheck::Capture::Capture()
{
    gCapture = this;
}

FontCheck::Capture::~Capture()
{
    // Nothing earlier is restored, so Captures must not nest.
    gCapture = nullptr;
}
