#include "console_environment.h"

#include <gtest/gtest.h>

#include "vorla/python/kernel_client.h"

namespace vorla::ui::console::testing {
namespace {

class ConsoleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        python::RuntimeOptions options;
        options.ipythonDir = VORLA_TEST_IPYTHONDIR;
        options.matplotlibBackend = "agg";
        manager_ = std::make_unique<KernelManager>(options);
    }
    // The manager ends the kernel, then Python.
    void TearDown() override { manager_.reset(); }

    KernelManager& manager() { return *manager_; }

private:
    std::unique_ptr<KernelManager> manager_;
};

ConsoleEnvironment* const environment =
    static_cast<ConsoleEnvironment*>(::testing::AddGlobalTestEnvironment(new ConsoleEnvironment));

}  // namespace

KernelManager& manager() {
    return environment->manager();
}

QString eventInsideHandlerCell() {
    return QStringLiteral(
        "import time\n"
        "from PyQt6.QtCore import QSize, QTimer\n"
        "from PyQt6.QtGui import QResizeEvent\n"
        "from PyQt6.QtWidgets import QApplication, QWidget\n"
        "tick_log = []\n"
        "def spin():\n"
        "    end = time.monotonic() + 0.3\n"
        "    while time.monotonic() < end:\n"
        "        pass\n"
        "class Handler(QWidget):\n"
        "    def resizeEvent(self, event):\n"
        "        QTimer.singleShot(0, lambda: tick_log.append('event'))\n"
        "        spin()\n"
        "        tick_log.append('handler')\n"
        "handler = Handler()\n"
        "QApplication.sendEvent(handler, QResizeEvent(QSize(20, 20), QSize(10, 10)))\n"
        "spin()\n"
        "tick_log.append('cell')");
}

std::string evaluate(const std::string& expression) {
    python::KernelClient client(manager().kernel());
    std::string result;
    client.setIopubHandler([&](const nlohmann::json& message) {
        if (client.ownsMessage(message) && message["header"].value("msg_type", "") == "execute_result") {
            result = message["content"]["data"].value("text/plain", "");
        }
    });
    client.execute(expression, {.storeHistory = false});
    return result;
}

std::string run(const std::string& code) {
    python::KernelClient client(manager().kernel());
    return client.execute(code, {.storeHistory = false}).value("status", "");
}

}  // namespace vorla::ui::console::testing
