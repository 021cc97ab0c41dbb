#pragma once
#include <QString>

// Gives the test process its own HOME and XDG folders (so nothing of the user's is
// touched) and the offscreen platform. Called by the test main before the application object.
namespace TestEnv {
void setUp();
QString home();        // the temporary HOME of this test process
QString sourceDir();   // the source tree (tools/, tests/)
QString fixturesDir(); // the generated audio fixtures
QString fixture(const QString& name);
QString programPath(); // the built halvanaRecorder
// True when the private sound server of the test command is reachable; a skip message otherwise.
bool privatePulseAvailable(QString* why = nullptr);
}
