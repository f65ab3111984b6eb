// The main of the GUI tests: one application object for the whole executable, of the class the
// application itself uses, headless unless the environment names a platform.
#include <clocale>

#include <gtest/gtest.h>

#include "vorla/ui/console/event_depth_application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vorla::ui::console::EventDepthApplication app(argc, argv);
    // QApplication takes the environment's locale for the C library; the tests compare
    // with printf, which must then write numbers with a full stop.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
