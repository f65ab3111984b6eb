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

void PredictionConsole::runScript(const QString& code) {
    console::FrontendClient::RequestId request = 0;
    QPointer<widgets::Cosmane> guard;
    try {
        widgets::Cosmane& console = get();
        guard = &console;
        request = console.execute(code);
    } catch (...) {
        Q_EMIT scriptEnded();  // a script that was never run has ended too
        throw;
    }
    // On an idle kernel the script has run inside execute: its end went by before its id was known.
    if (guard && guard->isPending(request)) {
        follow(*guard, request);
    } else {
        Q_EMIT scriptEnded();
    }
}

void PredictionConsole::follow(widgets::Cosmane& console, console::FrontendClient::RequestId request) {
    auto [entry, first] = scripts_.try_emplace(&console);
    entry->second.insert(request);
    if (!first) return;
    const QObject* key = &console;
    connect(&console, &console::ConsoleWidget::requestEnded, this,
            [this, key](quint64 ended) { endScript(key, ended); });
    connect(&console, &QObject::destroyed, this, [this, key] { endScripts(key); });
}

void PredictionConsole::endScript(const QObject* console, console::FrontendClient::RequestId request) {
    auto entry = scripts_.find(console);
    if (entry == scripts_.end() || entry->second.erase(request) == 0) return;
    Q_EMIT scriptEnded();
}

// A deleted console runs none of its waiting requests.
void PredictionConsole::endScripts(const QObject* console) {
    auto entry = scripts_.find(console);
    if (entry == scripts_.end()) return;
    const std::size_t waiting = entry->second.size();
    scripts_.erase(entry);
    for (std::size_t i = 0; i < waiting; ++i) Q_EMIT scriptEnded();
}

}  // namespace vorla::ui
