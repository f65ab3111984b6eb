// The console under an application object that is not the framework's own (a host program made a
// plain QApplication before the console): the busy tick cannot tell whether the running code was
// called back by Qt from inside an event, so it processes no events while code runs. Processing
// them in the middle of a layout (a figure tab inserted, its canvas's resize handler in Python)
// crashed such a host now and then.
#include <clocale>

#include <gtest/gtest.h>

#include <QApplication>

#include "console_environment.h"

namespace vorla::ui::console {
namespace {

TEST(ConsoleUnderAForeignApplication, TheBusyTickProcessesNoEventsWhileCodeRuns) {
    ASSERT_GT(testing::manager().busyTickInterval().count(), 0);
    auto console = testing::makeConsole<ConsoleWidget>();
    console->execute(testing::eventInsideHandlerCell());
    EXPECT_EQ(testing::evaluate("tick_log"), "['handler', 'cell']") << console->outputText().toStdString();
    EXPECT_TRUE(testing::waitUntil([] { return testing::evaluate("len(tick_log)") == "3"; }))
        << "the event comes once the code has ended";
}

}  // namespace
}  // namespace vorla::ui::console

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
