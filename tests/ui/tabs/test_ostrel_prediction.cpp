// The query tab's distribution prediction: the band labels, the figure properties, and the two
// signals of a run, their payload, their order, and what happens when a run fails.
#include <any>
#include <chrono>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>

#include "../../support/comma_locale.h"
#include "ostrel_test_support.h"
#include "vorla/core/errors.h"
#include "vorla/decorators.h"

namespace vorla::ui::tabs::testing {
namespace {

using models::DistributionResult;
using models::KOVRAConditionalResult;
using ResultPointer = std::shared_ptr<const KOVRAConditionalResult>;
using PropsPointer = std::shared_ptr<const FigureProperties>;

// An upper limit for the waits, not a delay: each wait ends as soon as its condition holds.
constexpr int kTimeoutMs = 30000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Sets just the three numbers a band label prints; the other fields keep their defaults.
DistributionResult withQuantiles(double lb, double ub, double mean) {
    DistributionResult result;
    result.lb = lb;
    result.ub = ub;
    result.mean = mean;
    return result;
}

TEST(OstrelBandLabel, TwoLinesWithTwoDecimalsAndAFullStop) {
    // The `mean` field is the number printed after the word "median". The cases cover negative
    // numbers, a value that rounds to zero, a large number without an exponent, and non-finite
    // values.
    const struct {
        const char* word;
        double lb, ub, mean;
        const char* expected;
    } cases[] = {
        {"Unconditional", 1.234, 5.678, 3.0, "Unconditional 95% CI \n(lb=1.23, ub=5.68, median=3.00)"},
        {"Conditional", -0.5, -1234567.891, 0.004,
         "Conditional 95% CI \n(lb=-0.50, ub=-1234567.89, median=0.00)"},
        {"Conditional", 1e20, 0.125, 2.675,
         "Conditional 95% CI \n(lb=100000000000000000000.00, ub=0.12, median=2.67)"},
        {"Unconditional", kNaN, kInf, -kInf, "Unconditional 95% CI \n(lb=nan, ub=inf, median=-inf)"},
    };
    // Shared by both passes, so the same exact strings are required before and after the locale
    // change.
    const auto expectAll = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.expected);
            // Rounding follows the stored binary value: 0.125 is an exact tie and goes to the even
            // digit, 0.12, while 2.675 is stored slightly below that number and gives 2.67.
            EXPECT_EQ(Ostrel::bandLabel(c.word, withQuantiles(c.lb, c.ub, c.mean)).toStdString(), c.expected);
        }
    };
    expectAll();
    // The C library follows the environment's locale in a Qt application; the label does not.
    const vorla::testing::CommaDecimalLocale locale;
    // Without a usable comma locale the second pass would prove nothing; the first pass has
    // already run by then.
    if (!locale.active()) GTEST_SKIP() << locale.reason();
    expectAll();
}

TEST(OstrelFigureProperties, LabelsFromKeyUnitAndBothBands) {
    KOVRAConditionalResult result;
    result.unconditioning = withQuantiles(1.234, 5.678, 3.0);
    result.conditioning = withQuantiles(2.0, 4.0, 3.5);
    // Needs no tab and no model: the labels depend only on the key, the unit and the two bands of
    // the result.
    const PropsPointer props = Ostrel::figureProperties("qnet", "kPa", result);
    EXPECT_EQ(props->xlabel, "qnet (kPa)");
    EXPECT_EQ(props->ylabel, "Probability density function (PDF)");
    // Empty labels are part of the expected output: the title and both mean labels stay blank.
    EXPECT_EQ(props->title, "");
    EXPECT_EQ(props->label_unconditional_pdf, "Unconditional PDF");
    EXPECT_EQ(props->label_unconditional_bounds, "Unconditional 95% CI \n(lb=1.23, ub=5.68, median=3.00)");
    EXPECT_EQ(props->label_unconditional_mean, "");
    EXPECT_EQ(props->label_conditional_pdf, "Conditional PDF");
    EXPECT_EQ(props->label_conditional_bounds, "Conditional 95% CI \n(lb=2.00, ub=4.00, median=3.50)");
    EXPECT_EQ(props->label_conditional_mean, "");
    EXPECT_TRUE(props->legend && props->grid && props->tight_layout);
    EXPECT_TRUE(props->legend_args.empty() && props->grid_args.empty() && props->legend_kwargs.size() == 0 &&
                props->grid_kwargs.size() == 0 && props->tight_layout_kwargs.size() == 0);
    // An empty unit keeps its brackets, so the axis reads "LI ()".
    EXPECT_EQ(Ostrel::figureProperties("LI", "", result)->xlabel, "LI ()");
}

// What reached a receiver in the GUI thread, in arrival order.
struct Received {
    // Holds "context" and "code" only. Failures are kept apart, so an empty `order` means that
    // neither signal of a run arrived, even if the run reported an error.
    std::vector<std::string> order;
    std::vector<python::NamespaceVariables> contexts;
    std::vector<QString> codes;
    std::vector<QString> failures;
};

// The receiver lives in the test's thread, so signals emitted by a worker are queued and the
// lambdas run here when events are processed; the vectors therefore need no lock. `received` is
// held by reference and must exist during every delivery.
void recordSignals(Ostrel& tab, QObject& receiver, Received& received) {
    QObject::connect(&tab, &Ostrel::contextAwaited, &receiver,
                     [&](const python::NamespaceVariables& context) {
                         received.order.push_back("context");
                         received.contexts.push_back(context);
                     });
    QObject::connect(&tab, &Ostrel::codeAwaited, &receiver, [&](const QString& code) {
        received.order.push_back("code");
        received.codes.push_back(code);
    });
    QObject::connect(&tab, &Ostrel::predictionFailed, &receiver,
                     [&](const QString& message) { received.failures.push_back(message); });
}

// The stored type must be exactly `shared_ptr<const T>`, or `any_cast` throws. A value that holds
// no object records a failure and gives null, which callers check before use.
template <class T>
std::shared_ptr<const T> sharedObject(const python::NamespaceValue& value) {
    EXPECT_NE(value.object(), nullptr);
    if (!value.object()) return nullptr;
    return std::any_cast<std::shared_ptr<const T>>(*value.object());
}

// Reads the template as bytes, so line endings stay as they are, and drops a leading byte order
// mark if decoding left one. A file that cannot be opened gives an empty string, which the caller
// must reject.
QString templateSource() {
    std::ifstream file(VORLA_SOURCE_DIR "/src/vorla/templates/kovra.py.in", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    QString source = QString::fromUtf8(text.str());
    if (source.startsWith(QChar(0xFEFF))) source.remove(0, 1);
    return source;
}

TEST_F(OstrelTest, PredictionEmitsTheContextThenTheScript) {
    auto tab = makeTab();
    QObject receiver;
    Received received;
    // Connected before the button is pressed, so no emission can be missed.
    recordSignals(*tab, receiver, received);
    addInput(*tab, "LL");
    addInput(*tab, "w");
    rowAt(tab->inputListWidget(), 0)->setValue(55.0);
    rowAt(tab->inputListWidget(), 1)->setValue(48.5);
    tab->kovraOutputPropertyComboBox()->setCurrentText("qnet");

    tab->kovraPredictButton()->click();
    // The run works in another thread, and its signals arrive only while this wait processes
    // events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.order.size() == 2; }, kTimeoutMs));
    EXPECT_EQ(received.order, (std::vector<std::string>{"context", "code"}));
    EXPECT_TRUE(received.failures.empty());
    EXPECT_TRUE(warnings.empty());

    const python::NamespaceVariables& context = received.contexts.at(0);
    // Two variables exactly, and their positions matter: the tests read the result at index 0 and
    // the figure properties at index 1.
    ASSERT_EQ(context.size(), 2u);
    EXPECT_EQ(context[0].first, "result");
    EXPECT_EQ(context[1].first, "props");
    const ResultPointer result = sharedObject<KOVRAConditionalResult>(context[0].second);
    const PropsPointer props = sharedObject<FigureProperties>(context[1].second);
    ASSERT_TRUE(result && props);

    // The very record of the model's (memoised) map, conditioned on the rows' values.
    const models::KOVRAInputs inputs{{"LL", 55.0}, {"w", 48.5}};
    // Compares pointers, not contents: the tab must pass on the model's own record, and it must
    // have asked with the same inputs to hit the same cached map.
    EXPECT_EQ(result, model()->kovra.predict(inputs)->at("qnet"));
    EXPECT_EQ(result->conditioned_values, inputs);

    EXPECT_EQ(props->xlabel, "qnet (kPa)");
    EXPECT_EQ(props->ylabel, "Probability density function (PDF)");
    // The bounds come from a calibration, so the expected label is put together from the result
    // itself instead of fixed numbers.
    const auto band = [](const char* word, const DistributionResult& d) {
        return std::string(word) + " 95% CI \n(lb=" + twoDecimals(d.lb) + ", ub=" + twoDecimals(d.ub) +
               ", median=" + twoDecimals(d.mean) + ")";
    };
    EXPECT_EQ(props->label_unconditional_bounds, band("Unconditional", result->unconditioning));
    EXPECT_EQ(props->label_conditional_bounds, band("Conditional", result->conditioning));
    EXPECT_EQ(props->label_unconditional_pdf, "Unconditional PDF");
    EXPECT_EQ(props->label_conditional_pdf, "Conditional PDF");
    EXPECT_EQ(props->label_unconditional_mean, "");
    EXPECT_EQ(props->label_conditional_mean, "");
    EXPECT_EQ(props->title, "");

    const QString source = templateSource();
    ASSERT_FALSE(source.isEmpty());
    // The script goes out exactly as the template reads, with nothing filled in; what differs
    // between runs travels in the context.
    EXPECT_EQ(received.codes.at(0), source);
}

TEST_F(OstrelTest, PredictionWithoutInputsGivesEqualBands) {
    auto tab = makeTab();
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);
    tab->kovraOutputPropertyComboBox()->setCurrentText("su");
    tab->predictKOVRA();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.order.size() == 2; }, kTimeoutMs));
    const ResultPointer result = sharedObject<KOVRAConditionalResult>(received.contexts.at(0)[0].second);
    const PropsPointer props = sharedObject<FigureProperties>(received.contexts.at(0)[1].second);
    ASSERT_TRUE(result && props);
    EXPECT_TRUE(result->conditioned_variables.empty());
    // An empty input set is a valid request, and the tab must pass it on as such.
    EXPECT_EQ(result, model()->kovra.predict({})->at("su"));
    EXPECT_EQ(props->xlabel, "su (kPa)");
    const std::string unconditional = props->label_unconditional_bounds;
    const std::string conditional = props->label_conditional_bounds;
    // Cuts off the leading word of each label and compares the rest, that is the bounds and the
    // median to two decimals: with nothing to condition on, both bands coincide.
    EXPECT_EQ(unconditional.substr(std::string("Unconditional").size()),
              conditional.substr(std::string("Conditional").size()));
}

TEST_F(OstrelTest, AFailingRunIsReportedInTheGuiThreadAndEmitsNothing) {
    auto record = recordCopy();
    // The model can be built with this name; the lookup fails only inside the run, on the worker's
    // side.
    record->database.kovra.optimizer = "NoSuchOptimizer";
    auto tab = makeTab(models::makeModel(record));
    QThread* guiThread = QThread::currentThread();
    std::vector<QThread*> warnedIn;
    // Replaces the presenter to note the calling thread as well. It fills plain vectors without a
    // lock, which relies on being called in the GUI thread, as checked below.
    tab->setWarningPresenter([&](const QString& title, const QString& text) {
        warnedIn.push_back(QThread::currentThread());
        warnings.push_back({title, text});
    });
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);

    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings.empty(); }, kTimeoutMs));
    // Once the worker has ended, one more round of events delivers whatever it had queued, so a
    // second warning or a late emission would be counted below.
    EXPECT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnedIn.at(0), guiThread);
    EXPECT_EQ(warnings[0].title, "Error");
    // The dialog text is only searched for the error, while the signal below has to carry the
    // error alone.
    EXPECT_TRUE(warnings[0].text.contains("KeyError: 'NoSuchOptimizer'")) << warnings[0].text.toStdString();
    ASSERT_EQ(received.failures.size(), 1u);
    EXPECT_EQ(received.failures[0], "KeyError: 'NoSuchOptimizer'");
    EXPECT_TRUE(received.order.empty());
}

// A ValueError of the model (here a data row one value short) is shown with its whole message,
// as the model gave it, and nothing goes to the console: no variables, no script, no figure.
TEST_F(OstrelTest, AValueErrorOfTheModelIsShownWholeAndNothingIsDrawn) {
    auto record = recordCopy();
    // One value fewer than there are keys, each of them 1.0, makes the row too short for the
    // table.
    record->database.data.push_back(
        std::vector<std::optional<double>>(record->database.keys().size() - 1, 1.0));
    const auto model = models::makeModel(record);
    std::string message;
    try {
        // The direct call uses no inputs, just like the tab later. The model has to fail the same
        // way twice, so a failed calibration must not be kept as a result.
        model->kovra.predict({});
    } catch (const ValueError& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "the model must fail for this test";
    auto tab = makeTab(model);
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);
    tab->kovraOutputPropertyComboBox()->setCurrentText("PI");

    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings.empty(); }, kTimeoutMs));
    EXPECT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    const QString shown = QStringLiteral("ValueError: ") + QString::fromStdString(message);
    ASSERT_EQ(warnings.size(), 1u);
    // The dialog puts a line of its own before the error; the signal carries the error without
    // that line.
    EXPECT_EQ(warnings[0].text, "The KOVRA prediction failed.\n" + shown);
    EXPECT_EQ(received.failures, std::vector<QString>{shown});
    EXPECT_TRUE(received.order.empty()) << "neither the variables nor the script went out";
    // A failed run must also clear the running state, or the tab would still count as busy.
    EXPECT_FALSE(tab->predicting());
}

// The spin box of w allows 0, where its model variable log(w) has no value: the run fails with
// the model's message naming the input, and nothing is drawn (no figure of NaN bands).
TEST_F(OstrelTest, AnInputOutsideItsModelVariablesDomainIsShownAndNothingIsDrawn) {
    auto tab = makeTab();
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);
    addInput(*tab, "w");
    rowAt(tab->inputListWidget(), 0)->setValue(0.0);
    // Makes sure the box really holds 0, since a higher minimum would keep the input inside the
    // logarithm's domain.
    ASSERT_EQ(rowAt(tab->inputListWidget(), 0)->value(), 0.0);
    tab->kovraOutputPropertyComboBox()->setCurrentText("PI");

    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings.empty(); }, kTimeoutMs));
    EXPECT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    ASSERT_EQ(warnings.size(), 1u);
    const QString& text = warnings[0].text;
    EXPECT_TRUE(text.startsWith("The KOVRA prediction failed.\nValueError: ")) << text.toStdString();
    // Only the telling fragments are checked, the input with its value and the model variable, so
    // the rest of the wording may change.
    for (const char* part : {"w = 0", "'log(w)'"}) EXPECT_TRUE(text.contains(part)) << text.toStdString();
    EXPECT_TRUE(received.order.empty()) << "neither the variables nor the script went out";
    EXPECT_FALSE(tab->predicting());
}

TEST_F(OstrelTest, NoOutputLeftWarnsAndStartsNoRun) {
    auto tab = makeTab();
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);
    for (const std::string& key : database().keys()) addInput(*tab, QString::fromStdString(key));
    tab->kovraPredictButton()->click();
    // Checked straight after the click without waiting: the refusal comes before any thread is
    // started.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Error");
    // With no run started there is nothing to wait for; the wait and the event round would bring
    // out a run started by mistake.
    EXPECT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.order.empty());
    EXPECT_TRUE(received.failures.empty());
}

// While one run is between its two emissions (held there by a slow direct receiver), a second
// run that is ready must wait: each pair arrives whole, in the emitting thread and queued.
TEST_F(OstrelTest, OverlappingRunsNeverInterleaveTheirPairs) {
    auto tab = makeTab();
    tab->kovraOutputPropertyComboBox()->setCurrentText("St");
    model()->kovra.predict({});  // calibrated and cached: both runs are ready at once

    // Guards `emitted`, which the direct receivers fill from the worker threads, possibly both at
    // once.
    std::mutex mutex;
    std::vector<std::pair<std::string, QThread*>> emitted;
    QObject::connect(
        tab.get(), &Ostrel::contextAwaited, tab.get(),
        [&](const python::NamespaceVariables&) {
            {
                // The lock is released before the sleep. If it were held, the other run would
                // block on the test's own mutex, and an interleaved pair could go unnoticed.
                std::lock_guard lock(mutex);
                emitted.emplace_back("context", QThread::currentThread());
            }
            // Keeps this run between its two signals long enough for the other one to be ready and
            // try to emit.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        },
        Qt::DirectConnection);
    QObject::connect(
        tab.get(), &Ostrel::codeAwaited, tab.get(),
        [&](const QString&) {
            std::lock_guard lock(mutex);
            emitted.emplace_back("code", QThread::currentThread());
        },
        Qt::DirectConnection);
    QObject receiver;
    Received received;
    recordSignals(*tab, receiver, received);

    // The second call comes while the first run may still be working, and it must neither be
    // refused nor replace the first: four signals are expected.
    tab->predictKOVRA();
    tab->predictKOVRA();
    ASSERT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    // The workers' end does not mean delivery: the queued copies reach the receiver only while
    // events are processed here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.order.size() == 4; }, kTimeoutMs));

    std::lock_guard lock(mutex);
    ASSERT_EQ(emitted.size(), 4u);
    // Entries 0 and 1 form the first pair, 2 and 3 the second; each must be context then code from
    // one thread.
    for (std::size_t pair = 0; pair < 2; ++pair) {
        EXPECT_EQ(emitted[2 * pair].first, "context");
        EXPECT_EQ(emitted[2 * pair + 1].first, "code");
        EXPECT_EQ(emitted[2 * pair].second, emitted[2 * pair + 1].second) << "a pair came from two runs";
    }
    // Two different threads show that the runs were alive together; one after the other, they
    // could have shared a thread and the order would prove nothing.
    EXPECT_NE(emitted[0].second, emitted[2].second) << "the runs did not overlap";
    EXPECT_EQ(received.order, (std::vector<std::string>{"context", "code", "context", "code"}));
}

TEST_F(OstrelTest, ATabDestroyedDuringARunReceivesNothing) {
    // A model of its own calibrates first (a fraction of a second), so the tab is gone long
    // before the run could emit.
    auto record = recordCopy();
    record->database.kovra.bootstraps = 999;
    auto tab = makeTab(models::makeModel(record));
    // A plain counter is enough, because the receiver belongs to this thread and queued signals
    // are counted here.
    int emissions = 0;
    QObject receiver;
    QObject::connect(tab.get(), &Ostrel::contextAwaited, &receiver, [&] { ++emissions; });
    QObject::connect(tab.get(), &Ostrel::codeAwaited, &receiver, [&] { ++emissions; });
    tab->kovraOutputPropertyComboBox()->setCurrentText("Cc");
    tab->predictKOVRA();
    // Destroys the tab while its run is still working, so the run must cope with the tab being
    // gone.
    tab.reset();
    // Lets the orphaned run finish and then delivers anything still queued; without both steps a
    // late emission or warning would escape the checks below.
    EXPECT_TRUE(waitForThreadedWork(std::chrono::milliseconds(kTimeoutMs)));
    QCoreApplication::processEvents();
    EXPECT_EQ(emissions, 0);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace vorla::ui::tabs::testing
