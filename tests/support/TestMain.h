#pragma once
#include "support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtTest>

// Test mains that give every test process its own HOME/XDG folders before the application starts.
// CORE: a QCoreApplication (as in the recorder: no widgets, no display). GUI: offscreen QApplication.
#define HALVANA_TEST_MAIN_CORE(TestObject)    \
    int main(int argc, char** argv)           \
    {                                         \
        TestEnv::setUp();                     \
        QCoreApplication app(argc, argv);     \
        TestObject tc;                        \
        QTEST_SET_MAIN_SOURCE_PATH            \
        return QTest::qExec(&tc, argc, argv); \
    }

#define HALVANA_TEST_MAIN_GUI(TestObject)     \
    int main(int argc, char** argv)           \
    {                                         \
        TestEnv::setUp();                     \
        QApplication app(argc, argv);         \
        TestObject tc;                        \
        QTEST_SET_MAIN_SOURCE_PATH            \
        return QTest::qExec(&tc, argc, argv); \
    }
