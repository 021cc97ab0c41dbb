#pragma once
#include <QStringList>

// The program's own fonts: the three faces of the resource bundle. The window's start and every
// widget test load them before the first widget, so that texts draw in them and never in whatever
// family the machine lists first (which a font with an empty family name would take).
class ProgramFonts
{
public:
    // Registers the faces once per process, sets normalFont, boldFont and listeFont, and makes the
    // normal face the application's default font (widgets without a font of their own), keeping the
    // desktop's size. Needs the application object. A face missing from the bundle leaves the
    // default font's family in its global, never an empty name.
    static void load();
    // The families load() set, each once; empty before it.
    static QStringList families();
};
