#pragma once
#include "base/ProgramFonts.h"
#include "support/FontCheck.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtTest>

// Test mains that give every test process its own HOME/XDG folders before the application starts.
// CORE: a QCoreApplication (as in the recorder: no widgets, no display). GUI: offscreen QApplication
// (or the X server of run-xvfb.sh) at a stated logical DPI, drawing with the program's fonts.
#define HALVANA_TEST_MAIN_CORE(TestObject)                            \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        TestEnv::setUp();                                             \
        QCoreApplication app(argc, argv);                             \
        TestObject tc;                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                    \
        return QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv)); \
    }

namespace TestMain {
// Before the first widget, as the window's start does: the program's fonts, and the check that
// every shown widget draws in them.
inline void useProgramFonts()
{
    ProgramFonts::load();
    FontCheck::install(ProgramFonts::families());
}
}

// GUI tests state the logical DPI they run at (the screen reports it to scaleToSystem and to
// fonts); TestEnv::kStandardDpi, Linux's standard, gives every size as written at zoom 100.
#define HALVANA_TEST_MAIN_GUI_AT_DPI(TestObject, dpi)                                      \
    int main(int argc, char** argv)                                                        \
    {                                                                                      \
        TestEnv::setUp();                                                                  \
        TestEnv::setLogicalDpi(dpi);                                                       \
        QApplication app(argc, argv);                                                      \
        TestMain::useProgramFonts();                                                       \
        TestObject tc;                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                         \
        return FontCheck::exitCode(QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv))); \
    }

#define HALVANA_TEST_MAIN_GUI(TestObject) HALVANA_TEST_MAIN_GUI_AT_DPI(TestObject, TestEnv::kStandardDpi)
