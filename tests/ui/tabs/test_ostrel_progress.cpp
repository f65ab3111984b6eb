// The query tab while distribution predictions are under way: the busy button and cursor, the
// steps it names for the status bar, and a second press that shares the first one's calibration.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QtTest/QTest>

#include "ostrel_test_support.h"
#include "vorla/decorators.h"

namespace vorla::ui::tabs::testing {
namespace {

constexpr int kTimeoutMs = 60000;

// A tab over a model of its own, with caches no other test has filled (the bootstrap count is
// content), whose status messages are recorded.
class OstrelProgress : public OstrelTest {
protected:
    std::unique_ptr<Ostrel> coldTab(std::int64_t bootstraps) {
        auto record = recordCopy();
        record->database.kovra.bootstraps = bootstraps;
        auto tab = makeTab(models::makeModel(record));
        QObject::connect(tab.get(), &Ostrel::statusChanged, &receiver,
                         [this](const QString& status) { statuses.push_back(status.toStdString()); });
        QObject::connect(tab.get(), &Ostrel::codeAwaited, &receiver, [this] { ++scripts; });
        return tab;
    }

    static bool busyLooking(const Ostrel& tab) {
        return tab.kovraPredictButton()->text() == QStringLiteral("Predicting…") &&
               tab.cursor().shape() == Qt::BusyCursor;
    }
    static bool idleLooking(const Ostrel& tab) {
        return tab.kovraPredictButton()->text() == QStringLiteral("Predict") &&
               tab.cursor().shape() == Qt::ArrowCursor;
    }

    QObject receiver;
    std::vector<std::string> statuses;
    int scripts = 0;
};

TEST_F(OstrelProgress, ARunShowsItsStepsUntilItsScriptHasEnded) {
    auto tab = coldTab(997);
    tab->kovraOutputPropertyComboBox()->setCurrentText("qnet");
    ASSERT_TRUE(idleLooking(*tab));
    tab->kovraPredictButton()->click();
    EXPECT_TRUE(tab->predicting());
    EXPECT_TRUE(busyLooking(*tab));
    EXPECT_TRUE(tab->kovraPredictButton()->isEnabled()) << "a second press may wait for the first";

    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts == 1; }, kTimeoutMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !statuses.empty() && statuses.back() == "Drawing"; }, kTimeoutMs));
    QTest::qWait(50);  // the run's end arrives: the script is still to run
    EXPECT_TRUE(tab->predicting());
    EXPECT_TRUE(busyLooking(*tab));

    // The console redraws when it is handed the script, which may wait behind other code.
    tab->calvero()->draw();
    EXPECT_TRUE(tab->predicting()) << "a redraw is no sign that the script has run";
    EXPECT_TRUE(busyLooking(*tab));

    tab->scriptEnded();  // as the application does once the console's request has ended
    EXPECT_FALSE(tab->predicting());
    EXPECT_TRUE(idleLooking(*tab));
    EXPECT_TRUE(warnings.empty());

    std::vector<std::string> expected{"Predicting qnet"};
    const auto& variables = database().kovra.inputs;
    for (std::size_t i = 0; i < variables.size(); ++i)
        expected.push_back("Calibrating " + variables[i] + ", " + std::to_string(i + 1) + " of " +
                           std::to_string(variables.size()));
    expected.insert(expected.end(), {"Bootstrapping the correlations", "Drawing", ""});
    EXPECT_EQ(statuses, expected);
}

TEST_F(OstrelProgress, ASecondPressWaitsForTheCalibrationTheFirstStarted) {
    auto tab = coldTab(996);
    tab->kovraOutputPropertyComboBox()->setCurrentText("su");
    tab->kovraPredictButton()->click();
    addInput(*tab, "w");  // other inputs: the second run is no cache hit of the first
    tab->kovraOutputPropertyComboBox()->setCurrentText("su");
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts == 2; }, kTimeoutMs));
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();  // the runs' ends reach the tab
    tab->scriptEnded();
    EXPECT_TRUE(busyLooking(*tab)) << "the second script is still out";
    tab->scriptEnded();
    EXPECT_TRUE(idleLooking(*tab));
    const auto calibrating = std::count_if(statuses.begin(), statuses.end(), [](const std::string& s) {
        return s.rfind("Calibrating ", 0) == 0;
    });
    EXPECT_EQ(calibrating, static_cast<long>(database().kovra.inputs.size())) << "one calibration for both";
    EXPECT_EQ(statuses.back(), "");
}

// A press while the first run bootstraps starts a run that waits for the same calibration and
// reports no step of its own: the step under way stays shown until the first run draws.
TEST_F(OstrelProgress, ASecondPressKeepsTheStepOfTheCalibrationUnderWay) {
    auto tab = coldTab(994);
    tab->kovraOutputPropertyComboBox()->setCurrentText("qnet");
    const std::string bootstrapping = "Bootstrapping the correlations";
    bool pressed = false;
    std::string afterPress;
    QObject::connect(tab.get(), &Ostrel::statusChanged, &receiver, [&](const QString& status) {
        // Pressed inside the step's report: the first run is at that step, whatever its worker
        // did since.
        if (pressed || status.toStdString() != bootstrapping) return;
        pressed = true;
        tab->kovraOutputPropertyComboBox()->setCurrentText("PI");
        tab->kovraPredictButton()->click();
        afterPress = statuses.back();
    });
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts == 2; }, kTimeoutMs));
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    tab->scriptEnded();
    tab->scriptEnded();
    EXPECT_EQ(afterPress, bootstrapping);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Predicting PI"), 0);
    const auto step = std::find(statuses.begin(), statuses.end(), bootstrapping);
    ASSERT_NE(step, statuses.end());
    const auto next =
        std::find_if(step, statuses.end(), [&](const std::string& s) { return s != bootstrapping; });
    EXPECT_EQ(std::vector<std::string>(next, statuses.end()),
              (std::vector<std::string>{"Drawing", "Drawing", ""}))
        << "the next step is the first run's drawing";
    EXPECT_TRUE(idleLooking(*tab));
}

TEST_F(OstrelProgress, AScriptThatNoConsoleRanEndsTheWaitForItsFigure) {
    auto tab = coldTab(995);
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scripts == 1; }, kTimeoutMs));
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();  // the run's end and its script reach the tab
    ASSERT_TRUE(busyLooking(*tab)) << "waiting for the figure";
    tab->scriptEnded();  // as the application does when no console could take the script
    EXPECT_FALSE(tab->predicting());
    EXPECT_TRUE(idleLooking(*tab));
    EXPECT_EQ(statuses.back(), "");
    tab->scriptEnded();  // one too many changes nothing
    EXPECT_TRUE(idleLooking(*tab));
}

TEST_F(OstrelProgress, AFailedRunIsOverBeforeItsWarningShows) {
    auto record = recordCopy();
    record->database.kovra.optimizer = "NoSuchOptimizer";
    auto tab = makeTab(models::makeModel(record));
    std::vector<bool> busyAtWarning;
    tab->setWarningPresenter([&](const QString&, const QString&) {
        busyAtWarning.push_back(tab->predicting() || !idleLooking(*tab));
    });
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !busyAtWarning.empty(); }, kTimeoutMs));
    EXPECT_EQ(busyAtWarning, std::vector<bool>{false});
}

}  // namespace
}  // namespace vorla::ui::tabs::testing
