#pragma once
#include "ViewTestUtil.h"

#include "../ui/PopupTestHost.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "views/masterDetails.h"

#include <QList>
#include <QUrl>

// What the pane tests share: a window for the panes, a shell that records plays and closes the
// open popups as the main window does, and the folders and links the panes open.
namespace PaneTest {

class Shell : public FakeShell
{
public:
    QWidget* host = nullptr;
    void closePopUps() override
    {
        calls << "close";
        ShellHooks::closePopUps();
    }
    // "play <id> <sequence: its episode title, else its id>"
    void playIndex(const QModelIndex& index, const QModelIndex& seq) override
    {
        QString second = seq.data(kalvoroDataModel::EpisodeTitleRole).toString();
        if (second.isEmpty())
            second = seq.data(kalvoroDataModel::IdRole).toString();
        calls << QStringLiteral("play %1 %2").arg(index.data(kalvoroDataModel::IdRole).toString(), second);
    }
    QWidget* mainWindow() const override { return host; }
    QWidget* contentHost() const override { return host; }
};

// Base of the pane tests: call setUpPanes from initTestCase, tearDownPanes from cleanupTestCase
// and closePanes from cleanup.
class Base : public QObject
{
protected:
    PopupTestHost host;
    Shell shell;
    QList<QUrl> opened;

    bool setUpPanes()
    {
        ViewTest::setUpWindowLayer();
        shell.host = &host;
        ShellHooks::install(&shell);
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        PopupTest::standardZoom();
        return host.showActive();
    }
    void tearDownPanes()
    {
        LinkOpener::setHandler({});
        ShellHooks::install(nullptr);
    }
    void forget()
    {
        shell.calls.clear();
        opened.clear();
    }
    // Every pane and popup closed and gone.
    void closePanes()
    {
        ShellHooks::instance()->closePopUps();
        QTRY_VERIFY(host.findChildren<popupWnd*>().isEmpty());
    }
};

inline QStringList captions(const masterDetails* pane)
{
    QStringList out;
    for (const Label* b : pane->functionButtons())
        out << b->text();
    return out;
}

inline Label* button(const masterDetails* pane, const QString& caption)
{
    for (Label* b : pane->functionButtons()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}
}
