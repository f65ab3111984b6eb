#include "vorla/ui/application_prediction_console.h"

#include <utility>

namespace vorla::ui {

PredictionConsole::PredictionConsole(console::ConsoleMainWindow& window, widgets::Cosmane& first,
                                     widgets::Calvero& figures, Opener open, QObject* parent)
    : QObject(parent), window_(window), figures_(figures), open_(std::move(open)) {
    take(first);
}

widgets::Cosmane& PredictionConsole::get() {
    if (isOpen(console_)) return *console_;
    for (console::ConsoleWidget* candidate : window_.consoles()) {
        auto* cosmane = qobject_cast<widgets::Cosmane*>(candidate);
        if (isOpen(cosmane)) {
            take(*cosmane);
            return *cosmane;
        }
    }
    take(open_());
    return *console_;
}

// A closed console may linger, out of the window, until its deferred deletion: it is open only
// while it is one of the window's consoles.
bool PredictionConsole::isOpen(widgets::Cosmane* console) const {
    return console && console->kernel_manager() && window_.consoles().contains(console);
}

void PredictionConsole::take(widgets::Cosmane& console) {
    QObject::disconnect(redraw_);
    console_ = &console;
    redraw_ = connect(&console, &widgets::Cosmane::executed, &figures_, &widgets::Calvero::draw);
}

}  // namespace vorla::ui
