#include "base/ProgramFonts.h"

#include "base/Globals.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QResource>

namespace {
bool loaded = false;

QString registeredFamily(const char* path)
{
    // The fonts are stored uncompressed (Resources/CMakeLists.txt): registered in place, their
    // bytes stay in the executable's mapped file instead of a heap copy per font (0.7 MB each).
    const QResource resource(QString::fromLatin1(path));
    const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                       ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                           reinterpret_cast<const char*>(resource.data()), int(resource.size())))
                       : QFontDatabase::addApplicationFont(resource.fileName());
    return QFontDatabase::applicationFontFamilies(id).value(0);
}
}

void ProgramFonts::load()
{
    if (loaded)
        return;
    loaded = true;
    // The family the default font resolves to, not its alias ("Sans Serif").
    const QString fallback = QFontInfo(QGuiApplication::font()).family();
    auto family = [&fallback](const char* path) {
        const QString name = registeredFamily(path);
        return name.isEmpty() ? fallback : name;
    };
    normalFont = family(":/Images/fonts/rotsan.ttf");
    boldFont = family(":/Images/fonts/rotsanb.ttf");
    listeFont = family(":/Images/fonts/verdana.ttf");

    QFont font = QGuiApplication::font();
    font.setFamily(normalFont);
    QGuiApplication::setFont(font);
}

QStringList ProgramFonts::families()
{
    QStringList names;
    for (const QString* name : {&normalFont, &boldFont, &listeFont})
        if (!name->isEmpty() && !names.contains(*name))
            names << *name;
    return names;
}
