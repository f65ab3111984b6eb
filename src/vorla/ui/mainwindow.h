#pragma once
// The application's main window.

#include <memory>

#include "vorla/models/model.h"
#include "vorla/ui/console/console_main_window.h"
#include "vorla/ui/tabs/ostrel.h"

class QSplitter;
class QTabWidget;

namespace vorla::ui {

namespace tabs {
class Dumarel;
}

/// The main window of the console application: the query tab and the HSS tab, as the tabs of
/// tabWidget(), above the consoles (the framework's consoleTabs()), in a vertical splitter that
/// lets either side have most of the window.
/// The framework's "Console" menu opens further consoles through the application's factories.
///
/// The figure back end finds it among the top-level widgets by its class name,
/// VORLAMainWindow, and reaches the query tab through ostrel(); the application wires that
/// tab to one of the consoles. The step of a distribution prediction under way, and a failed
/// one, are shown in the status bar. Title, icon and size are the application's to set. GUI
/// thread only.
class VORLAMainWindow : public console::ConsoleMainWindow {
    Q_OBJECT

public:
    /// Builds both tabs over `model` (null: vorla::ValueError). No console is added here: the
    /// framework adds the first one (addConsole).
    VORLAMainWindow(console::ConsoleApplication& application, std::shared_ptr<models::Model> model,
                    QWidget* parent = nullptr);

    /// The query tab, the same one for the whole life of the window.
    Q_INVOKABLE vorla::ui::tabs::Ostrel* ostrel() const noexcept { return ostrel_; }
    /// The HSS tab.
    tabs::Dumarel* dumarel() const noexcept { return dumarel_; }
    /// The tab widget holding the query tab (index 0) and the HSS tab (index 1), each in a
    /// QScrollArea of its own that scrolls it when the splitter leaves it less than its
    /// minimum height.
    QTabWidget* tabWidget() const noexcept { return tabWidget_; }
    /// The splitter between the tabs (index 0) and the consoles (index 1).
    QSplitter* splitter() const noexcept { return splitter_; }

    /// Shows `message`, a failure the user should see without being stopped, in the status
    /// bar for 15 seconds.
    void showFailure(const QString& message);
    /// Shows `message`, the step of the work under way, in the status bar until the next one;
    /// the empty text takes it away again (leaving a failure shown since in place).
    void showProgress(const QString& message);

private:
    QString progress_;
    QSplitter* splitter_ = nullptr;
    QTabWidget* tabWidget_ = nullptr;
    tabs::Ostrel* ostrel_ = nullptr;
    tabs::Dumarel* dumarel_ = nullptr;
};

}  // namespace vorla::ui
