/*
 * Storage and start values of the shared globals; the eight-digit colours are #AARRGGBB, so bb
 * makes both backgrounds translucent (alpha 187 of 255).
 */
#include "base/Globals.h"

bool gLiveStreamScanner = false;
QString gUpdate_file;
int gOpenGlMode = 0;
QString normalFont;
QString boldFont;
QString listeFont;

QColor schriftSelect(QStringLiteral("#f5a774"));
QColor schriftUnselect(QStringLiteral("#fa7824"));
QColor background(QStringLiteral("#bb3d2c54"));
QColor background_player(QStringLiteral("#bb332548"));
QColor fillLogo(QStringLiteral("#ffffff"));
