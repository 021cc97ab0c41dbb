#pragma once
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The one way a URL or a folder leaves the program for the desktop: web pages with http or
// https and a host, folders only when they exist. Everything else is refused and logged;
// nothing goes through a shell, and no file is opened.
class LinkOpener
{
public:
    static bool openUrl(const QUrl& url);
    // For a click of the user: as openUrl, and when nothing takes the link an error popup over
    // parent's window says so.
    static bool openUrlFor(QWidget* parent, const QUrl& url);
    // Opens an existing directory in the file manager; a file or a missing path is refused.
    static bool openFolder(const QString& path);
    // A page of the portal by its path (PortalUrl::page).
    static bool openPortalPage(const QString& path);

    static bool isWebUrl(const QUrl& url);

    // What finally opens an accepted URL (QDesktopServices by default); tests record instead.
    using Handler = std::function<bool(const QUrl&)>;
    static void setHandler(Handler handler); // an empty handler restores the default
};
