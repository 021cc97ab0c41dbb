#pragma once
#include "ViewTestUtil.h"

#include "../ui/FakeContentHooks.h"
#include "../ui/PopupTestHost.h"
#include "kit/LinkOpener.h"
#include "support/TestPortal.h"

#include "kit/Label.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupRegistry.h"
#include "kit/serverResponseFeedback.h"
#include "views/masterDetails.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>

// The window as the detail panes see it: calls recorded, the open popups closed for real.
class PaneShell : public FakeShell
{
public:
    QWidget* host = nullptr;
    // Panes play rows of the store's detail models: recorded by id.
    void playIndex(const QModelIndex& index, const QModelIndex& seq) override
    {
        calls << QStringLiteral("play id %1%2").arg(index.data(Qt::UserRole).toString(), seq.isValid() ? " seq" : "");
    }
    void closePopUps() override
    {
        calls << "close";
        ShellHooks::closePopUps();
    }
    void favoritesChanged() override { calls << "favorites"; }
    void reloadContent() override { calls << "reload"; }
    void setModelData(const QModelIndex&, const QVariant& value, int role) override
    {
        calls << QStringLiteral("data %1 %2").arg(role).arg(value.toString());
    }
    QWidget* mainWindow() const override { return host; }
    QWidget* contentHost() const override { return host; }
};

namespace PaneTest {
// What a pane gets to open (its answer, layout and grow) and popups to close: a few hundred ms on
// an idle machine, but it went past Qt Test's 5 s default under the sanitizers on a loaded one.
constexpr int kPaneMs = 20000;

// Opened: grown and showing its content.
inline bool isOpen(masterDetails* pane)
{
    return pane && pane->isVisible() && !pane->isAnimating() && pane->contentWidget()->isVisible();
}

// Waits until the pane shows its details and has opened; false if it does not (or goes away),
// with what it was doing instead.
inline bool waitOpen(masterDetails* pane)
{
    QPointer<masterDetails> p = pane;
    if (QTest::qWaitFor([p] { return p && p->detailsShown() && isOpen(p); }, kPaneMs))
        return true;
    if (!p)
        qWarning("pane: gone before it opened");
    else
        qWarning("pane: not open after %d ms: details %d, visible %d, animating %d, content visible %d", kPaneMs,
                 p->detailsShown(), p->isVisible(), p->isAnimating(), p->contentWidget()->isVisible());
    return false;
}

// "caption code" of each function button, hidden ones marked.
inline QStringList buttons(masterDetails* pane)
{
    QStringList out;
    for (Label* b : pane->functionButtons())
        out << QStringLiteral("%1 %2%3").arg(b->text()).arg(b->fkt).arg(b->isHidden() ? QStringLiteral(" hidden")
                                                                                      : QString());
    return out;
}

inline Label* button(masterDetails* pane, int code)
{
    for (Label* b : pane->functionButtons())
        if (b->fkt == code)
            return b;
    return nullptr;
}

inline void click(masterDetails* pane, int code)
{
    Label* b = button(pane, code);
    QVERIFY2(b, qPrintable(QStringLiteral("no button %1").arg(code)));
    QTest::mouseClick(b, Qt::LeftButton);
}

// Whether a screen reader walking down from root's window finds an object of that name.
inline bool reachable(QAccessibleInterface* node, const QString& name, int depth = 0)
{
    if (!node || depth > 40)
        return false;
    if (node->text(QAccessible::Name) == name)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (reachable(node->child(i), name, depth + 1))
            return true;
    return false;
}

inline bool reachable(QWidget* root, const QString& name)
{
    return reachable(QAccessible::queryAccessibleInterface(root->window()), name);
}

inline serverResponseFeedback* feedback()
{
    for (QWidget* w : PopupRegistry::instance()->popups())
        if (auto* f = qobject_cast<serverResponseFeedback*>(w))
            return f;
    return nullptr;
}

inline PlayerPopup* message()
{
    for (QWidget* w : PopupRegistry::instance()->popups())
        if (auto* p = qobject_cast<PlayerPopup*>(w))
            return p;
    return nullptr;
}

// The requests of one action the simulator saw, without the envelope and the action name.
inline QList<QJsonObject> sent(const TestServer& portal, const QString& action)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : TestPortal::requests(portal, action)) {
        QJsonObject o = v.toObject().value("json").toObject();
        for (const char* key :
             {"client", "platform", "skin_id", "client_id", "pixelRatio", "anz_items", "user", "pw", "actionName"})
            o.remove(key);
        out << o;
    }
    return out;
}
}

// What every pane test sets up: the window the panes open over, the portal simulator, the shell
// and content hooks, and the pages that would have opened.
struct PaneFixture
{
    TestServer portal{"portal_sim.py"};
    PopupTestHost host;
    PaneShell shell;
    FakeContentHooks* hooks = nullptr;
    QList<QUrl> opened;

    // initTestCase: false (with the reason in the log) when something did not start.
    bool setUp()
    {
        ViewTest::setUpWindowLayer();
        PopupTest::standardZoom();
        if (!TestPortal::start(portal)) {
            qWarning("%s", qPrintable(portal.errorText()));
            return false;
        }
        if (!host.showActive())
            return false;
        shell.host = &host;
        ShellHooks::install(&shell);
        hooks = new FakeContentHooks(&host);
        AppHooks::install(hooks);
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        return true;
    }

    // cleanupTestCase
    void tearDown()
    {
        LinkOpener::setHandler({});
        AppHooks::install(nullptr);
        ShellHooks::install(nullptr);
        delete hooks;
        hooks = nullptr;
    }

    // init: a fresh portal, nothing recorded, the pointer away from every popup.
    void reset()
    {
        PopupTest::pointerAway();
        portal.post("/_sim/reset", "{}");
        shell.calls.clear();
        opened.clear();
    }

    // cleanup: every popup closed and gone.
    static bool closeAll()
    {
        PopupRegistry::instance()->closeAll();
        return QTest::qWaitFor([] { return PopupRegistry::instance()->popups().isEmpty(); }, PaneTest::kPaneMs);
    }

    // The one page opened: its path and query on the portal, or the whole address elsewhere;
    // empty when nothing (or more than one) opened.
    QString openedPage() const
    {
        if (opened.size() != 1)
            return QString();
        const QUrl url = opened.first();
        if (url.host() == PortalUrl::base().host() && url.port() == PortalUrl::base().port())
            return url.path() + '?' + url.query(QUrl::FullyEncoded);
        return url.toString();
    }
};
