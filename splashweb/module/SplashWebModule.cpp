// The module's entry: QPluginLoader makes one SplashWebModule, through which the program makes
// the splash's web views.
#include "splashweb/SplashWeb.h"
#include "splashweb/module/WebEnginePage.h"

#include <QObject>
#include <QQuickWindow>
#include <QWebEngineView>

class SplashWebModule
    : public QObject
    , public SplashWeb
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HALVANA_SPLASHWEB_IID)
    Q_INTERFACES(SplashWeb)
public:
    SplashWebModule()
    {
        // The program's windows are raster only (no OpenGL driver loaded while playing): the view
        // draws through Qt Quick's software renderer, with which the web engine composites in
        // software too. Set before the first view, whose Qt Quick scene picks its renderer once.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }

    QWidget* createView(QWidget* parent, QObject* pageOwner, const Hooks& hooks) override
    {
        auto* page = new WebEnginePage(hooks, pageOwner);
        page->init();
        auto* view = new QWebEngineView(parent);
        view->setPage(page);
        view->setContextMenuPolicy(Qt::NoContextMenu);
        if (hooks.processEnded)
            connect(page, &QWebEnginePage::renderProcessTerminated, view, [ended = hooks.processEnded] { ended(); });
        if (hooks.titleChanged)
            connect(view, &QWebEngineView::titleChanged, view,
                    [changed = hooks.titleChanged](const QString& title) { changed(title); });
        return view;
    }

    void load(QWidget* view, const QUrl& url) override
    {
        if (auto* web = qobject_cast<QWebEngineView*>(view))
            web->load(url);
    }
};

#include "SplashWebModule.moc"
