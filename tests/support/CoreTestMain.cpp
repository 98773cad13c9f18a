// GoogleTest's main with a QCoreApplication, so that tests can run the event loop and receive
// queued signals. The tests read the Chinese texts, and the programs they start inherit it.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    qputenv("QUIMB_LANG", "zh");
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
