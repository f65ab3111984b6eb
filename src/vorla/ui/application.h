#pragma once
// The application object of the desktop process.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QString>

#include "vorla/models/model.h"
#include "vorla/python/python_runtime.h"
#include "vorla/ui/application_prediction_console.h"
#include "vorla/ui/console/console_application.h"
#include "vorla/ui/mainwindow.h"
#include "vorla/ui/widgets/cosmane.h"
#include "vorla/ui/widgets/splash_screen.h"

namespace vorla::ui {

/// Vorla's console application: the in-process Python kernel behind consoles of class
/// Cosmane, the main window VORLAMainWindow over the model container, the translations of
/// the configured language, and the splash screen shown before the main window.
///
/// Every console the application makes, the first and each later one, runs the greeting
/// (print("Welcome to Vorla!")). One console at a time is wired to the query tab, the
/// prediction console: the tab's contextAwaited goes to its Cosmane::push, the tab's
/// codeAwaited to its Cosmane::execute, and its executed to the query tab's Calvero::draw. It
/// is the first console for as long as that is open; once the prediction console leaves the
/// window (its tab closed, exit() run in it), the next prediction goes to the first open
/// console on the in-process kernel, or to a new console made for it, greeted first
/// (PredictionConsole). A push or execute that fails there cannot travel back through Qt's
/// event loop: it is shown in the main window's status bar and logged as a warning. The tab
/// waits for each script (Ostrel::scriptEnded) until the console request that runs it has
/// ended, or until it could not be handed to a console (PredictionConsole::runScript); the
/// redraw at the hand-over ends no wait. Failures of console code itself are shown by the
/// console.
///
/// One instance per process (the framework's rule), GUI thread only. Python starts in
/// init_qt_elements() and can start once per process, so a process launches the
/// application once.
class VORLAApplication : public console::ConsoleApplication {
public:
    /// The code run in every new console.
    static constexpr const char* greeting = "print(\"Welcome to Vorla!\")";
    /// The size the main window is given before it is first shown, in pixels.
    static constexpr QSize windowSize{1000, 600};
    /// How long the splash screen stays once shown (see docs/performance.md for why it is
    /// short: it appears only once everything is built).
    static constexpr std::chrono::milliseconds splashDuration{400};
    /// The matplotlib back end that routes figures into the query tab's figure window.
    static constexpr const char* figureBackend = "module://vorla.ui.plenwin";

    /// An application over `model` (null: vorla::ValueError). `runtime` starts Python when
    /// the kernel is made; its matplotlib back end is set to figureBackend whatever it says,
    /// since figures must reach the figure window.
    explicit VORLAApplication(std::shared_ptr<models::Model> model,
                              python::RuntimeOptions runtime = python::RuntimeOptions());

    /// The launch sequence: makes the single instance from `options` (handed to the
    /// constructor: the model, optionally the runtime options), initialize(argv) (the
    /// translations, the kernel, the first console, the main window), shows the splash screen
    /// at splashWidth() of the main window's width and, when it finishes, the main window;
    /// then runs the event loop. Ends with clearInstance(), which shuts down in order (event
    /// loop stopped, figures closed, deferred deletes flushed, widgets deleted, kernel
    /// deleted, Python finalised). `argv`: the arguments without the program name, or
    /// nullopt. Returns the event loop's exit status, or the no-start condition's (0 after
    /// --help or --version, which print and start nothing). Other failures propagate, after
    /// the same shutdown.
    template <class... Options>
    static int launch_instance(const std::optional<std::vector<std::string>>& argv = std::nullopt,
                               Options&&... options);

    /// The width of the splash screen for a main window `windowWidth` pixels wide: four
    /// thirds, rounded down (1000 gives 1333).
    static constexpr int splashWidth(int windowWidth) { return windowWidth * 4 / 3; }

    /// Greets in `widget`: executes the greeting, neither hidden nor interactive. Nothing is
    /// pushed.
    void init_context_variables(widgets::Cosmane& widget);

    /// The framework's factories, each followed by the greeting in the new console. The new
    /// consoles are connected to nothing else (one may become the prediction console later).
    console::ConsoleWidget* new_frontend_master() override;
    console::ConsoleWidget* new_frontend_connection(const QString& connection_file) override;
    console::ConsoleWidget* new_frontend_slave(console::ConsoleWidget* current_widget) override;

    const std::shared_ptr<models::Model>& model() const noexcept { return model_; }
    /// The main window and the first console (nullptr before initialize() or after shutdown).
    VORLAMainWindow* mainWindow() const;
    widgets::Cosmane* console() const;
    /// The splash screen of the running launch (nullptr outside launch_instance()).
    widgets::SplashScreen* splashScreen() const { return splash_; }

    /// The text of --help: the launcher's options and Qt's.
    static std::string usage();

protected:
    /// The framework's QApplication, then the translators "qtbase" (Qt's translations
    /// directory) and "vorla" (built in, :/vorla/locales) for config::language() (empty: the
    /// system's locale); a catalogue missing for the language is skipped silently.
    void init_qt_app() override;
    /// The framework's kernel, first console and main window; then the greeting, the wiring
    /// of the query tab to the prediction console (the first one), the window's title, icon
    /// and size.
    void init_qt_elements() override;
    std::string version() const override;
    std::string help() const override { return usage(); }
    /// The splash screen, the main window once it has finished, and the event loop.
    int showAndStart() override;

private:
    void connectQueryTab(VORLAMainWindow& window, widgets::Cosmane& first);
    void reportWiringFailure(const QString& what, const std::exception& error);
    static widgets::Cosmane& asCosmane(console::ConsoleWidget* widget);

    std::shared_ptr<models::Model> model_;
    QPointer<widgets::SplashScreen> splash_;
    QPointer<PredictionConsole> predictionConsole_;  // a child of the main window
};

template <class... Options>
int VORLAApplication::launch_instance(const std::optional<std::vector<std::string>>& argv,
                                      Options&&... options) {
    return ConsoleApplication::launch_instance<VORLAApplication>(argv, std::forward<Options>(options)...);
}

}  // namespace vorla::ui
