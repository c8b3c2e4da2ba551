// Test main for widget tests: runs offscreen unless told otherwise, with the library's
// application object created before the first test.
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
// The system's font and message-bus libraries keep memory they never free; the leak
// checker would fail every windowed test program on it at exit.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::instance();
    return RUN_ALL_TESTS();
}
