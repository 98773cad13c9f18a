#pragma once

#include <QApplication>
#include <QTest>

#include "gui/QuimbApplication.h"

// QTEST_MAIN, with the process prepared the way the program prepares it (web engine settings),
// in Chinese, the texts the tests read.
#define QUIMB_GUI_TEST_MAIN(TestClass)          \
    int main(int argc, char** argv) {           \
        QuimbApplication::prepareProcess();     \
        /* the tests' own hosts alone */        \
        qputenv("QUIMB_LOCAL_SOURCES", "off");  \
        qputenv("QUIMB_LANG", "zh");            \
        QApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
