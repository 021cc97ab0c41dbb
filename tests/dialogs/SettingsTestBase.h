#pragma once
#include "../ui/PopupTestHost.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "dialogs/FolderChooser.h"
#include "dialogs/settings.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "shell/GuiHooks.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

// Counts what the dialog asks of the main window.
class CountingShell : public ShellHooks
{
public:
    int themeChanges = 0;
    int plusChanges = 0;
    void onThemeChanged() override { ++themeChanges; }
    void onPlusChanged() override { ++plusChanges; }
};

// Answers the folder chooser as told: a path, or an empty text for Cancel.
class FakeChooser : public FolderChooser
{
public:
    QString answer;
    QString askedTitle;
    QString askedStart;
    int asked = 0;
    QString chooseFolder(QWidget*, const QString& title, const QString& start) override
    {
        ++asked;
        askedTitle = title;
        askedStart = start;
        return answer;
    }
};

namespace SettingsTest {
// Every row of the settings table.
inline QMap<QString, QString> sysVal()
{
    QMap<QString, QString> rows;
    QSqlQuery q;
    q.exec(QStringLiteral("select key, value from sys_val order by rowid"));
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toString());
    return rows;
}

inline QString stored(const QString& key)
{
    return sysVal().value(key);
}

inline QString documents(const QString& name)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) + QLatin1Char('/')
           + name;
}

// Waits until a timer started now with this delay has fired: every timer of the same delay
// started earlier has fired too.
inline bool passDelay(int ms)
{
    QTimer sentinel;
    sentinel.setSingleShot(true);
    QSignalSpy fired(&sentinel, &QTimer::timeout);
    sentinel.start(ms);
    return fired.wait(ms + 5000);
}
}

// A bare host window with the window's popup hooks and a counting shell; every test gets an
// empty store, a fake keyring and an empty documents folder.
class SettingsFixture
{
protected:
    PopupTestHost host;
    GuiHooks hooks{&host};
    CountingShell shell;
    FakeChooser chooser;

    settings* open()
    {
        settings* dialog = settings::instance(&host);
        return dialog;
    }

    static void closeAll()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        QVERIFY(g_settings == nullptr);
    }

    void baseInitTestCase()
    {
        AppHooks::install(&hooks);
        ShellHooks::install(&shell);
        FolderChooser::install(&chooser);
        QVERIFY(host.showActive());
    }

    static void baseCleanupTestCase()
    {
        AppHooks::install(nullptr);
        ShellHooks::install(nullptr);
        FolderChooser::install(nullptr);
    }

    void baseInit()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        TestDatabase::fresh();
        settingsBase::setTheme(QStringLiteral("Dark"));
        QSqlQuery q;
        q.exec(QStringLiteral("delete from sys_val where key='gn_getTheme'"));
        shell.themeChanges = 0;
        shell.plusChanges = 0;
        chooser = FakeChooser();
        PopupTest::pointerAway();
    }
};
