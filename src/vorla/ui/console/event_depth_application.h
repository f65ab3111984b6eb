#pragma once
// The application object of the console framework: a QApplication that knows how deeply the
// delivery of events nests in the calling thread.

#include <optional>

#include <QApplication>

namespace vorla::ui::console {

/// Code that processes events from inside other code (the console's busy tick, which runs
/// between the bytecodes of a cell) must not do so while that code was itself called by Qt
/// from inside an event: a figure canvas's resize handler written in Python runs in the middle
/// of a layout, and events processed there re-enter a layout or an animation that is half done.
/// This application counts the event deliveries in progress, so that such code can tell.
class EventDepthApplication : public QApplication {
    Q_OBJECT

public:
    /// As QApplication's: `argc` and `argv` must outlive the application.
    EventDepthApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// How many event deliveries are in progress in the calling thread; empty when the
    /// application object is none of this class (nothing is counted then).
    static std::optional<int> depth();
};

}  // namespace vorla::ui::console
