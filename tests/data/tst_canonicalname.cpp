/*
 * Runs titles through CanonicalName::make and compares the result with a fixed expected name. One
 * table covers which characters are spelled out, replaced or trimmed, the other what remains of
 * titles beyond the length limit. The function gets nothing but the string, so the rows need no
 * set-up and can run in any order.
 */
#include "data/CanonicalName.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_canonicalname : public QObject
{
    Q_OBJECT
private slots:
    void rule_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QString::fromUtf8(" Müller: Best of 1/2 ") << "Mueller_ Best of 1_2";
        QTest::newRow("umlauts and sharp s") << QString::fromUtf8("ÄÖÜäöüß") << "AeOeUeaeoeuess";
        // Symbols become underscores and underscores at the ends are trimmed, which would leave
        // nothing here. A lone underscore is the result then, so a name is never empty in these
        // rows.
        QTest::newRow("question marks") << "???"
                                        << "_";
        QTest::newRow("empty") << ""
                               << "_";
        QTest::newRow("blanks only") << "   \t "
                                     << "_";
        QTest::newRow("underscores around a letter") << "__x__"
                                                     << "x";
        QTest::newRow("inner blanks stay") << "a  b"
                                           << "a  b";
        QTest::newRow("colon slash dot question mark") << "a:b/c.d?e"
                                                       << "a_b_c_d_e";
        QTest::newRow("allowed punctuation") << "(a)-b_c"
                                             << "(a)-b_c";
        // The literal is split before the b because a hex escape takes in all hex digits that
        // follow, and b is one.
        QTest::newRow("outside the BMP is two units") << QString::fromUtf8("a\xF0\x9F\x8E\xB5"
                                                                           "b")
                                                      << "a__b";
        QTest::newRow("accent not spelled out") << QString::fromUtf8("Café") << "Caf";
        QTest::newRow("path escape") << "../../etc/passwd"
                                     << "etc_passwd";
        // The NUL is appended as a QChar because a C string literal would end at it.
        QTest::newRow("backslash and NUL") << QString("a\\b") + QChar(0) + "c"
                                           << "a_b_c";
    }

    void rule()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(CanonicalName::make(input), expected);
    }

    void longTitlesAreCapped_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("500 letters") << QString(500, 'a') << QString(200, 'a');
        QTest::newRow("500 umlauts") << QString(500, QChar(0x00FC)) << QString("ue").repeated(100);
        // The cut comes before the trimming: 200 characters are 199 b and one underscore, and that
        // underscore then goes.
        QTest::newRow("cut at underscores") << QString(199, 'b') + QString(300, ':') << QString(199, 'b');
        QTest::newRow("cut after a blank") << QString(198, 'c') + "  :" + QString(300, 'd') << QString(198, 'c');
        QTest::newRow("only symbols") << QString(500, '?') << "_";
    }

    void longTitlesAreCapped()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const QString out = CanonicalName::make(input);
        QCOMPARE(out, expected);
        QVERIFY(out.toUtf8().size() <= CanonicalName::MaxBytes);
    }
};

HALVANA_TEST_MAIN_CORE(tst_canonicalname)
#include "tst_canonicalname.moc"
