// The HSS tab's output rows: the update from the current soil type and inputs, and the two ways
// a row shows a parameter, computed or not computed.
#include <algorithm>
#include <string>
#include <vector>

#include <QDoubleSpinBox>
#include <QStringList>
#include <QtDebug>

#include "vorla/core/errors.h"
#include "vorla/ui/tabs/dumarel.h"

namespace vorla::ui::tabs {

using widgets::Fendral;

namespace {

// The inputs still missing, for each equation set of `soil` that gives `output`. A set whose
// missing inputs include all of another's is left out: setting the smaller group suffices.
std::vector<std::vector<std::string>> missingInputs(const SoilParametersIO& soil, const std::string& output,
                                                    const HSSInputs& given) {
    std::vector<std::vector<std::string>> groups;
    for (const auto* sets : {&soil.parameters, &soil.updates}) {
        for (const HSSParametersIO& set : *sets) {
            if (!set.outputs.contains(output)) continue;
            std::vector<std::string> missing;
            for (const std::string& name : set.inputs)
                if (!given.contains(name) && std::find(missing.begin(), missing.end(), name) == missing.end())
                    missing.push_back(name);
            if (!missing.empty()) groups.push_back(std::move(missing));
        }
    }
    const auto covers = [](const std::vector<std::string>& larger, const std::vector<std::string>& smaller) {
        return std::all_of(smaller.begin(), smaller.end(), [&](const std::string& name) {
            return std::find(larger.begin(), larger.end(), name) != larger.end();
        });
    };
    std::vector<std::vector<std::string>> kept;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bool redundant = false;
        for (std::size_t j = 0; j < groups.size() && !redundant; ++j) {
            if (i == j || !covers(groups[i], groups[j])) continue;
            // Of two equal groups the first is kept.
            redundant = groups[i].size() > groups[j].size() || j < i;
        }
        if (!redundant) kept.push_back(groups[i]);
    }
    return kept;
}

}  // namespace

void Dumarel::updateOutputProperties() {
    const std::string soil = soilType().toStdString();
    const HSSInputs given = inputs();
    const std::shared_ptr<const VORLAIO> record = io();
    const std::shared_ptr<const HSSPrediction> prediction = record->database.hss.predict(soil, given);
    const auto& [equations, outputs] = *prediction;
    for (const auto& [key, row] : outputProperties_) {
        const std::string name = key.toStdString();
        if (const double* value = outputs.find(name)) {
            showComputed(*row, equations.at(name), *value, given.contains(name));
        } else {
            showNotComputed(*row, notComputedReason(soil, name, given));
        }
    }
}

// A parameter given as an input is greyed out, but still shows what the equations give for the
// current inputs: a value kept from an earlier update could belong to other inputs or another
// soil type.
void Dumarel::showComputed(Fendral& row, const std::string& equation, double value, bool given) const {
    QDoubleSpinBox* box = row.valueSpinBox();
    box->setSpecialValueText(QString());
    row.setEnabled(!given);
    row.setToolTip(QString::fromStdString(equation));
    row.setValue(value);
    box->setStyleSheet(value < 0 ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

// QAbstractSpinBox shows its special-value text while the value is at the minimum; an empty
// text turns that off, so a blank stands for no value.
void Dumarel::showNotComputed(Fendral& row, const QString& reason) const {
    QDoubleSpinBox* box = row.valueSpinBox();
    box->setSpecialValueText(QStringLiteral(" "));
    row.setValue(box->minimum());
    box->setStyleSheet(QString());
    row.setToolTip(reason);
    row.setEnabled(false);
}

QString Dumarel::notComputedReason(const std::string& soilType, const std::string& output,
                                   const HSSInputs& given) const {
    const std::shared_ptr<const VORLAIO> record = io();
    const SoilParametersIO* soil = record->database.hss.parameters.find(soilType);
    if (!soil) return tr("Not computed");
    const std::vector<std::vector<std::string>> groups = missingInputs(*soil, output, given);
    if (groups.empty())
        return tr("Not computed: no equation of the soil type %1 gives it")
            .arg(QString::fromStdString(soilType));
    QStringList alternatives;
    for (const std::vector<std::string>& group : groups) {
        QStringList names;
        for (const std::string& name : group) names << QString::fromStdString(name);
        alternatives << names.join(QStringLiteral(", "));
    }
    return tr("Not computed: waits for %1").arg(alternatives.join(tr("; or ")));
}

// An exception must not pass through Qt's signal delivery: the failure is logged and
// the rows stay as they were.
void Dumarel::updateFromSignal() {
    try {
        updateOutputProperties();
    } catch (const Error& e) {
        qWarning("HSS parameters not updated: %s: %s", e.kindName(), e.what());
    } catch (const std::exception& e) {
        qWarning("HSS parameters not updated: %s", e.what());
    }
}

}  // namespace vorla::ui::tabs
