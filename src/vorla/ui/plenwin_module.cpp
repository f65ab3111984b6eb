// The C++ half of the back end: the flat built-in module "_vorla_plenwin" that plenwin.py
// calls, the canvases handed to the tab container, and the process-wide font setting.
#include <pybind11/embed.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <QStringList>
#include <QWidget>

#include "vorla/core/errors.h"
#include "vorla/python/error_translation.h"
#include "vorla/python/gil.h"
#include "vorla/python/python_runtime.h"
#include "vorla/ui/plenwin.h"

namespace py = pybind11;
using vorla::python::callPython;

namespace vorla::ui {
namespace {

/// A canvas object of plenwin.py (or any matplotlib canvas), held with its Python reference.
class PythonFigureCanvas final : public FigureCanvas {
public:
    explicit PythonFigureCanvas(py::object canvas) : canvas_(std::move(canvas)) {}

    // The handle may outlive Python (the tab container's records live as long as the
    // process): then the reference is left to the finished interpreter.
    ~PythonFigureCanvas() override {
        if (python::PythonRuntime::isRunning()) {
            python::GilGuard gil;
            canvas_ = py::object();
        } else {
            canvas_.release();
        }
    }

    int figureNumber() const override {
        return callPython([&] { return canvas_.attr("figure").attr("number").cast<int>(); });
    }

    void draw() override {
        callPython([&] { canvas_.attr("draw")(); });
    }

    void closeFigure() override {
        callPython([&] { py::module_::import("matplotlib.pyplot").attr("close")(canvas_.attr("figure")); });
    }

private:
    py::object canvas_;
};

// The C++ object behind a PyQt6 wrapper.
QWidget* widgetOf(const py::handle& wrapper) {
    const auto address =
        py::module_::import("PyQt6.sip").attr("unwrapinstance")(wrapper).cast<std::uintptr_t>();
    return reinterpret_cast<QWidget*>(address);
}

py::object mainWindowAddress() {
    QWidget* window = getVorlaMainWindow();
    if (!window) return py::none();
    return py::int_(reinterpret_cast<std::uintptr_t>(window));
}

// Once the window is a page of the tab container, Qt owns it: its Python wrapper must no
// longer delete it when pyplot drops the figure manager.
void addFigureTab(const py::object& mainWindow, const py::object& window, const py::object& canvas) {
    QWidget* main = widgetOf(mainWindow);
    QWidget* page = widgetOf(window);
    if (addFigureToMainWindow(main, page, std::make_shared<PythonFigureCanvas>(canvas)) == page) {
        py::module_::import("PyQt6.sip").attr("transferto")(window, py::none());
    }
}

}  // namespace

bool setDefaultFontFamilies(const QStringList& families) {
    if (!python::PythonRuntime::isRunning()) return false;
    callPython([&] {
        py::object rc = py::module_::import("matplotlib").attr("rcParams");
        py::list sansSerif;
        for (const QString& family : families) sansSerif.append(family.toStdString());
        for (py::handle family : rc["font.sans-serif"]) {
            if (!sansSerif.contains(family)) sansSerif.append(family);
        }
        rc["font.sans-serif"] = sansSerif;
        py::list family;
        family.append("sans-serif");
        rc["font.family"] = family;
    });
    return true;
}

}  // namespace vorla::ui

PYBIND11_EMBEDDED_MODULE(_vorla_plenwin, m) {
    m.doc() = "C++ half of the back end vorla.ui.plenwin.";
    m.def("main_window_address", &vorla::ui::mainWindowAddress,
          "Address of the application's main window (see getVorlaMainWindow), or None.");
    m.def("add_figure_tab", &vorla::ui::addFigureTab, py::arg("main_window"), py::arg("window"),
          py::arg("canvas"),
          "Adds the figure's window as a tab of the main window's figure window and shows that window.");
}
