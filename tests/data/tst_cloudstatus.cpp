// The cloud account figures in the store and the one-time offer to synchronise, with and
// without a window to show it.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QSignalSpy>

namespace {
// Stands in for the window: records the popups it is asked to show.
class WindowHooks : public AppHooks
{
public:
    struct Question
    {
        QString title, text;
        int type = -1, timeoutSec = -1, pendingAnswer = -1;
        QList<QPair<int, QString>> buttons;
        // Kept instead of called, so a test can look at the state while the question is still open
        // and give the answer itself later.
        std::function<void(int)> onAnswer;
    };
    QList<Question> questions;
    QList<QJsonObject> feedbackRequests;
    QStringList feedbackTexts;

    bool askQuestion(const QString& title, const QString& text, int type, int timeoutSec,
                     const QList<QPair<int, QString>>& buttons, int pendingAnswer,
                     std::function<void(int)> onAnswer) override
    {
        questions.append({title, text, type, timeoutSec, pendingAnswer, buttons, onAnswer});
        return true;
    }
    // Keeps the requests in order but just the latest set of texts. The result is true for a
    // request that belongs to no list row, which is how the sync request is expected to come.
    bool serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                const QString& errorText, const QModelIndex& index) override
    {
        feedbackRequests.append(request);
        feedbackTexts = QStringList{busyText, okText, errorText};
        return !index.isValid();
    }
};

// Reads the figures the way a caller of Database gets them, which may be values already held in
// memory. storedFigures reads the settings instead, so comparing both shows whether memory and
// store agree.
QStringList figures(Database* db)
{
    QString quota, used, planned;
    db->GetCloudStatus(quota, used, planned);
    return {quota, used, planned};
}

QStringList storedFigures()
{
    return {Database::GetDBSettings("fw_quota"), Database::GetDBSettings("fw_used"),
            Database::GetDBSettings("fw_planned")};
}
}

class tst_cloudstatus : public QObject
{
    Q_OBJECT
    WindowHooks window;
    Database* db = nullptr;

private slots:
    // The test runs on a core application, so what passes here needs no GUI application; the
    // window is reached through AppHooks alone.
    void initTestCase() { QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance())); }

    void init()
    {
        // The recorded questions and requests are emptied by assignment, which keeps the object's
        // address valid for install. The hook is in place before the store is opened, and the
        // fresh store has no trace of an earlier offer.
        window = WindowHooks();
        AppHooks::install(&window);
        db = TestDatabase::fresh();
    }

    void cleanupTestCase()
    {
        AppHooks::install(nullptr);
        Database::destroyInstance();
    }

    // Figures are stored and announced; only a quota above 0 on a file that never made the
    // offer brings it.
    void statusAndOffer_data()
    {
        QTest::addColumn<QStringList>("status");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<bool>("online");
        QTest::newRow("account") << QStringList{"500", "20", "5"} << true << true;
        // A quota of -1 is what makes the user count as offline; the zeros in the next row still
        // count as online.
        QTest::newRow("offline") << QStringList{"-1", "-1", "-1"} << false << false;
        QTest::newRow("no quota") << QStringList{"0", "0", "0"} << false << true;
        // Text that is no number is stored unchanged. It counts as online like a quota of 0 and
        // brings no offer.
        QTest::newRow("no number") << QStringList{"viel", "1", "2"} << false << true;
    }
    void statusAndOffer()
    {
        QFETCH(QStringList, status);
        QFETCH(bool, offer);
        QFETCH(bool, online);
        QSignalSpy changed(db, &Database::cloudStatusChanged);
        db->SetCloudStatus(status[0], status[1], status[2]);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedFigures(), status);
        QCOMPARE(figures(db), status);
        QCOMPARE(db->IsUserOnline(), online);
        QCOMPARE(window.questions.size(), offer ? 1 : 0);
        // The mark is written when the question is shown, not when it is answered: nobody has
        // called onAnswer yet. A user who never answers is therefore not asked again.
        QCOMPARE(Database::GetDBSettings("CFG_already_synced_cloud_user"), offer ? QString("ja") : QString());
        QVERIFY(window.feedbackRequests.isEmpty()); // the offer is not waited for
        if (!offer)
            return;
        const WindowHooks::Question& q = window.questions.first();
        QCOMPARE(q.title, QStringLiteral("Funkwolke"));
        QCOMPARE(q.text, QStringLiteral("\nWillkommen bei 'Mein kalvoro'.\n\nÜber 'Mein kalvoro' kannst du deine "
                                        "Lieblingssender, Wunschlisten und Aufnahmen geräteunabhängig verwenden."
                                        "\n\nEs werden jetzt deine bisherigen lokalen Einstellungen mit 'Mein "
                                        "kalvoro' abgeglichen."));
        QCOMPARE(q.type, 4);
        QCOMPARE(q.timeoutSec, 0);
        // The pending answer has the number of the "Ja, bitte" button below.
        QCOMPARE(q.pendingAnswer, 1);
        const QList<QPair<int, QString>> buttons{{1, "Ja, bitte"}, {0, "Nein, danke"}};
        QCOMPARE(q.buttons, buttons);

        // Once per file, whatever comes later.
        db->SetCloudStatus("800", "30", "0");
        // The second call has a quota above 0 as well, but the stored mark holds the question
        // back. The signal still comes, so the count goes from 1 to 2.
        QCOMPARE(window.questions.size(), 1);
        QCOMPARE(changed.count(), 2);
    }

    // The offer's answer: "Ja, bitte" sends syncToCloud through the request popup, "Nein" nothing.
    void offerAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("yes") << 1 << 1;
        QTest::newRow("no") << 0 << 0;
    }
    void offerAnswer()
    {
        QFETCH(int, answer);
        QFETCH(int, sent);
        db->SetCloudStatus("500", "20", "5");
        QCOMPARE(window.questions.size(), 1);
        // Plays the user's click. The number is the one of the pressed button, 1 for yes and 0 for
        // no, and the request must be sent from inside this call.
        window.questions.first().onAnswer(answer);
        QCOMPARE(window.feedbackRequests.size(), sent);
        if (!sent)
            return;
        QCOMPARE(window.feedbackRequests.first(), QJsonObject({{"actionName", "syncToCloud"}}));
        QCOMPARE(window.feedbackTexts,
                 QStringList({"synchronisiere mit der Cloud...", "Alle Daten erfolgreich synchronisiert",
                              "Fehler beim synchronisieren"}));
    }

    // Calls the slot behind the answer directly, with the same numbers as the buttons: 0 sends
    // nothing, 1 sends one request.
    void syncCommand()
    {
        db->SyncToCloud(0);
        QVERIFY(window.feedbackRequests.isEmpty());
        db->SyncToCloud(1);
        QCOMPARE(window.feedbackRequests, QList<QJsonObject>{QJsonObject({{"actionName", "syncToCloud"}})});
    }

    // A new process loads the figures once; before that it counts as online.
    void figuresInANewProcess()
    {
        db->SetCloudStatus("-1", "-1", "-1");
        // Drops what the first instance held in memory, so the -1 figures now exist in the file
        // alone. The pointer has to be taken anew because the old instance is gone.
        db = TestDatabase::reopen();
        QVERIFY(db->IsUserOnline()); // nothing loaded yet
        // This first read loads the figures, and the online state follows from them: the same
        // question that was answered with true a line earlier gives false afterwards.
        QCOMPARE(figures(db), QStringList({"-1", "-1", "-1"}));
        QVERIFY(!db->IsUserOnline());
        Database::SetDBSettings("fw_quota", "900"); // another process writes
        // The figures loaded before are kept, so the 900 is not seen here although the settings
        // already have it, as the next check shows.
        QCOMPARE(figures(db), QStringList({"-1", "-1", "-1"}));
        QCOMPARE(Database::GetDBSettings("fw_quota"), QStringLiteral("900"));
    }

    // The recorder has no window: the figures are kept, the offer waits for the window.
    void noWindowNoOffer()
    {
        AppHooks::install(nullptr);
        QSignalSpy changed(db, &Database::cloudStatusChanged);
        db->SetCloudStatus("500", "20", "5");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedFigures(), QStringList({"500", "20", "5"}));
        // Without a hook the mark must stay unset. If it were written here, the window would find
        // the offer already made and the user would never see it.
        QCOMPARE(Database::GetDBSettings("CFG_already_synced_cloud_user"), QString());
        db->SyncToCloud(1); // nothing to show it: nothing happens

        AppHooks::install(&window);
        // The same figures again, now with a window: the offer depends on the missing mark and not
        // on a change of the quota.
        db->SetCloudStatus("500", "20", "5");
        QCOMPARE(window.questions.size(), 1);
        QCOMPARE(Database::GetDBSettings("CFG_already_synced_cloud_user"), QStringLiteral("ja"));
    }
};

HALVANA_TEST_MAIN_CORE(tst_cloudstatus)
#include "tst_cloudstatus.moc"
