#pragma once
#include <QColor>
#include <QString>

// Program-wide globals set at start-up (the window) or left at their defaults (the recorder).
extern bool gLiveStreamScanner; // stream-test mode: "streamchecker.txt" beside the executable
extern QString gUpdate_file;    // the new version's file, set by the version check
extern int gOpenGlMode;         // 2: software OpenGL for the window, else desktop OpenGL
extern QString normalFont;      // family names of the resource fonts
extern QString boldFont;
extern QString listeFont;

// Theme colours, set together by the settings accessors' setTheme.
extern QColor schriftSelect;
extern QColor schriftUnselect;
extern QColor background;
extern QColor background_player;
extern QColor fillLogo;
