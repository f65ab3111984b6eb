#include "vorla/ui/console/event_depth_application.h"

namespace vorla::ui::console {
namespace {

// Per thread: Qt delivers an event in the thread of its receiver.
thread_local int deliveries = 0;

}  // namespace

EventDepthApplication::EventDepthApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool EventDepthApplication::notify(QObject* receiver, QEvent* event) {
    struct Count {
        Count() { ++deliveries; }
        ~Count() { --deliveries; }
        Count(const Count&) = delete;
        Count& operator=(const Count&) = delete;
    } count;
    return QApplication::notify(receiver, event);
}

std::optional<int> EventDepthApplication::depth() {
    if (!qobject_cast<EventDepthApplication*>(QCoreApplication::instance())) return std::nullopt;
    return deliveries;
}

}  // namespace vorla::ui::console
