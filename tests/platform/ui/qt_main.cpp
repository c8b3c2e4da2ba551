// Test main for widget tests: runs offscreen unless told otherwise, with the library's
// application object created before the first test.
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stays on; the system libraries' memory kept until exit (fonts,
// message bus, platform plugin) is listed in the one suppressions file, which also
// applies when the program runs outside ctest (test discovery, a direct run).
extern "C" const char* __lsan_default_options() {
    return "suppressions=" KERAN_LSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::Instance();
    return RUN_ALL_TESTS();
}
