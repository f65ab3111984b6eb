#pragma once
// The query tab.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "vorla/core/ordered_map.h"
#include "vorla/core/work_context.h"
#include "vorla/figure.h"
#include "vorla/io.h"
#include "vorla/models/model.h"
#include "vorla/python/namespace_value.h"
#include "vorla/ui/widgets/calvero.h"
#include "vorla/ui/widgets/fendral.h"
#include "vorla/ui/widgets/property_list.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace vorla::ui::tabs {

/// Widget for predicting soil properties from chosen inputs.
///
/// The left pane holds the input rows (one Fendral per chosen database variable, started at
/// the column mean, with the column statistics as tool tip) and the equation-model results;
/// the right pane the distribution prediction's output choice and Predict button above the
/// figure window `calvero`, into which the console's figures go.
///
/// The distribution prediction runs on a worker thread and leaves it only through two
/// signals: contextAwaited with the variables "result" (the KOVRAConditionalResult of the
/// chosen output) and "props" (its FigureProperties), then codeAwaited with the plotting
/// script "kovra.py.in". The two of one run go out under one lock, so the pairs of
/// overlapping runs never interleave; a receiver in the GUI thread gets them queued, in that
/// order. A run that fails emits neither and is reported in the GUI thread: the warning box
/// and predictionFailed. A tab destroyed while a run works receives nothing from it. (A
/// receiver must not make the emitting worker wait for the GUI thread, as a
/// Qt::BlockingQueuedConnection would: the tab's destructor waits for the emission.)
///
/// While a distribution prediction is under way, from the press until its plotting script has
/// ended in the console (scriptEnded, called by whoever runs the scripts), the tab shows it:
/// the Predict button reads "Predicting…" (it stays enabled: a second press waits for the
/// computation the first one started, see MemoCache), the cursor over the tab is busy, and
/// statusChanged names the step: "Predicting <key>", "Calibrating <variable>, <i> of <n>",
/// "Bootstrapping the correlations", "Drawing"; the empty text once nothing is under way. A
/// press while a run is at a step of the calibration keeps that step shown: the new run waits
/// for the same calibration.
///
/// Failures the user causes are shown in a warning box (see setWarningPresenter). The button
/// slots catch every error and show it there; called directly, the operations throw.
class Ostrel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(vorla::ui::widgets::Calvero* calvero READ calvero CONSTANT)

public:
    /// Input values by database key, in row order.
    using Inputs = OrderedMap<std::string, double>;
    /// Shows a warning to the user: a title and a text, both translated already.
    using WarningPresenter = std::function<void(const QString& title, const QString& text)>;

    /// Builds the whole tab over `model` (held, never copied): the input choice lists every
    /// database key in column order, the output choice every key; no input row exists yet.
    /// A null model is a vorla::ValueError.
    explicit Ostrel(std::shared_ptr<models::Model> model, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = {});
    ~Ostrel() override;

    const std::shared_ptr<models::Model>& model() const noexcept { return model_; }
    /// The record tree, the equation model and the distribution model, read through model().
    const VORLAIO& io() const { return *model_->io; }
    const models::ANN& ann() const { return model_->ann; }
    const models::KOVRA& kovra() const { return model_->kovra; }

    /// The keys of the input rows, in row order.
    const QStringList& inputKeys() const noexcept { return inputKeys_; }
    /// The value of every input row under its key, in row order (each at its row's precision).
    Inputs inputs() const;

    /// The band label of `result`: `word`, " 95% CI ", a line feed, then
    /// "(lb=<lb>, ub=<ub>, median=<mean>)" with the words lb, ub and median translated and
    /// each value in fixed point with two decimals and a full stop ("nan", "inf" as such). The
    /// record's field `mean` is its 50% quantile, hence the word median.
    static QString bandLabel(const QString& word, const models::DistributionResult& result);
    /// The figure properties of a prediction of `key` (unit `unit`): x label "key (unit)",
    /// the y label, and the six legend texts (the mean labels empty); the rest at defaults.
    static std::shared_ptr<const FigureProperties> figureProperties(
        const std::string& key, const std::string& unit, const models::KOVRAConditionalResult& result);

    /// Whether a distribution prediction is under way (see the class comment).
    bool predicting() const noexcept { return runs_ > 0 || scripts_ > 0; }
    /// The script of a run (codeAwaited) has ended: the console request that ran it has
    /// returned (with any status) or could not run, or the script reached no console at all.
    /// The tab stops waiting for it; a redraw of `calvero` alone ends no wait, since the
    /// console redraws when it is handed a script, which may only run later. Called once per
    /// script by whoever runs the scripts, in the GUI thread.
    void scriptEnded();

    /// Replaces the way warnings are shown (default: QMessageBox::warning with the tab as
    /// parent, which waits for the user). An empty presenter restores the default.
    void setWarningPresenter(WarningPresenter presenter);

    widgets::Calvero* calvero() const noexcept { return calvero_; }
    QComboBox* inputPropertyComboBox() const noexcept { return inputPropertyComboBox_; }
    QListWidget* inputListWidget() const noexcept { return inputListWidget_; }
    QListWidget* annOutputListWidget() const noexcept { return annOutputListWidget_; }
    QComboBox* kovraOutputPropertyComboBox() const noexcept { return kovraOutputPropertyComboBox_; }
    QPushButton* addInputPropertyButton() const noexcept { return addInputPropertyButton_; }
    QPushButton* deleteInputPropertyButton() const noexcept { return deleteInputPropertyButton_; }
    QPushButton* annPredictButton() const noexcept { return annPredictButton_; }
    QPushButton* kovraPredictButton() const noexcept { return kovraPredictButton_; }

    /// Replaces the equation-model result list with one read-only row per entry of `outputs`,
    /// in its order: caption the key, the value at the key's precision and unit, the column
    /// statistics as tool tip. A key that is not a database variable is a vorla::KeyError,
    /// thrown before the list changes.
    void setANNOutputs(const models::ANNPrediction& outputs);

public Q_SLOTS:
    /// Adds the key chosen in the input choice as an input row and takes it out of the choice.
    /// The row starts at the column mean, shown at the variable's decimals (a spin box in
    /// scientific notation for "scientific") with " <unit>" as suffix and the statistics as
    /// tool tip; it takes values from 0 (or from -1e6 and below where the column has negative
    /// values) up to 1e6 or the column maximum if larger. With the choice empty (every key an
    /// input) it warns "All parameters have been added" and changes nothing. A failure (a
    /// variable whose decimals a spin box cannot take: ValueError) leaves everything as it was.
    void addInputProperty();
    /// Takes the selected input rows out and appends their keys to the input choice. A click
    /// into a row's spin box selects that row.
    void deleteInputProperty();
    /// Refills the output choice with the database keys that are not inputs, in column order;
    /// its first item becomes current.
    void updateKOVRAOutputProperty();
    /// Predicts with the equation model from inputs() and lists the results (setANNOutputs).
    /// Errors of the model pass out, leaving the list as it was.
    void predictANN();
    /// Starts a distribution prediction of the chosen output from inputs() on a worker thread
    /// and returns at once. The key and the values are taken here, in the GUI thread. With no
    /// output left to choose it warns instead and starts nothing.
    void predictKOVRA();

Q_SIGNALS:
    /// The plotting script for the console, after contextAwaited of the same run.
    void codeAwaited(const QString& code);
    /// The variables "result" and "props", in this order, for the console namespace.
    void contextAwaited(const vorla::python::NamespaceVariables& context);
    /// A distribution prediction failed: its message (error kind and text); GUI thread.
    void predictionFailed(const QString& message);
    /// The step the distribution predictions under way are at, translated, for a status bar;
    /// the empty text when none is under way any more. GUI thread.
    void statusChanged(const QString& message);

private:
    // The way from a run's worker back to the tab: the lock under which a run emits its two
    // signals, and the tab, or nullptr once it is being destroyed.
    struct EmissionChannel {
        std::mutex mutex;
        Ostrel* tab = nullptr;
    };

    QWidget* buildInputSide();
    QWidget* buildOutputSide();
    widgets::Fendral* addPropertyRow(QListWidget& list, const std::string& key, double value,
                                     const Statistics& statistics, bool readOnly);
    widgets::StatisticsLabels statisticsLabels() const;
    void warn(const QString& title, const QString& text);
    void runReportingFailures(void (Ostrel::*operation)());
    void reportPredictionFailure(std::exception_ptr error);
    void beginRun(const QString& output);
    void showProgress(const Progress& progress);
    void endRun();
    void beginDrawing();
    void showBusy(const QString& status);
    void showIdleIfDone();
    static QString describeFailure(std::exception_ptr error);
    static void runKOVRAPrediction(const models::Model& model, const std::string& output,
                                   const Inputs& inputs, EmissionChannel& channel);

    std::shared_ptr<models::Model> model_;
    QStringList inputKeys_;
    QComboBox* inputPropertyComboBox_ = nullptr;
    QPushButton* addInputPropertyButton_ = nullptr;
    QPushButton* deleteInputPropertyButton_ = nullptr;
    QListWidget* inputListWidget_ = nullptr;
    QPushButton* annPredictButton_ = nullptr;
    QListWidget* annOutputListWidget_ = nullptr;
    QComboBox* kovraOutputPropertyComboBox_ = nullptr;
    QPushButton* kovraPredictButton_ = nullptr;
    widgets::Calvero* calvero_ = nullptr;
    WarningPresenter presenter_;
    std::shared_ptr<EmissionChannel> channel_;
    int runs_ = 0;     // distribution runs whose worker has not ended
    int scripts_ = 0;  // runs whose script went out but has not ended yet
    QString step_;     // the calibration step last reported by a run under way, or empty
};

}  // namespace vorla::ui::tabs

Q_DECLARE_METATYPE(vorla::python::NamespaceVariables)
