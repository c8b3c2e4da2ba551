// Test main for the error dialog tests: offscreen unless told otherwise, with the
// library's application object created before the first test.
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include <QtGlobal>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::Instance();
    return RUN_ALL_TESTS();
}
