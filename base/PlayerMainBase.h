#pragma once
#include <QImage>
#include <QJsonObject>
#include <QString>

// Program-wide statics of the main window, usable with no window and no QApplication.
// The main window class derives from this, so PlayerMain::secToTimeString etc. work as written.
class PlayerMainBase
{
public:
    // The sizes in the code are those of a standard desktop at zoom 100: Linux's standard logical
    // DPI, 96, where zoom 100 gives every size as written. A screen at another DPI, or another
    // zoom, scales every size by dpi / kStandardDpi x zoom / 100.
    static constexpr double kStandardDpi = 96.0;

    // Pixel size scaled to the primary screen's logical dpi and the zoom percent (see kStandardDpi).
    static int scaleToSystem(int v);
    static int scaleToSystem(int v, double logicalDpi, int zoomPercent);
    // "h:mm:ss", hours not filled.
    static QString secToTimeString(int secs);
    // Every pixel equal to `from` (alpha included) becomes `to`.
    static void replaceColor(QImage& image, unsigned int from, unsigned int to);
    // Cuts the uniform bands above and below the content.
    static QImage removeEmptyPartsFromImage(QImage image);
    // The program's percent decoder for playlist entries.
    static QString Url_Decode(QString text);

    // Starting with the desktop session is not offered: the option is only stored.
    static void AddPlayerToAutostart(bool on);

    // A server action whose reply is dropped (defined with the web-interface client).
    static void postData(const QJsonObject& request);
    // The recorder's next-date rule: keeps weekly and monthly rules two recordings ahead (defined in service/).
    static void computeManuelPeriodicalRecordings();
    // Gives recordings still marked running after their end the status their files show:
    // finished, ended early, or failed when there is none (defined in service/).
    static void checkDeadRunningRecordings();
};
