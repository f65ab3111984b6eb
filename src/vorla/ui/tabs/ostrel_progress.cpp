// The query tab while distribution predictions are under way: the busy button and cursor, and
// the step they are at for the status bar.
#include <QCursor>
#include <QPushButton>

#include "vorla/models/kovra/stages.h"
#include "vorla/ui/tabs/ostrel.h"

namespace vorla::ui::tabs {

// A run started while another is at a step of the calibration waits for that calibration
// (MemoCache) and reports no step of its own: the step under way stays shown.
void Ostrel::beginRun(const QString& output) {
    ++runs_;
    if (runs_ > 1 && !step_.isEmpty()) {
        showBusy(step_);
    } else {
        showBusy(tr("Predicting %1").arg(output));
    }
}

void Ostrel::showProgress(const Progress& progress) {
    if (progress.stage == models::kCalibrationStage) {
        step_ = tr("Calibrating %1, %2 of %3")
                    .arg(QString::fromStdString(progress.subject))
                    .arg(progress.step)
                    .arg(progress.steps);
    } else if (progress.stage == models::kBootstrapStage) {
        step_ = tr("Bootstrapping the correlations");
    } else {
        return;
    }
    showBusy(step_);
}

void Ostrel::endRun() {
    if (runs_ > 0) --runs_;
    // The calibration whose step was shown has ended with the run that reported it, or before.
    step_.clear();
    showIdleIfDone();
}

// The script of a run goes to the console next; scriptEnded follows once it has run there.
void Ostrel::beginDrawing() {
    ++scripts_;
    showBusy(tr("Drawing"));
}

void Ostrel::scriptEnded() {
    if (scripts_ > 0) --scripts_;
    showIdleIfDone();
}

void Ostrel::showBusy(const QString& status) {
    kovraPredictButton_->setText(tr("Predicting…"));
    // Over the tab only: the console next to it stays free to use.
    setCursor(Qt::BusyCursor);
    Q_EMIT statusChanged(status);
}

void Ostrel::showIdleIfDone() {
    if (predicting()) return;
    kovraPredictButton_->setText(tr("Predict"));
    unsetCursor();
    Q_EMIT statusChanged(QString());
}

}  // namespace vorla::ui::tabs
