#pragma once
#include <QString>
#include <QStringList>

class QObject;

// Gives the test process its own HOME and XDG folders (so nothing of the user's is
// touched) and the offscreen platform. Called by the test main before the application object.
namespace TestEnv {
void setUp();
// Linux's standard logical DPI: at it and zoom 100, scaleToSystem gives every size as written.
constexpr int kStandardDpi = 96;
// The logical DPI the screen reports to this process (offscreen and Xvfb report 100 by
// themselves). Must run before the application object is built.
void setLogicalDpi(int dpi);
QString home();        // the temporary HOME of this test process
QString sourceDir();   // the source tree (tools/, tests/)
QString python();      // the interpreter that runs the tools/ servers
QString fixturesDir(); // the generated audio fixtures
QString fixture(const QString& name);
QString programPath(); // the built halvanaRecorder
// True when the private sound server of the test command is reachable; a skip message otherwise.
bool privatePulseAvailable(QString* why = nullptr);
// The test's command line; with HALVANA_TEST_PART=k/n (a long test run as n CTest entries) and no
// test functions named on it, the k-th of every n test functions (in their order) are added.
QStringList arguments(const QObject& test, int argc, char** argv);
}
