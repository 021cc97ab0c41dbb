/*
 * Finds the module file in a list of folders, loads it through QPluginLoader and keeps the
 * resulting SplashWeb in gModule. Once that pointer is set, load answers from it without
 * searching, so a later setSearchPath changes nothing for this process. A failed load stores
 * nothing, and the next call searches again.
 */
#include "splashweb/SplashWebLoader.h"

#include "splashweb/SplashWeb.h"
#include "splashweb/SplashWebPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {
// Empty means the default folders, which searchPath then works out anew on each call.
QStringList gSearchPath;
SplashWeb* gModule = nullptr;
}

QString SplashWebLoader::fileName()
{
    return QStringLiteral(HALVANA_SPLASHWEB_FILE);
}

QStringList SplashWebLoader::searchPath()
{
    if (!gSearchPath.isEmpty())
        return gSearchPath;
    const QDir bin(QCoreApplication::applicationDirPath());
    QStringList folders;
    for (const QString& folder : {bin.path(), bin.filePath(QStringLiteral(HALVANA_SPLASHWEB_FROM_BIN)),
                                  QStringLiteral(HALVANA_SPLASHWEB_BUILD_DIR)}) {
        // Cleaning first lets the duplicate check compare like with like: "/opt/a/bin/../lib" and
        // "/opt/a/lib" count as one folder, so a broken module there is tried and reported once.
        const QString clean = QDir::cleanPath(folder);
        if (!folders.contains(clean))
            folders.append(clean);
    }
    return folders;
}

void SplashWebLoader::setSearchPath(const QStringList& folders)
{
    gSearchPath = folders;
}

SplashWeb* SplashWebLoader::load(QString* error)
{
    if (gModule)
        return gModule;
    QStringList failures;
    for (const QString& folder : searchPath()) {
        const QString path = QDir(folder).filePath(fileName());
        if (!QFileInfo(path).isFile())
            continue;
        // The loader's end leaves the library loaded; it stays whatever happens here.
        QPluginLoader loader(path);
        QObject* root = loader.instance();
        if (auto* module = qobject_cast<SplashWeb*>(root)) {
            gModule = module;
            return module;
        }
        // A file that exists but does not fit does not end the search; the next folder may still
        // hold a usable one. The reasons reach the caller only if no folder succeeds.
        failures.append(path + QStringLiteral(": ")
                        + (root ? QStringLiteral("not a splash module of this version") : loader.errorString()));
    }
    if (error)
        *error = failures.isEmpty()
                     ? fileName() + QStringLiteral(" not found in ") + searchPath().join(QLatin1String(", "))
                     : failures.join(QLatin1String("; "));
    return nullptr;
}

bool SplashWebLoader::loaded()
{
    return gModule != nullptr;
}
