// The query tab while distribution predictions are under way: the busy button and cursor, and
// the step they are at for the status bar.
#include <QCursor>
#include <QPushButton>

#include "vorla/models/kovra/stages.h"
#include "vorla/ui/tabs/ostrel.h"

namespace vorla::ui::tabs {

void Ostrel::beginRun(const QString& output) {
    ++runs_;
    showBusy(tr("Predicting %1").arg(output));
}

void Ostrel::showProgress(const Progress& progress) {
    if (progress.stage == models::kCalibrationStage) {
        showBusy(tr("Calibrating %1, %2 of %3")
                     .arg(QString::fromStdString(progress.subject))
                     .arg(progress.step)
                     .arg(progress.steps));
    } else if (progress.stage == models::kBootstrapStage) {
        showBusy(tr("Bootstrapping the correlations"));
    }
}

void Ostrel::endRun() {
    if (runs_ > 0) --runs_;
    showIdleIfDone();
}

// The script of a run goes to the console next; its figure is drawn when Calvero::drawn follows.
void Ostrel::beginDrawing() {
    ++undrawn_;
    showBusy(tr("Drawing"));
}

// A draw redraws every figure, so every script handed over before it has been drawn.
void Ostrel::endDrawing() {
    undrawn_ = 0;
    showIdleIfDone();
}

void Ostrel::scriptNotRun() {
    if (undrawn_ > 0) --undrawn_;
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
