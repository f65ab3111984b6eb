#include "vorla/ui/console/console_application.h"

#include <iostream>

#include <QApplication>

#include "vorla/ui/console/console_main_window.h"
#include "vorla/ui/console/console_widget.h"
#include "vorla/ui/console/event_depth_application.h"
#include "vorla/ui/console/inprocess_client.h"
#include "vorla/ui/console/kernel_manager.h"
#include "vorla/ui/console/remote_client.h"

namespace vorla::ui::console {
namespace {

ConsoleApplication* living = nullptr;

// Closes matplotlib's figures while Python and their Qt parents still exist; pyplot is not
// imported for this when console code never loaded it.
constexpr const char* kCloseFigures =
    "import sys\n"
    "if 'matplotlib.pyplot' in sys.modules:\n"
    "    sys.modules['matplotlib.pyplot'].close('all')\n";

}  // namespace

ConsoleApplication::ConsoleApplication() {
    if (living) throw RuntimeError("another console application lives in this process");
    living = this;
    kernel_manager_class = [] { return std::make_unique<KernelManager>(); };
    kernel_client_class = [](KernelManager& manager) -> std::unique_ptr<FrontendClient> {
        return std::make_unique<InProcessFrontendClient>(manager);
    };
    widget_factory = widgetClass<ConsoleWidget>();
    main_window_factory = [](ConsoleApplication& app, ConsoleWidget* first) {
        auto* window = new ConsoleMainWindow(app);
        window->addConsole(first);
        return window;
    };
}

ConsoleApplication::~ConsoleApplication() {
    shutdown();
    if (living == this) living = nullptr;
}

ConsoleApplication* ConsoleApplication::instance() {
    return living;
}

std::unique_ptr<ConsoleApplication>& ConsoleApplication::held() {
    static std::unique_ptr<ConsoleApplication> instance;
    return instance;
}

void ConsoleApplication::clearInstance() {
    // Shut down before destruction begins, while the derived class's hooks still run as its own.
    if (held()) held()->shutdown();
    held().reset();
}

void ConsoleApplication::initialize(const std::optional<std::vector<std::string>>& argv) {
    if (initialized_) throw RuntimeError("the console application is initialised already");
    argv_ = argv;
    if (!readCommandLine()) throw NoStart(0);
    initialized_ = true;
    init_qt_app();
    init_qt_elements();
}

bool ConsoleApplication::readCommandLine() {
    if (!argv_) return true;
    for (const std::string& argument : *argv_) {
        if (argument == "--help" || argument == "-h") {
            std::cout << help() << std::flush;
            return false;
        }
        if (argument == "--version") {
            std::cout << version() << '\n' << std::flush;
            return false;
        }
    }
    return true;
}

std::string ConsoleApplication::help() const {
    return "Usage: " + QCoreApplication::applicationName().toStdString() +
           " [options]\n"
           "\n"
           "Options:\n"
           "  -h, --help   print this help and exit\n"
           "  --version    print the version and exit\n"
           "Qt's own options (-platform, -style, ...) are passed on to Qt.\n";
}

std::string ConsoleApplication::version() const {
    const QString text = QCoreApplication::applicationVersion();
    return text.isEmpty() ? std::string("unknown") : text.toStdString();
}

void ConsoleApplication::init_qt_app() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app_ = existing;
        return;
    }
    if (QCoreApplication::instance())
        throw RuntimeError("a Qt application object that is no QApplication exists");
    qtArguments_ = {QCoreApplication::applicationName().isEmpty()
                        ? std::string("vorla")
                        : QCoreApplication::applicationName().toStdString()};
    if (argv_) qtArguments_.insert(qtArguments_.end(), argv_->begin(), argv_->end());
    qtArgv_.clear();
    for (std::string& argument : qtArguments_) qtArgv_.push_back(argument.data());
    qtArgv_.push_back(nullptr);
    qtArgc_ = static_cast<int>(qtArguments_.size());
    ownedApp_ = std::make_unique<EventDepthApplication>(qtArgc_, qtArgv_.data());
    app_ = ownedApp_.get();
}

void ConsoleApplication::init_qt_elements() {
    kernelManager_ = kernel_manager_class();
    if (!kernelManager_) throw RuntimeError("kernel_manager_class made no kernel manager");
    widget_ = makeConsole(kernel_client_class(*kernelManager_), kernelManager_.get());
    window_ = main_window_factory(*this, widget_);
    // A running cell would keep the event loop from ever returning once the windows are gone.
    QObject::connect(app_, &QGuiApplication::lastWindowClosed, kernelManager_.get(),
                     [manager = kernelManager_.get()] { manager->interrupt(); });
}

ConsoleWidget* ConsoleApplication::makeConsole(std::unique_ptr<FrontendClient> client,
                                               KernelManager* manager) {
    if (!client) throw RuntimeError("no kernel client for the console");
    ConsoleWidget* console = widget_factory(nullptr);
    if (!console) throw RuntimeError("widget_factory made no console");
    console->setKernelManager(manager);
    console->setKernelClient(std::move(client));
    consoles_ << QPointer<ConsoleWidget>(console);
    return console;
}

void ConsoleApplication::requireInitialized(const char* what) const {
    if (!initialized_ || !kernelManager_ || shutDown_) {
        throw RuntimeError(std::string("the console application cannot ") + what + " before initialize()");
    }
}

ConsoleWidget* ConsoleApplication::new_frontend_master() {
    requireInitialized("make a console");
    return makeConsole(kernel_client_class(*kernelManager_), kernelManager_.get());
}

ConsoleWidget* ConsoleApplication::new_frontend_connection(const QString& connection_file) {
    requireInitialized("make a console");
    const ConnectionInfo info = ConnectionInfo::fromFile(connection_file.toStdString());
    return makeConsole(std::make_unique<RemoteKernelClient>(info, connection_wait), nullptr);
}

ConsoleWidget* ConsoleApplication::new_frontend_slave(ConsoleWidget* current_widget) {
    requireInitialized("make a console");
    if (!current_widget) throw ValueError("no console to share a kernel with");
    if (KernelManager* manager = current_widget->kernel_manager()) {
        return makeConsole(kernel_client_class(*manager), manager);
    }
    if (auto* remote = dynamic_cast<RemoteKernelClient*>(current_widget->kernel_client())) {
        return makeConsole(std::make_unique<RemoteKernelClient>(remote->connectionInfo(), connection_wait),
                           nullptr);
    }
    throw ValueError("the console has no kernel to share");
}

void ConsoleApplication::showWindow() {
    if (window_) window_->show();
}

int ConsoleApplication::start() {
    requireInitialized("start");
    return QApplication::exec();
}

int ConsoleApplication::showAndStart() {
    showWindow();
    return start();
}

void ConsoleApplication::closeFigures() {
    if (kernelManager_) kernelManager_->runHidden(kCloseFigures);
}

void ConsoleApplication::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (kernelManager_) {
        kernelManager_->clearQueue();
        closeFigures();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window_.data();
    for (const QPointer<ConsoleWidget>& console : consoles_) delete console.data();
    consoles_.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kernelManager_.reset();
    app_ = nullptr;
    ownedApp_.reset();
}

}  // namespace vorla::ui::console
