// The image manager is deleted while the application object still exists: its network manager's
// thread must not deliver events into an application being torn down (a crash at exit).
// A main of its own, as the application object's end is what is tested.
#include "data/ImageManager.h"
#include "support/TestEnv.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    bool deleted = false;
    bool applicationThere = false;
    {
        QCoreApplication app(argc, argv);
        QObject::connect(ImageManager::instance(), &QObject::destroyed, [&] {
            deleted = true;
            applicationThere = QCoreApplication::instance() != nullptr;
        });
    }
    if (!deleted || !applicationThere) {
        std::fprintf(stderr, "FAIL: the image manager %s\n",
                     deleted ? "was deleted after the application object" : "outlived the application object");
        return 1;
    }
    std::printf("PASS: the image manager went before the application object\n");
    return 0;
}
