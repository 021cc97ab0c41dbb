#pragma once
#include <QString>

// Titles come from stations, feeds and files: whatever bytes their makers sent. Before a title
// is shown it loses the control characters that a label would draw as boxes or that could
// break the line (BEL, ESC, C1 codes, lone surrogates); line breaks and tabs become one blank.
namespace TitleText {
QString shown(const QString& title);
}
