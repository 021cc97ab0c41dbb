// What is left of a title before it is shown: control characters go, words stay apart.
#include "audio/TitleText.h"
#include "support/TestMain.h"

// Each row of shown_data() is one run of shown(), which compares the result exactly, so a blank
// too many fails as surely as a character too few.
class tst_titleText : public QObject
{
    Q_OBJECT
private slots:
    void shown_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Nachrichten - Radio"
                               << "Nachrichten - Radio";
        QTest::newRow("empty") << ""
                               << "";
        // A control character that is no break vanishes without leaving a blank in its place.
        QTest::newRow("bell") << "\aTitel\a"
                              << "Titel";
        // Only the escape character itself goes. The sequence is not parsed, so its printable
        // rest, "[31m" and "[0m", stays in the title.
        QTest::newRow("escape sequence") << "\x1b[31mRot\x1b[0m"
                                         << "[31mRot[0m";
        // Built from single QChars because a NUL inside a plain literal would end the text there.
        QTest::newRow("nul and delete") << QStringLiteral("A") + QChar(0) + QStringLiteral("B") + QChar(0x7f)
                                               + QStringLiteral("C")
                                        << "ABC";
        QTest::newRow("c1 codes") << QString::fromUtf16(u"A\u0080B\u009bC\u009f") << "ABC";
        QTest::newRow("line break between words") << "Interpret\r\nTitel"
                                                  << "Interpret Titel";
        QTest::newRow("tab between words") << "Interpret\tTitel"
                                           << "Interpret Titel";
        // U+0085 lies in the same C1 range as the codes of the row "c1 codes", yet it parts words
        // and so becomes a blank.
        QTest::newRow("next line and separators") << QString::fromUtf16(u"A\u0085B\u2028C\u2029D") << "A B C D";
        QTest::newRow("break beside a blank") << "A \nB"
                                              << "A B";
        // The line break turns into a blank at the edge, which is trimmed, so nothing remains.
        QTest::newRow("only controls") << "\a\x1b\n"
                                       << "";
        QTest::newRow("edges trimmed") << "\n  Titel \t"
                                       << "Titel";
        QTest::newRow("umlauts and emoji stay") << QString::fromUtf16(u"Sch\u00f6n \U0001F3B5 \u00dcber")
                                                << QString::fromUtf16(u"Sch\u00f6n \U0001F3B5 \u00dcber");
        // Only unpaired halves go; the emoji in the row above is a valid surrogate pair and stays.
        QTest::newRow("lone surrogates go")
            << QString::fromUtf16(u"A") + QChar(0xd800) + QStringLiteral("B") + QChar(0xdc00) << "AB";
        // Qt counts U+00A0 as white space, so QString::simplified() alone would turn it into a
        // plain blank and fail this row.
        QTest::newRow("no-break space and soft hyphen stay")
            << QString::fromUtf16(u"A\u00a0B\u00adC") << QString::fromUtf16(u"A\u00a0B\u00adC");
    }
    void shown()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(TitleText::shown(title), expected);
    }
};

HALVANA_TEST_MAIN_CORE(tst_titleText)
#include "tst_titleText.moc"
