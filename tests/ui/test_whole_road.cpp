// The main window, and the whole road of one distribution prediction without the console
// widget: the query tab's two signals go straight to the in-process kernel (push, then execute),
// the template draws with the application's matplotlib back end, and the figure must arrive as
// a tab of the query tab's figure window, drawn as the template says.
//
// Set VORLA_SCREENSHOT_PATH to save a picture of the main window at the end of the road (the
// Xvfb variant of this test does).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QtTest/QTest>

#include "../support/query_tab.h"
#include "../support/screenshot.h"
#include "vorla/core/errors.h"
#include "vorla/database/database_file.h"
#include "vorla/python/figure_bindings.h"
#include "vorla/python/kernel.h"
#include "vorla/python/kernel_client.h"
#include "vorla/python/python_runtime.h"
#include "vorla/python/result_bindings.h"
#include "vorla/ui/console/console_application.h"
#include "vorla/ui/mainwindow.h"
#include "vorla/ui/plenwin.h"
#include "vorla/ui/tabs/dumarel.h"

namespace vorla::ui {
namespace {

constexpr int kTimeoutMs = 60000;

// As in the application: Python with the figure back end after the QApplication, one kernel,
// the bindings of the pushed records, and the console application whose main window this is
// (not initialised: no console is made).
class WholeRoadEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        python::RuntimeOptions options;
        options.ipythonDir = VORLA_TEST_IPYTHONDIR;
        options.matplotlibBackend = "module://vorla.ui.plenwin";
        runtime_ = std::make_unique<python::PythonRuntime>(options);
        kernel_ = std::make_unique<python::InProcessKernel>();
        python::registerFigureBindings();
        python::registerResultBindings();
        application_ = std::make_unique<console::ConsoleApplication>();
        model_ = models::makeModel(std::make_shared<VORLAIO>(loadDefaultDatabase()));
    }
    // The application's order: figures closed by the tests, then the kernel, then Python.
    void TearDown() override {
        application_.reset();
        kernel_.reset();
        runtime_.reset();
    }

    std::unique_ptr<python::PythonRuntime> runtime_;
    std::unique_ptr<python::InProcessKernel> kernel_;
    std::unique_ptr<console::ConsoleApplication> application_;
    std::shared_ptr<models::Model> model_;
};

WholeRoadEnvironment* const environment =
    static_cast<WholeRoadEnvironment*>(::testing::AddGlobalTestEnvironment(new WholeRoadEnvironment));

python::InProcessKernel& kernel() {
    return *environment->kernel_;
}

// A console's view of the kernel: runs code and gives back the text/plain of an expression.
class Console {
public:
    Console() : client_(kernel()) {
        client_.setIopubHandler([this](const nlohmann::json& message) {
            if (client_.ownsMessage(message) && message["header"].value("msg_type", "") == "execute_result")
                result_ = message["content"]["data"].value("text/plain", "");
        });
    }
    nlohmann::json run(const std::string& code) { return client_.execute(code); }
    std::string evaluate(const std::string& expression) {
        result_.clear();
        client_.execute(expression, {.storeHistory = false});
        return result_;
    }

private:
    python::KernelClient client_;
    std::string result_;
};

// The shutdown order of the application: figures closed while the windows live.
void closeFigures(Console& console) {
    console.run("import matplotlib.pyplot as plt\nplt.close('all')");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string pythonText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    return quoted + "'";
}

std::string bandLabel(const char* word, const models::DistributionResult& d) {
    char text[256];
    std::snprintf(text, sizeof text, "%s 95%% CI \n(lb=%.2f, ub=%.2f, median=%.2f)", word, d.lb, d.ub,
                  d.mean);
    return text;
}

TEST(MainWindow, OffersTheQueryTabToTheFigureBackEnd) {
    VORLAMainWindow window(*environment->application_, environment->model_);
    EXPECT_STREQ(window.metaObject()->className(), "vorla::ui::VORLAMainWindow");
    EXPECT_TRUE(isVorlaMainWindow(&window));
    EXPECT_EQ(getVorlaMainWindow(), &window);

    tabs::Ostrel* tab = window.ostrel();
    ASSERT_NE(tab, nullptr);
    tabs::Ostrel* invoked = nullptr;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(&window, "ostrel", Q_RETURN_ARG(vorla::ui::tabs::Ostrel*, invoked)));
    EXPECT_EQ(invoked, tab) << "the figure back end must get the same tab";
    EXPECT_EQ(window.ostrel(), tab);
    EXPECT_EQ(tab->model(), environment->model_);

    ASSERT_EQ(window.tabWidget()->count(), 2);
    for (QWidget* page : {static_cast<QWidget*>(tab), static_cast<QWidget*>(window.dumarel())}) {
        auto* area = qobject_cast<QScrollArea*>(window.tabWidget()->widget(page == tab ? 0 : 1));
        ASSERT_NE(area, nullptr) << "each tab scrolls when the splitter makes it small";
        EXPECT_EQ(area->widget(), page);
    }
    EXPECT_EQ(window.dumarel()->io(), environment->model_->io) << "the HSS tab reads the model's record";
    EXPECT_EQ(window.splitter()->widget(1), window.consoleTabs());
    EXPECT_EQ(window.consoleMenu()->title(), "&Console");
}

// At the application's default size, 1000 x 600: every input of the HSS tab shows in its list
// and the model picture can be scrolled into full view; a figure's axis labels lie inside it.
TEST(MainWindow, AtTheDefaultSizeEverythingCanBeSeen) {
    VORLAMainWindow window(*environment->application_, environment->model_);
    window.resize(1000, 600);
    window.show();
    window.tabWidget()->setCurrentIndex(1);
    QCoreApplication::processEvents();

    tabs::Dumarel* hss = window.dumarel();
    const QListWidget* inputs = hss->inputListWidget();
    ASSERT_EQ(inputs->count(), 7);
    for (int i = 0; i < inputs->count(); ++i)
        EXPECT_TRUE(inputs->viewport()->rect().contains(inputs->visualItemRect(inputs->item(i))))
            << "input " << i;
    auto* area = qobject_cast<QScrollArea*>(window.tabWidget()->currentWidget());
    ASSERT_NE(area, nullptr);
    QLabel* picture = nullptr;
    for (QLabel* label : hss->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) picture = label;
    ASSERT_NE(picture, nullptr);
    area->ensureWidgetVisible(picture, 0, 0);
    QCoreApplication::processEvents();
    const QRect shown(picture->mapTo(area->viewport(), QPoint(0, 0)), picture->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown))
        << "picture at " << shown.y() << ".." << shown.bottom() << " of " << area->viewport()->height();

    window.tabWidget()->setCurrentIndex(0);
    tabs::Ostrel* tab = window.ostrel();
    Console console;
    bool executed = false;
    QObject::connect(tab, &tabs::Ostrel::contextAwaited, &window,
                     [](const python::NamespaceVariables& context) { kernel().push(context); });
    QObject::connect(tab, &tabs::Ostrel::codeAwaited, &window, [&](const QString& code) {
        console.run(code.toStdString());
        executed = true;
        tab->calvero()->draw();
    });
    tab->kovraOutputPropertyComboBox()->setCurrentText("PI");
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return executed; }, kTimeoutMs));
    QCoreApplication::processEvents();
    console.run(
        "fig = plt.gcf()\n"
        "ax = fig.axes[0]\n"
        "def inside(text):\n"
        "    box = text.get_window_extent(fig.canvas.get_renderer())\n"
        "    return 0 <= box.x0 and box.x1 <= fig.bbox.width and 0 <= box.y0 and box.y1 <= "
        "fig.bbox.height\n");
    EXPECT_EQ(console.evaluate("fig.canvas.height() < 300"), "True") << "a figure tab lower than the label";
    EXPECT_EQ(console.evaluate("inside(ax.yaxis.label)"), "True") << console.evaluate("ax.get_ylabel()");
    EXPECT_EQ(console.evaluate("inside(ax.xaxis.label)"), "True");
    test_support::saveScreenshot(window, "VORLA_SCREENSHOT_PATH", "-default-size");
    closeFigures(console);
}

TEST(MainWindow, RefusesToBeBuiltWithoutAModel) {
    EXPECT_THROW(VORLAMainWindow(*environment->application_, nullptr), ValueError);
    EXPECT_THROW(tabs::Dumarel(std::shared_ptr<models::Model>()), ValueError);
}

TEST(WholeRoad, DistributionPredictionBecomesAFigureTab) {
    VORLAMainWindow window(*environment->application_, environment->model_);
    window.resize(1400, 860);
    window.show();
    tabs::Ostrel* tab = window.ostrel();
    Console console;

    // The application's wiring, with the kernel in the console widget's place.
    nlohmann::json reply;
    bool executed = false;
    QObject::connect(tab, &tabs::Ostrel::contextAwaited, &window,
                     [](const python::NamespaceVariables& context) { kernel().push(context); });
    QObject::connect(tab, &tabs::Ostrel::codeAwaited, &window, [&](const QString& code) {
        reply = console.run(code.toStdString());
        executed = true;
        tab->calvero()->draw();
    });

    ASSERT_NE(test_support::addInput(*tab, "LL", 55.0), nullptr);
    ASSERT_NE(test_support::addInput(*tab, "w", 48.5), nullptr);
    tab->kovraOutputPropertyComboBox()->setCurrentText("qnet");
    tab->kovraPredictButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return executed; }, kTimeoutMs));
    ASSERT_EQ(reply.value("status", ""), "ok") << reply.dump(2);

    widgets::Pennar* pennar = tab->calvero()->pennar();
    ASSERT_EQ(pennar->count(), 1);
    EXPECT_EQ(pennar->tabText(0), "Figure 1");
    EXPECT_TRUE(tab->calvero()->isVisible());
    EXPECT_EQ(console.evaluate("plt.get_fignums()"), "[1]");

    const auto result = environment->model_->kovra.predict({{"LL", 55.0}, {"w", 48.5}})->at("qnet");
    console.run("ax = plt.figure(1).axes[0]");
    EXPECT_EQ(console.evaluate("ax.get_xlabel()"), "'qnet (kPa)'");
    EXPECT_EQ(console.evaluate("ax.get_ylabel()"), "'Probability density function (PDF)'");
    EXPECT_EQ(console.evaluate("len(ax.get_legend().get_texts())"), "4");
    const std::string legend[] = {"Unconditional PDF", bandLabel("Unconditional", result->unconditioning),
                                  "Conditional PDF", bandLabel("Conditional", result->conditioning)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(console.evaluate("ax.get_legend().get_texts()[" + std::to_string(i) + "].get_text()"),
                  pythonText(legend[i]));
    }

    // What is drawn: densities per kPa (each curve's area over the 0.1% to 99.9% quantiles is
    // 0.998), bands holding 95% of the probability, and the medians at the records' `mean`.
    console.run(
        "import numpy as np\n"
        "curves = [line for line in ax.get_lines()]\n"
        "areas = [np.trapz(l.get_ydata(), l.get_xdata()) for l in curves]\n"
        "def polygon_area(collection):\n"
        "    v = collection.get_paths()[0].vertices\n"
        "    return 0.5 * abs(np.dot(v[:, 0], np.roll(v[:, 1], 1)) - np.dot(v[:, 1], np.roll(v[:, 0], 1)))\n"
        "from matplotlib.collections import PolyCollection, LineCollection\n"
        "bands = [polygon_area(c) for c in ax.collections if isinstance(c, PolyCollection)]\n"
        "medians = [c.get_segments()[0][0][0] for c in ax.collections if isinstance(c, LineCollection)]\n");
    EXPECT_EQ(console.evaluate("len(curves), len(bands), len(medians)"), "(2, 2, 2)");
    EXPECT_EQ(console.evaluate("all(abs(a - 0.998) < 2e-3 for a in areas)"), "True")
        << console.evaluate("areas");
    EXPECT_EQ(console.evaluate("all(abs(a - 0.95) < 5e-3 for a in bands)"), "True")
        << console.evaluate("bands");
    EXPECT_EQ(console.evaluate("medians == [result.unconditioning.mean, result.conditioning.mean]"), "True");
    EXPECT_EQ(console.evaluate("ax.get_ylim()[0]"), "0.0");

    test_support::saveScreenshot(window);
    closeFigures(console);
}

}  // namespace
}  // namespace vorla::ui
