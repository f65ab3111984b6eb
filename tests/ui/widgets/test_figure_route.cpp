// Figures shown by console code reach the query tab's figure window through the back end
// "module://vorla.ui.plenwin", with the main window found by the contract of plenwin.h.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pybind11/embed.h>

#include <QApplication>
#include <QMainWindow>
#include <QVBoxLayout>

#include "figure_display_support.h"
#include "vorla/ui/plenwin.h"
#include "vorla/ui/widgets/calvero.h"

namespace py = pybind11;

namespace vorla::ui::testing {

/// A query tab as the application's keeps the contract: the figure window in its layout.
class QueryTab : public QWidget {
    Q_OBJECT
    Q_PROPERTY(vorla::ui::widgets::Calvero* calvero READ calvero CONSTANT)

public:
    QueryTab() : calvero_(new widgets::Calvero) { (new QVBoxLayout(this))->addWidget(calvero_); }
    widgets::Calvero* calvero() const { return calvero_; }

private:
    widgets::Calvero* calvero_;
};

/// The application's main window as far as the figure manager sees it. `queryTab` is what
/// ostrel() returns: a QueryTab, or for broken cases any widget or nothing.
class VORLAMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit VORLAMainWindow(QWidget* queryTab) : queryTab_(queryTab) {
        if (queryTab) setCentralWidget(queryTab);
    }
    Q_INVOKABLE QWidget* ostrel() const { return queryTab_; }

private:
    QWidget* queryTab_;
};

class DerivedMainWindow : public VORLAMainWindow {
    Q_OBJECT

public:
    using VORLAMainWindow::VORLAMainWindow;
};

namespace without_ostrel {
/// A main window by name, without the query tab's accessor.
class VORLAMainWindow : public QMainWindow {
    Q_OBJECT
};
}  // namespace without_ostrel

namespace {

struct MainWindow {
    MainWindow() : tab(new QueryTab), window(std::make_unique<VORLAMainWindow>(tab)) { window->show(); }
    QueryTab* tab;
    std::unique_ptr<VORLAMainWindow> window;
    widgets::Pennar* pennar() const { return tab->calvero()->pennar(); }
};

std::vector<QString> titles(const widgets::Pennar* pennar) {
    std::vector<QString> out;
    for (int i = 0; i < pennar->count(); ++i) out.push_back(pennar->tabText(i));
    return out;
}

int visibleTopLevelWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() ? 1 : 0;
    return n;
}

const char* const kPlotScript = R"PY(
import matplotlib.pyplot as plt
from PyQt6 import sip
fig, ax = plt.subplots()
ax.plot([1, 2])
plt.show()
window = fig.canvas.manager.window
window_address = sip.unwrapinstance(window)
)PY";

// Figures and the tables of the tab container are the process's: each test starts with none.
class FigureRoute : public ::testing::Test {
protected:
    void SetUp() override { resetFigureDisplay(); }
    void TearDown() override { resetFigureDisplay(); }
};

TEST_F(FigureRoute, PlotScriptBecomesATabOfTheQueryTabsFigureWindow) {
    MainWindow main;
    main.tab->calvero()->hide();
    PythonScope scope;
    scope.run(kPlotScript);
    EXPECT_EQ(titles(main.pennar()), std::vector<QString>{"Figure 1"});
    QWidget* page = main.pennar()->widget(0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(page), scope.eval<std::uintptr_t>("window_address"))
        << "the page is the figure manager's own window";
    EXPECT_FALSE(page->isWindow());
    EXPECT_TRUE(main.tab->calvero()->isVisible());
    EXPECT_EQ(visibleTopLevelWindows(), 1) << "no window of its own";
    EXPECT_EQ(widgets::Pennar::getFigure("Figure 1"), 1);
    EXPECT_FALSE(scope.eval<bool>("sip.ispyowned(window)")) << "Qt owns the page";

    scope.run("fig.show()\nfig.canvas.manager.show()");
    EXPECT_EQ(main.pennar()->count(), 1) << "the same figure shown again keeps one tab";
    EXPECT_EQ(widgets::Pennar::canvases().size(), 1u);
}

TEST_F(FigureRoute, TightFigureIsLaidOutAgainForItsTabsSize) {
    MainWindow main;
    main.window->resize(700, 300);  // a figure tab far lower than the figure's own 480 pixels
    PythonScope scope;
    // What FigureProperties.apply leaves on a figure it lays out tight, and one it does not.
    scope.run(R"PY(
import matplotlib.pyplot as plt
from PyQt6 import QtWidgets
figures, bottoms = [], []
for tight in (False, True):
    fig, ax = plt.subplots()
    ax.set_xlabel("qnet (kPa)")
    fig.tight_layout()
    if tight:
        fig._vorla_tight_layout_kwargs = {}
    figures.append(fig)
    bottoms.append(fig.subplotpars.bottom)
    plt.show()
    QtWidgets.QApplication.processEvents()
)PY");
    ASSERT_EQ(main.pennar()->count(), 2);
    EXPECT_LT(scope.eval<int>("figures[1].canvas.height()"), 300);
    EXPECT_TRUE(scope.eval<bool>("figures[1].subplotpars.bottom > bottoms[1]"))
        << "a lower canvas needs a larger share of its height for the axis label";
    EXPECT_TRUE(scope.eval<bool>("figures[0].subplotpars.bottom == bottoms[0]")) << "only tight figures";
}

// A y label longer than a low tab's axes are high fits no layout: it is broken into lines that
// fit, and gets its own text back once the tab is high enough again.
TEST_F(FigureRoute, AnAxisLabelTooLongForItsTabIsWrappedWhileItIs) {
    MainWindow main;
    main.window->resize(700, 300);
    PythonScope scope;
    scope.run(R"PY(
import matplotlib.pyplot as plt
from PyQt6 import QtWidgets
label = "Probability density function (PDF)"
fig, ax = plt.subplots()
ax.set_ylabel(label)
ax.set_xlabel("qnet (kPa)")
fig.tight_layout()
fig._vorla_tight_layout_kwargs = {}
plt.show()
QtWidgets.QApplication.processEvents()

def inside(text):
    box = text.get_window_extent(fig.canvas.get_renderer())
    return 0 <= box.x0 and box.x1 <= fig.bbox.width and 0 <= box.y0 and box.y1 <= fig.bbox.height
)PY");
    ASSERT_EQ(main.pennar()->count(), 1);
    ASSERT_LT(scope.eval<int>("fig.canvas.height()"), 250);
    EXPECT_TRUE(scope.eval<bool>("inside(ax.yaxis.label)"))
        << scope.eval<std::string>("repr(ax.get_ylabel())");
    EXPECT_TRUE(scope.eval<bool>("inside(ax.xaxis.label)"));
    EXPECT_EQ(scope.eval<std::string>("ax.get_ylabel().replace('\\n', ' ')"),
              "Probability density function (PDF)")
        << "broken at blanks, every word kept";
    EXPECT_GT(scope.eval<int>("ax.get_ylabel().count('\\n')"), 0);

    main.window->resize(700, 900);
    scope.run("QtWidgets.QApplication.processEvents()");
    EXPECT_EQ(scope.eval<std::string>("ax.get_ylabel()"), "Probability density function (PDF)");
    EXPECT_TRUE(scope.eval<bool>("inside(ax.yaxis.label)"));

    scope.run("ax.set_ylabel('density')\nfig.canvas.resize(fig.canvas.width(), 120)");
    EXPECT_EQ(scope.eval<std::string>("ax.get_ylabel()"), "density") << "a label set since is taken as it is";
}

TEST_F(FigureRoute, EveryShownFigureGetsItsOwnTab) {
    MainWindow main;
    PythonScope().run("import matplotlib.pyplot as plt\nplt.figure()\nplt.figure()\nplt.show()");
    EXPECT_EQ(titles(main.pennar()), (std::vector<QString>{"Figure 1", "Figure 2"}));
}

TEST_F(FigureRoute, WithoutMainWindowTheFigureOpensItsOwnWindow) {
    widgets::Calvero unrelated;
    PythonScope scope;
    scope.run(kPlotScript);
    EXPECT_TRUE(scope.eval<bool>("window.isWindow() and window.isVisible()"));
    EXPECT_EQ(unrelated.pennar()->count(), 0);
    EXPECT_TRUE(widgets::Pennar::tabs().empty());
    EXPECT_TRUE(scope.eval<bool>("sip.ispyowned(window)")) << "the fallback window stays Python's";
}

// A missing link of the way to the figure window is an AttributeError: the figure opens a
// window of its own and no tab is added anywhere.
TEST_F(FigureRoute, MissingLinkFallsBackToTheFiguresOwnWindow) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<QWidget>()> makeMainWindow;
    };
    const std::vector<Case> cases{
        {"main window without ostrel", [] { return std::make_unique<without_ostrel::VORLAMainWindow>(); }},
        {"ostrel() returns nothing", [] { return std::make_unique<VORLAMainWindow>(nullptr); }},
        {"query tab without calvero", [] { return std::make_unique<VORLAMainWindow>(new QWidget); }},
    };
    for (const Case& c : cases) {
        resetFigureDisplay();
        const std::unique_ptr<QWidget> main = c.makeMainWindow();
        ASSERT_EQ(getVorlaMainWindow(), main.get()) << c.what;
        PythonScope scope;
        scope.run(kPlotScript);
        EXPECT_TRUE(scope.eval<bool>("window.isWindow() and window.isVisible()")) << c.what;
        EXPECT_TRUE(widgets::Pennar::tabs().empty()) << c.what;
    }
}

TEST_F(FigureRoute, FigureWithoutNumberFallsBackAndRecordsNothing) {
    MainWindow main;
    PythonScope scope;
    scope.run(R"PY(
from matplotlib.figure import Figure
from vorla.ui.plenwin import CustomFigureManagerQT, FigureCanvas
canvas = FigureCanvas(Figure())
manager = CustomFigureManagerQT(canvas, 5)
manager.show()
)PY");
    EXPECT_TRUE(scope.eval<bool>("manager.window.isWindow() and manager.window.isVisible()"));
    EXPECT_TRUE(widgets::Pennar::canvases().empty());
    EXPECT_EQ(main.pennar()->count(), 0);
    scope.run("manager.window.close()");
}

// Only an AttributeError falls back; any other failure on the way reaches the caller.
TEST_F(FigureRoute, OtherFailuresPropagateFromShow) {
    MainWindow main;
    PythonScope scope;
    scope.run(R"PY(
import matplotlib.pyplot as plt
fig = plt.figure()
fig.number = "one"
try:
    fig.show()
    raised = None
except Exception as e:
    raised = type(e).__name__
)PY");
    EXPECT_EQ(scope.eval<std::string>("str(raised)"), "TypeError");
    EXPECT_FALSE(scope.eval<bool>("fig.canvas.manager.window.isVisible()"));
    EXPECT_EQ(main.pennar()->count(), 0);
}

TEST_F(FigureRoute, DerivedMainWindowCountsAndTheFirstOfTwoReceives) {
    auto* tabA = new QueryTab;
    auto* tabB = new QueryTab;
    DerivedMainWindow a(tabA);
    VORLAMainWindow b(tabB);
    QWidget* first = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!first && (w == &a || w == &b)) first = w;
    }
    EXPECT_EQ(getVorlaMainWindow(), first);
    PythonScope().run(kPlotScript);
    QueryTab* receiving = first == &a ? tabA : tabB;
    QueryTab* other = first == &a ? tabB : tabA;
    EXPECT_EQ(receiving->calvero()->pennar()->count(), 1);
    EXPECT_EQ(other->calvero()->pennar()->count(), 0);
}

TEST_F(FigureRoute, InteractiveModeRoutesNewFiguresAtOnce) {
    MainWindow main;
    PythonScope().run(
        "import matplotlib.pyplot as plt\nplt.ion()\ntry:\n    plt.figure()\nfinally:\n    plt.ioff()");
    EXPECT_EQ(titles(main.pennar()), std::vector<QString>{"Figure 1"});
    EXPECT_EQ(visibleTopLevelWindows(), 1);
}

// The user closes a figure's tab: the figure closes once and everything else stays.
TEST_F(FigureRoute, ClosingAFigureTabClosesItsFigureOnce) {
    MainWindow main;
    PythonScope scope;
    scope.run(R"PY(
import matplotlib.pyplot as plt
from PyQt6 import sip
closes = {1: 0, 2: 0}
figures = [plt.figure(), plt.figure()]
for f in figures:
    f.canvas.mpl_connect("close_event", lambda event, n=f.number: closes.__setitem__(n, closes[n] + 1))
window1 = figures[0].canvas.manager.window
plt.show()
)PY");
    ASSERT_EQ(titles(main.pennar()), (std::vector<QString>{"Figure 1", "Figure 2"}));
    Q_EMIT main.pennar()->tabCloseRequested(0);
    EXPECT_EQ(scope.eval<std::string>("str(closes)"), "{1: 1, 2: 0}");
    EXPECT_EQ(scope.eval<std::string>("str(plt.get_fignums())"), "[2]");
    EXPECT_EQ(titles(main.pennar()), std::vector<QString>{"Figure 2"});
    EXPECT_EQ(widgets::Pennar::canvases().keys(), std::vector<QString>{"Figure 2"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scope.eval<bool>("sip.isdeleted(window1)"));
}

TEST_F(FigureRoute, RefusedCloseKeepsEveryFigure) {
    MainWindow main;
    PythonScope scope;
    scope.run("import matplotlib.pyplot as plt\nplt.figure()\nplt.figure()\nplt.show()");
    {
        MessageBoxAnswer user(QMessageBox::No);
        EXPECT_FALSE(main.tab->calvero()->close());
        EXPECT_EQ(user.seen().size(), 1u);
    }
    EXPECT_EQ(scope.eval<std::string>("str(plt.get_fignums())"), "[1, 2]");
    EXPECT_EQ(main.pennar()->count(), 2);
    {
        MessageBoxAnswer user(QMessageBox::Yes);
        main.tab->calvero()->close();
    }
    EXPECT_EQ(scope.eval<std::string>("str(plt.get_fignums())"), "[]");
    EXPECT_EQ(main.pennar()->count(), 0);
    EXPECT_TRUE(main.tab->calvero()->isVisible());
}

TEST_F(FigureRoute, DrawRedrawsEveryRegisteredCanvas) {
    MainWindow main;
    PythonScope scope;
    scope.run(R"PY(
import matplotlib.pyplot as plt
draws = []
for n in (1, 2):
    canvas = plt.figure().canvas
    canvas.draw = (lambda draw, n: lambda: (draws.append(n), draw())[1])(canvas.draw, n)
plt.show()
)PY");
    scope.run("draws.clear()");
    main.pennar()->setCurrentIndex(1);
    main.tab->calvero()->draw();
    EXPECT_EQ(scope.eval<std::string>("str(draws)"), "[1, 2]");
}

TEST_F(FigureRoute, ChineseLabelsRenderWithoutFontWarnings) {
    const widgets::Calvero calvero;  // sets the process's default font
    PythonScope scope;
    scope.run(R"PY(
import logging, warnings
import matplotlib
from matplotlib import font_manager
from matplotlib.figure import Figure
from matplotlib.backends.backend_agg import FigureCanvasAgg

class Records(logging.Handler):
    def __init__(self):
        super().__init__()
        self.messages = []
    def emit(self, record):
        self.messages.append(record.getMessage())

records = Records()
logger = logging.getLogger("matplotlib.font_manager")
logger.addHandler(records)
try:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        fig = Figure()
        ax = fig.add_subplot()
        ax.plot([-1, 2])
        ax.set_xlabel("深度 (m)")
        ax.set_title("黏土 与 砂土")
        FigureCanvasAgg(fig).draw()
finally:
    logger.removeHandler(records)
messages = records.messages + [str(w.message) for w in caught]
font = font_manager.findfont(font_manager.FontProperties(family=matplotlib.rcParams["font.family"]))
first_choice = matplotlib.rcParams["font.sans-serif"][0]
)PY");
    EXPECT_EQ(scope.eval<std::string>("str(messages)"), "[]");
    EXPECT_EQ(scope.eval<std::string>("first_choice"), "MicroSoft YaHei");
    EXPECT_TRUE(scope.eval<bool>("font.endswith('wqy-microhei.ttc')")) << scope.eval<std::string>("font");
}

// The application closes its figures before it deletes its windows; should a figure window
// go first, closing the figures afterwards still works and forgets them.
TEST_F(FigureRoute, FiguresCanBeClosedAfterTheirWindowIsGone) {
    PythonScope scope;
    {
        MainWindow main;
        scope.run("import matplotlib.pyplot as plt\nplt.figure()\nplt.show()");
        ASSERT_EQ(main.pennar()->count(), 1);
    }
    EXPECT_TRUE(widgets::Pennar::tabs().empty());
    scope.run("plt.close('all')");
    EXPECT_EQ(scope.eval<std::string>("str(plt.get_fignums())"), "[]");
}

TEST(MainWindowLookup, ClassNameDecidesWithAnyNamespaceOrBase) {
    const VORLAMainWindow plain(nullptr);
    const DerivedMainWindow derived(nullptr);
    const without_ostrel::VORLAMainWindow other;
    const QMainWindow notMain;
    EXPECT_TRUE(isVorlaMainWindow(&plain));
    EXPECT_TRUE(isVorlaMainWindow(&derived));
    EXPECT_TRUE(isVorlaMainWindow(&other));
    EXPECT_FALSE(isVorlaMainWindow(&notMain));
    EXPECT_FALSE(isVorlaMainWindow(nullptr));
}

}  // namespace
}  // namespace vorla::ui::testing

#include "test_figure_route.moc"
