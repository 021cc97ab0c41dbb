/*
 * Drives the equalizer popup through its real widgets and compares three views of each result:
 * what the dialog shows, what the eq_settings table holds and which record Database hands out.
 * Each test starts from a fresh database made in init() and ends with close() in cleanup(), so
 * presets and dialogs don't carry over. open() keeps the dialog in a guarded pointer, and
 * current() and close() work on that pointer. storedPresets() reads the table with SQL of its own,
 * so a change that stayed in the dialog's memory would be noticed.
 */
#include "PopupTestHost.h"

#include "data/Database.h"
#include "kit/volumeSlider.h"
#include "shell/equalizer.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>

namespace {
struct Row
{
    int id = 0;
    QString values;
    bool editable = false;
};

// The stored presets by name.
QMap<QString, Row> storedPresets()
{
    // Keyed by name: two rows of the same name would collapse into the one read last, so size()
    // counts distinct names. A failed query gives an empty map, just as an empty table does.
    QMap<QString, Row> rows;
    QSqlQuery q(QStringLiteral("select id, name, eq_settings, editAble from eq_settings"));
    while (q.next())
        rows.insert(q.value(1).toString(), {q.value(0).toInt(), q.value(2).toString(), q.value(3).toInt() != 0});
    return rows;
}
}

// The equalizer popup: activation on opening, forks of built-in presets, write-through of user
// presets, names, deletion, and the life of the preset records the store points at.
class tst_equalizerDialog : public QObject
{
    Q_OBJECT
    PopupTestHost host{QSize(800, 600)};
    // Becomes null when the dialog is destroyed, so close() may run twice, as it does when a test
    // closes the dialog itself before cleanup().
    QPointer<equalizer> dialog;

    equalizer* open()
    {
        // An earlier dialog isn't deleted here; call close() before opening a second one, or the
        // pointer loses the first.
        dialog = new equalizer(&host);
        return dialog;
    }
    void close()
    {
        delete dialog;
        // No event loop runs between the steps of a test, so objects released with deleteLater()
        // have to be flushed by hand before the records are looked at again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString current() const { return dialog->comboBox()->currentText(); }

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(host.showActive());
    }
    void init()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
    }
    void cleanup() { close(); }

    void layout()
    {
        open();
        QCOMPARE(dialog->presetCount(), 12);
        const QStringList names{"Standart", "Pop",  "Rock",   "Klassik",   "Soft",  "Reggae",
                                "Dance",    "Club", "Techno", "Xtra Bass", "Party", "Konzert"};
        for (int i = 0; i < 12; ++i)
            QCOMPARE(dialog->presetButton(i)->text(), names.at(i));
        QCOMPARE(dialog->bandSlider(0)->maximum(), 360);
        QCOMPARE(dialog->bandSlider(9)->accessibleName(), QString("12 kHz"));
        QCOMPARE(dialog->deleteButton()->text(), QString("Loeschen"));
        // Centred in the 800 x 600 host: (800 - 500) / 2 = 150 and (600 - 400) / 2 = 100. The
        // check polls, since the geometry may settle only after some events.
        QTRY_COMPARE(dialog->geometry(), QRect(150, 100, 500, 400));
    }

    // Opening activates the preset it shows, once; unset means id 1.
    void openingActivates_data()
    {
        QTest::addColumn<QString>("used");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unset: id 1") << ""
                                     << "Standart";
        QTest::newRow("no number: id 1") << "abc"
                                         << "Standart";
        QTest::newRow("Rock's id") << "3"
                                   << "Rock";
        QTest::newRow("unknown id: the first entry") << "99"
                                                     << "Standart";
    }
    void openingActivates()
    {
        QFETCH(QString, used);
        QFETCH(QString, shown);
        Database::SetDBSettings("used_equalizer", used);
        // Connected before open(), because the activation happens while the dialog opens and a
        // later spy would miss it.
        QSignalSpy changes(Database::instance(), &Database::EQ_SettingsChanged);
        open();
        QCOMPARE(current(), shown);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(Database::instance()->getEqSetting()->name, shown);
        QVERIFY(!dialog->deleteButton()->isEnabled());
        QVERIFY(!dialog->comboBox()->isEditable());
    }

    // A band moved on a built-in preset forks a user preset; the built-in one stays as it was.
    void editingABuiltInForks()
    {
        const Row rockBefore = storedPresets().value("Rock");
        open();
        dialog->presetButton(2)->click();
        QCOMPARE(current(), QString("Rock"));
        QCOMPARE(Database::instance()->getEqSetting()->name, QString("Rock"));
        const int band3 = dialog->bandSlider(3)->value();
        // The expected text uses the plain sum, so the stored Rock value has to leave room for 40
        // more below the slider's maximum; a clamped value would not match.
        dialog->bandSlider(3)->setValue(band3 + 40);

        QCOMPARE(current(), QString("Manuell_0"));
        const QMap<QString, Row> rows = storedPresets();
        QCOMPARE(rows.value("Rock").values, rockBefore.values);
        QVERIFY(rows.contains("Manuell_0"));
        // Only entry 3 is replaced, so the comparison also proves that the other bands were copied
        // from Rock into the fork.
        QStringList expected = rockBefore.values.split(',');
        expected[3] = QString::number(band3 + 40);
        QCOMPARE(rows.value("Manuell_0").values, expected.join(','));
        QVERIFY(rows.value("Manuell_0").editable);
        QVERIFY(dialog->deleteButton()->isEnabled());
        QVERIFY(dialog->comboBox()->isEditable());
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QString::number(rows.value("Manuell_0").id));
        QCOMPARE(dialog->presetCount(), 13);
    }

    // A user preset takes every slider value and every keystroke at once.
    void userPresetWritesThrough()
    {
        open();
        dialog->newButton()->click();
        QCOMPARE(current(), QString("Manuell_0"));
        // Created after the new preset is active, so that its activation isn't counted: the two
        // setValue() calls must give exactly 2 signals.
        QSignalSpy changes(Database::instance(), &Database::EQ_SettingsChanged);
        dialog->bandSlider(0)->setValue(300);
        QVERIFY(storedPresets().value("Manuell_0").values.startsWith("300,"));
        dialog->bandSlider(0)->setValue(301);
        QVERIFY(storedPresets().value("Manuell_0").values.startsWith("301,"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(Database::instance()->getEqSetting()->values[0], 301);

        QLineEdit* edit = dialog->comboBox()->lineEdit();
        QVERIFY(edit);
        // The cursor goes to the end first, so the keys append: Manuell_0, then Manuell_0a, then
        // Manuell_0ab.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(storedPresets().contains("Manuell_0a"));
        QTest::keyClick(edit, Qt::Key_B);
        QVERIFY(storedPresets().contains("Manuell_0ab"));
        // In an editable combo box currentText() is only what stands in the edit field; itemText()
        // shows that the list entry was renamed as well.
        QCOMPARE(dialog->comboBox()->itemText(dialog->comboBox()->currentIndex()), QString("Manuell_0ab"));
        QCOMPARE(dialog->presetCount(), 13);
    }

    // New names take the first free number; a deleted name is free again; only user presets go.
    void namesAndDeletion()
    {
        open();
        dialog->newButton()->click();
        dialog->newButton()->click();
        QCOMPARE(current(), QString("Manuell_1"));
        // The built-in presets take indexes 0 to 11, so 12 is the first user preset.
        dialog->comboBox()->setCurrentIndex(12);
        QCOMPARE(current(), QString("Manuell_0"));
        dialog->deleteButton()->click();
        QVERIFY(!storedPresets().contains("Manuell_0"));
        // 12 built-in presets + 2 new - 1 deleted = 13.
        QCOMPARE(dialog->presetCount(), 13);
        // The neighbour the list moved to is active.
        QCOMPARE(Database::instance()->getEqSetting()->name, current());
        dialog->newButton()->click();
        QCOMPARE(current(), QString("Manuell_0"));
        // 0 has just been taken again and 1 was never freed, so the next free number is 2.
        dialog->newButton()->click();
        QCOMPARE(current(), QString("Manuell_2"));

        dialog->comboBox()->setCurrentIndex(0);
        QVERIFY(!dialog->deleteButton()->isEnabled());
        dialog->onRemoveEqSetting(); // even when called: a built-in preset stays
        // 12 built-in presets plus Manuell_0, Manuell_1 and Manuell_2.
        QCOMPARE(storedPresets().size(), 15);
    }

    // The record the store points at stays valid after the dialog and after its removal.
    void recordsOutliveTheDialog()
    {
        open();
        dialog->newButton()->click();
        dialog->bandSlider(5)->setValue(222);
        // The dialog must be gone before the record is read; otherwise the test would not show
        // that the record survives it.
        close();
        eqSetting* active = Database::instance()->getEqSetting();
        QCOMPARE(active->name, QString("Manuell_0"));
        QCOMPARE(active->values[5], 222);

        open();
        QCOMPARE(current(), QString("Manuell_0"));
        dialog->deleteButton()->click();
        close();
        active = Database::instance()->getEqSetting();
        QVERIFY(active);
        QCOMPARE(active->name, QString("Konzert")); // the neighbour of the last entry
        QCOMPARE(Database::GetDBSettings("used_equalizer"), QString::number(active->id));
        // Compares addresses: both sides must refer to the same object, not to two equal copies.
        QCOMPARE(equalizer::activeRecord().get(), active);
    }
};

HALVANA_TEST_MAIN_GUI(tst_equalizerDialog)
#include "tst_equalizerDialog.moc"
