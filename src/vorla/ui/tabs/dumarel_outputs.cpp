// The HSS tab's output rows: the update from the current soil type and inputs, and the two ways
// a row shows a parameter, computed or not computed.
#include <string>
#include <vector>

#include <QDoubleSpinBox>
#include <QStringList>
#include <QtDebug>

#include "vorla/core/errors.h"
#include "vorla/ui/tabs/dumarel.h"

namespace vorla::ui::tabs {

using widgets::Fendral;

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
    const std::vector<std::vector<std::string>> groups = soil->missingInputs(output, given);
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
