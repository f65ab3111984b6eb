// The query tab's two predictions: the equation model into the result list, and the
// distribution model on a worker thread, handed to the console through two signals.
#include <exception>
#include <string>
#include <utility>

#include <QComboBox>
#include <QListWidget>

#include "vorla/core/errors.h"
#include "vorla/decorators.h"
#include "vorla/ui/resource.h"
#include "vorla/ui/tabs/ostrel.h"
#include "vorla/ui/widgets/fendral.h"

namespace vorla::ui::tabs {

void Ostrel::predictANN() {
    const std::shared_ptr<const models::ANNPrediction> outputs = ann().predict(inputs());
    setANNOutputs(*outputs);
}

void Ostrel::setANNOutputs(const models::ANNPrediction& outputs) {
    // Every key's statistics are gathered before the list changes, so that an unknown key
    // leaves the previous results in place.
    std::vector<Statistics> statistics;
    statistics.reserve(outputs.size());
    for (const auto& [key, value] : outputs) statistics.push_back(io().database.describe(key));

    annOutputListWidget_->clear();
    std::size_t i = 0;
    for (const auto& [key, value] : outputs)
        addPropertyRow(*annOutputListWidget_, key, value, statistics[i++], true);
}

// The record's field `mean` holds the 50% quantile: the label calls it what it is.
QString Ostrel::bandLabel(const QString& word, const models::DistributionResult& result) {
    using widgets::formatFixed;
    return word + QStringLiteral(" 95% CI \n(") + tr("lb") + QLatin1Char('=') + formatFixed(result.lb, 2) +
           QStringLiteral(", ") + tr("ub") + QLatin1Char('=') + formatFixed(result.ub, 2) +
           QStringLiteral(", ") + tr("median") + QLatin1Char('=') + formatFixed(result.mean, 2) +
           QLatin1Char(')');
}

std::shared_ptr<const FigureProperties> Ostrel::figureProperties(
    const std::string& key, const std::string& unit, const models::KOVRAConditionalResult& result) {
    auto props = std::make_shared<FigureProperties>();
    props->xlabel = key + " (" + unit + ")";
    props->ylabel = tr("Probability density function (PDF)").toStdString();
    props->label_unconditional_pdf = tr("Unconditional PDF").toStdString();
    props->label_unconditional_bounds = bandLabel(tr("Unconditional"), result.unconditioning).toStdString();
    props->label_unconditional_mean = "";
    props->label_conditional_pdf = tr("Conditional PDF").toStdString();
    props->label_conditional_bounds = bandLabel(tr("Conditional"), result.conditioning).toStdString();
    props->label_conditional_mean = "";
    return props;
}

void Ostrel::predictKOVRA() {
    // The widgets are read here, in the GUI thread; the worker gets plain values.
    const std::string output = kovraOutputPropertyComboBox_->currentText().toStdString();
    if (output.empty()) {
        warn(tr("Error"), tr("Every parameter is an input: no output is left to predict"));
        return;
    }
    execute_in_thread(
        this,
        [model = model_, output, values = inputs(), channel = channel_] {
            runKOVRAPrediction(*model, output, values, *channel);
        },
        RunHandlers{
            .onEnded = [this] { endRun(); },
            .onFailure = [this](std::exception_ptr error) { reportPredictionFailure(std::move(error)); },
            .onProgress = [this](const Progress& progress) { showProgress(progress); },
        });
    // The handlers run from the event loop, so the run is counted before its end can come.
    beginRun(QString::fromStdString(output));
}

// Runs on the worker. Everything that can fail runs before the lock: either both signals go
// out or neither does. Reading the template before the first emission (not between the two)
// keeps a failure to read it from leaving the console with variables but no script.
void Ostrel::runKOVRAPrediction(const models::Model& model, const std::string& output, const Inputs& inputs,
                                EmissionChannel& channel) {
    const std::shared_ptr<const models::KOVRAPrediction> prediction = model.kovra.predict(inputs);
    const std::shared_ptr<const models::KOVRAConditionalResult>* found = prediction->find(output);
    if (!found) throw KeyError(output);
    const std::shared_ptr<const models::KOVRAConditionalResult> result = *found;
    const std::string& unit = model.io->database.inputs.at(output).unit;
    const python::NamespaceVariables context{
        {"result", python::NamespaceValue::shared(result)},
        {"props", python::NamespaceValue::shared(figureProperties(output, unit, *result))}};
    const QString code = getTemplate(QStringLiteral("kovra.py.in"), QStringLiteral("utf-8-sig"));

    // One lock for both emissions: the pair of another run cannot come between them, and the
    // tab cannot be destroyed while they go out.
    std::lock_guard lock(channel.mutex);
    if (!channel.tab) return;
    Q_EMIT channel.tab->contextAwaited(context);
    Q_EMIT channel.tab->codeAwaited(code);
}

void Ostrel::reportPredictionFailure(std::exception_ptr error) {
    const QString message = describeFailure(std::move(error));
    Q_EMIT predictionFailed(message);
    warn(tr("Error"), tr("The KOVRA prediction failed.") + QLatin1Char('\n') + message);
}

QString Ostrel::describeFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Error& e) {
        return QString::fromUtf8(e.kindName()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return tr("an error of unknown kind");
    }
}

}  // namespace vorla::ui::tabs
