#pragma once
// The console application framework: one application object per process that starts Qt, the
// in-process kernel and the first console, runs the event loop and shuts everything down in
// order.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QList>
#include <QPointer>
#include <QString>

#include "vorla/core/errors.h"
#include "vorla/ui/console/console_main_window.h"
#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/remote_client.h"

class QApplication;

namespace vorla::ui::console {

class FrontendClient;
class KernelManager;

/// The no-start condition: the command line asked for something that ends the program before
/// it starts (--help, --version), which has already been done. Not an error; exitStatus() is
/// the process's exit status.
class NoStart : public std::exception {
public:
    explicit NoStart(int exitStatus = 0) : exitStatus_(exitStatus) {}
    const char* what() const noexcept override { return "the application is not to be started"; }
    int exitStatus() const noexcept { return exitStatus_; }

private:
    int exitStatus_;
};

/// The base of a console application. A derived class sets the class-level settings in its
/// constructor and overrides the hooks and factories it needs, calling the base versions first.
///
/// Life of the one instance:
///  1. instance<App>() makes it (or the derived class is constructed directly; one per process).
///  2. initialize(argv) reads the command line (--help, --version: printed, then NoStart), then
///     runs init_qt_app() (the QApplication) and init_qt_elements() (the kernel manager, the
///     first console `widget`, the main window `window`), once each, in this order.
///  3. start() runs the Qt event loop until the application quits.
///  4. shutdown(), in this order: drops queued
///     console requests, closes all figures (closeFigures()), flushes deferred deletes, deletes
///     the main window and every console made by the framework, deletes the kernel manager (the
///     kernel, then Python) and finally the QApplication if the framework made it.
///     Call it (or clearInstance()) before the instance is destroyed: the destructor runs it too
///     if needed, but by then only the framework's own closeFigures() is left to run.
/// Closing the last window interrupts running console code, so that the event loop can end.
/// GUI thread only.
class ConsoleApplication {
public:
    using KernelManagerClass = std::function<std::unique_ptr<KernelManager>()>;
    using KernelClientClass = std::function<std::unique_ptr<FrontendClient>(KernelManager&)>;
    using WidgetFactory = std::function<ConsoleWidget*(QWidget* parent)>;
    using MainWindowFactory =
        std::function<ConsoleMainWindow*(ConsoleApplication& app, ConsoleWidget* first)>;

    /// Throws vorla::RuntimeError when another instance lives.
    ConsoleApplication();
    virtual ~ConsoleApplication();
    ConsoleApplication(const ConsoleApplication&) = delete;
    ConsoleApplication& operator=(const ConsoleApplication&) = delete;

    /// The living instance, or nullptr.
    static ConsoleApplication* instance();
    /// The single instance of `App`, made with `options` when none lives yet (and then kept until
    /// clearInstance()). Throws vorla::RuntimeError when the living instance is of another class.
    template <class App, class... Options>
    static App& instance(Options&&... options);
    /// Shuts down and destroys the instance made by instance<App>(), if any.
    static void clearInstance();

    /// The framework's own launch: instance<App>(options...), initialize(argv),
    /// showAndStart(), and clearInstance() at the end. Returns the exit status: that of the
    /// event loop, or NoStart's.
    template <class App, class... Options>
    static int launch_instance(const std::optional<std::vector<std::string>>& argv = std::nullopt,
                               Options&&... options);

    /// `argv`: the command-line arguments without the program name; nullopt for none. Throws
    /// NoStart after printing help or version, vorla::RuntimeError when called twice; other
    /// failures of the hooks reach the caller.
    void initialize(const std::optional<std::vector<std::string>>& argv = std::nullopt);
    /// Shows the main window, if there is one.
    void showWindow();
    /// Runs the Qt event loop; returns its exit status. Throws vorla::RuntimeError before
    /// initialize().
    int start();
    /// The shutdown sequence above; later calls do nothing.
    void shutdown();

    /// The Qt application object, the first console and the main window (nullptr before
    /// initialize() made them, or once they are gone).
    QApplication* app() const { return app_; }
    ConsoleWidget* widget() const { return widget_; }
    ConsoleMainWindow* window() const { return window_; }
    /// The in-process kernel's manager (nullptr before init_qt_elements()).
    KernelManager* kernelManager() const { return kernelManager_.get(); }
    /// The arguments given to initialize() (nullopt for none).
    const std::optional<std::vector<std::string>>& argv() const { return argv_; }

    /// A further console on the in-process kernel (there is one per process: it is the kernel
    /// of every in-process console, so "master" and "slave" consoles share it).
    virtual ConsoleWidget* new_frontend_master();
    /// A further console connected to the running Jupyter kernel of `connection_file`. It has no
    /// kernel manager. It is returned at once, while it connects (see RemoteKernelClient): it
    /// says "Connecting to F…", and then whether a kernel answered within connection_wait; code
    /// given to it meanwhile runs once the kernel has answered. Throws vorla::ValueError for an
    /// unreadable file or an unsupported signature scheme.
    virtual ConsoleWidget* new_frontend_connection(const QString& connection_file);
    /// A further console on the kernel of `current_widget`: the in-process kernel, or a new
    /// connection to the same remote kernel. Throws vorla::ValueError for nullptr.
    virtual ConsoleWidget* new_frontend_slave(ConsoleWidget* current_widget);

    // Class-level settings: a derived class sets them in its constructor.
    /// Makes the kernel manager (default: Python and the in-process kernel with default options).
    KernelManagerClass kernel_manager_class;
    /// Makes each in-process console's client (default: InProcessFrontendClient).
    KernelClientClass kernel_client_class;
    /// Makes each console widget, the first and every further one (default: ConsoleWidget).
    WidgetFactory widget_factory;
    /// Makes the main window around the first console (default: ConsoleMainWindow with it as
    /// its first tab).
    MainWindowFactory main_window_factory;
    /// How long a console connecting to a kernel in another process waits for it to answer
    /// before it reports that none does (default 10 s).
    std::chrono::milliseconds connection_wait = RemoteKernelClient::kDefaultConnectionWait;

    /// A widget_factory setting for widget class `Widget` (constructible from a parent).
    template <class Widget>
    static WidgetFactory widgetClass() {
        return [](QWidget* parent) -> ConsoleWidget* { return new Widget(parent); };
    }

protected:
    /// Makes the QApplication (or takes the one that exists) and stores it as app().
    virtual void init_qt_app();
    /// Makes the kernel manager, the first console (widget()) and the main window (window()).
    virtual void init_qt_elements();
    /// The text of --version (default: the Qt application version, or "unknown").
    virtual std::string version() const;
    /// The text of --help.
    virtual std::string help() const;
    /// The last step of launch_instance: shows the main window and runs start() (default). A
    /// derived class may show something first and the main window later.
    virtual int showAndStart();
    /// Closes all figures before the widgets go (default: matplotlib's close("all") in the
    /// kernel, when pyplot is loaded and the kernel is idle).
    virtual void closeFigures();

    /// A console from widget_factory with `client` and `manager` set on it, kept for shutdown.
    ConsoleWidget* makeConsole(std::unique_ptr<FrontendClient> client, KernelManager* manager);

private:
    static std::unique_ptr<ConsoleApplication>& held();
    bool readCommandLine();
    void requireInitialized(const char* what) const;

    std::optional<std::vector<std::string>> argv_;
    std::vector<std::string> qtArguments_;  // QApplication keeps pointers into these
    std::vector<char*> qtArgv_;
    int qtArgc_ = 0;
    std::unique_ptr<QApplication> ownedApp_;
    QApplication* app_ = nullptr;
    std::unique_ptr<KernelManager> kernelManager_;
    QPointer<ConsoleWidget> widget_;
    QPointer<ConsoleMainWindow> window_;
    QList<QPointer<ConsoleWidget>> consoles_;
    bool initialized_ = false;
    bool shutDown_ = false;
};

template <class App, class... Options>
App& ConsoleApplication::instance(Options&&... options) {
    if (ConsoleApplication* living = instance()) {
        if (App* app = dynamic_cast<App*>(living)) return *app;
        throw RuntimeError("another console application lives in this process");
    }
    auto made = std::make_unique<App>(std::forward<Options>(options)...);
    App& app = *made;
    held() = std::move(made);
    return app;
}

template <class App, class... Options>
int ConsoleApplication::launch_instance(const std::optional<std::vector<std::string>>& argv,
                                        Options&&... options) {
    struct Clear {
        ~Clear() { clearInstance(); }
    } clear;
    try {
        App& app = instance<App>(std::forward<Options>(options)...);
        app.initialize(argv);
        // Through the base: App may keep its override private.
        return static_cast<ConsoleApplication&>(app).showAndStart();
    } catch (const NoStart& stop) {
        return stop.exitStatus();
    }
}

}  // namespace vorla::ui::console
