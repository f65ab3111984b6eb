#include "vorla/ui/mainwindow.h"

#include <utility>

#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

#include "vorla/core/errors.h"
#include "vorla/ui/tabs/dumarel.h"

namespace vorla::ui {

namespace {
// How long a failure stays in the status bar, in milliseconds.
constexpr int kFailureMessageTimeout = 15000;

// `page` in a scroll area that follows the area's size as long as the page's layout allows:
// a tab scrolls instead of holding the splitter above its layout's minimum height (the HSS tab
// needs most of a 600-pixel window), so that the user can give the consoles most of it.
QScrollArea* scrollable(QWidget* page) {
    auto* area = new QScrollArea(page->parentWidget());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}
}  // namespace

VORLAMainWindow::VORLAMainWindow(console::ConsoleApplication& application,
                                 std::shared_ptr<models::Model> model, QWidget* parent)
    : ConsoleMainWindow(application, parent) {
    if (!model) throw ValueError("VORLAMainWindow: no model");
    // The framework's console tabs move from the centre into the splitter, below the tabs.
    // Each widget has a parent at once, so that nothing leaks when a tab fails to build.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(takeCentralWidget());
    tabWidget_ = new QTabWidget(splitter_);
    splitter_->insertWidget(0, tabWidget_);
    ostrel_ = new tabs::Ostrel(model, tabWidget_);
    tabWidget_->addTab(scrollable(ostrel_), tr("Prediction"));
    dumarel_ = new tabs::Dumarel(std::move(model), tabWidget_);
    tabWidget_->addTab(scrollable(dumarel_), tr("HSS parameters"));
    // The tabs take two thirds of the height, and of what the window gains. The sizes are only
    // weights: the splitter scales them to its height.
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({2000, 1000});
    setCentralWidget(splitter_);

    connect(ostrel_, &tabs::Ostrel::predictionFailed, this, &VORLAMainWindow::showFailure);
    connect(ostrel_, &tabs::Ostrel::statusChanged, this, &VORLAMainWindow::showProgress);
}

void VORLAMainWindow::showFailure(const QString& message) {
    statusBar()->showMessage(message, kFailureMessageTimeout);
}

void VORLAMainWindow::showProgress(const QString& message) {
    if (!message.isEmpty()) {
        statusBar()->showMessage(message);
    } else if (statusBar()->currentMessage() == progress_) {
        statusBar()->clearMessage();
    }
    progress_ = message;
}

}  // namespace vorla::ui
