/*
 * Loads the bundled translation once, then looks up one caption per data row through the
 * application-wide translate call. A row holds a context, a source text and the text that must
 * come back, so the rows cover keys that have an entry as well as texts that have to come back
 * unchanged.
 */
#include "support/TestMain.h"

#include <QTranslator>

// The bundled translation, installed from the path the program loads it from.
class tst_translation : public QObject
{
    Q_OBJECT
    QTranslator translator;

private slots:
    void initTestCase()
    {
        QVERIFY(translator.load(QStringLiteral(":/i18n/dodivoda_de.qm")));
        // The application keeps only a pointer to the translator, which is why it is a member that
        // lives through all rows. If this step or the load fails, QTest runs none of the rows.
        QVERIFY(QCoreApplication::installTranslator(&translator));
    }

    void captions_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("shown");
        QTest::newRow("remember box") << "PlayerPopup"
                                      << "TEXT_ANTWORT_MERKEN"
                                      << "Antwort merken";
        QTest::newRow("first steps, current broadcasts") << "FirstHelpPopup"
                                                         << "TEXT_FIRSTSTEPS_SENDUNGEN_NOW"
                                                         << "<p>Hier siehst du, welche Sendungen gerade laufen.</p>"
                                                            "<p>Ein Klick auf eine Sendung spielt ihren Sender ab.</p>";
        // A key asked for from another class stays the raw key.
        QTest::newRow("key in a wrong context") << "FirstHelpPopup"
                                                << "TEXT_ANTWORT_MERKEN"
                                                << "TEXT_ANTWORT_MERKEN";
        // Source texts are the German captions, spelt as they are.
        QTest::newRow("source text") << "PlayerPopup"
                                     << "Loeschen"
                                     << "Loeschen";
        QTest::newRow("source text, umlaut") << "playerWidget"
                                             << "nächster Track"
                                             << "nächster Track";
        QTest::newRow("source text, first steps") << "FirstHelpPopup"
                                                  << "Erste Schritte"
                                                  << "Erste Schritte";
    }
    void captions()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, shown);
        // translate() reads the source as UTF-8, so toUtf8 matters for the row with "nächster
        // Track"; the contexts are plain ASCII, where Latin-1 gives the same bytes. Both temporary
        // byte arrays live until the call has returned.
        QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), source.toUtf8().constData()), shown);
    }
};

HALVANA_TEST_MAIN_CORE(tst_translation)
#include "tst_translation.moc"
