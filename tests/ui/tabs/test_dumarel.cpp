#include "vorla/ui/tabs/dumarel.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "column_reference.h"
#include "vorla/core/errors.h"
#include "vorla/database/database_file.h"
#include "vorla/ui/widgets/scientific_double_spin_box.h"

namespace vorla::ui::tabs {
namespace {

using testing::ColumnReference;
using testing::referenceStatistics;
using testing::referenceToolTip;
using widgets::Fendral;
using widgets::ScientificDoubleSpinBox;

constexpr double kPi = 3.14159265358979323846;

// Half a unit of the last shown decimal: how far a spin box's value may be from the exact one.
double halfUnit(int decimals) {
    return 0.5 * std::pow(10.0, -decimals) + 1e-12;
}

Fendral* rowOf(const Dumarel::Rows& rows, const char* key) {
    Fendral* const* row = rows.find(QString::fromUtf8(key));
    return row ? *row : nullptr;
}

void toggle(Fendral* row) {
    row->findChild<QPushButton*>()->click();
}

class DumarelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { record_ = std::make_shared<VORLAIO>(loadDefaultDatabase()); }
    static void TearDownTestSuite() { record_.reset(); }
    static std::shared_ptr<const VORLAIO> record() { return record_; }
    static std::shared_ptr<VORLAIO> recordCopy() { return std::make_shared<VORLAIO>(*record_); }
    static const HSSIO& hss() { return record_->database.hss; }

private:
    static inline std::shared_ptr<VORLAIO> record_;
};

TEST_F(DumarelTest, RowsFollowTheRecord) {
    Dumarel tab(record());
    ASSERT_EQ(tab.inputProperties().size(), hss().inputs.size());
    ASSERT_EQ(tab.inputListWidget()->count(), static_cast<int>(hss().inputs.size()));
    for (std::size_t i = 0; i < hss().inputs.size(); ++i) {
        const InputIO& input = hss().inputs[i];
        const auto& [key, row] = tab.inputProperties().entry(i);
        SCOPED_TRACE(input.name);
        EXPECT_EQ(key.toStdString(), input.name);
        EXPECT_EQ(row->name().toStdString(), input.name);
        QListWidgetItem* item = tab.inputListWidget()->item(static_cast<int>(i));
        EXPECT_EQ(tab.inputListWidget()->itemWidget(item), row);
        EXPECT_EQ(item->sizeHint(), QSize(100, 40));
        const QDoubleSpinBox* box = row->valueSpinBox();
        EXPECT_EQ(box->minimum(), input.minimum);
        EXPECT_EQ(box->maximum(), input.maximum);
        EXPECT_EQ(box->decimals(), std::get<std::int64_t>(input.decimals));
        EXPECT_EQ(box->singleStep(), input.singleStep);
        EXPECT_EQ(box->suffix().toStdString(), " " + input.unit);
        EXPECT_EQ(row->findChild<QPushButton*>()->text(), "Set");
        EXPECT_FALSE(row->isEnabled());
    }

    ASSERT_EQ(tab.outputProperties().size(), hss().outputs.size());
    ASSERT_EQ(tab.outputListWidget()->count(), static_cast<int>(hss().outputs.size()));
    int scientific = 0;
    for (std::size_t i = 0; i < hss().outputs.size(); ++i) {
        const VariableIO& output = hss().outputs[i];
        const auto& [key, row] = tab.outputProperties().entry(i);
        SCOPED_TRACE(output.name);
        EXPECT_EQ(key.toStdString(), output.name);
        EXPECT_EQ(tab.outputListWidget()->itemWidget(tab.outputListWidget()->item(static_cast<int>(i))), row);
        EXPECT_EQ(row->findChild<QPushButton*>(), nullptr);
        const QDoubleSpinBox* box = row->valueSpinBox();
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->suffix().toStdString(), " " + output.unit);
        EXPECT_EQ(box->maximum(), 1000000.0);
        EXPECT_EQ(box->minimum(), -1000000.0);
        const bool isScientific = std::holds_alternative<Scientific>(output.decimals);
        EXPECT_EQ(qobject_cast<const ScientificDoubleSpinBox*>(box) != nullptr, isScientific);
        if (isScientific)
            ++scientific;
        else
            EXPECT_EQ(box->decimals(), std::get<std::int64_t>(output.decimals));
    }
    EXPECT_EQ(scientific, 1);  // γ0.7
}

TEST_F(DumarelTest, SoilTypesInRecordOrder) {
    Dumarel tab(record());
    ASSERT_EQ(tab.soilTypeComboBox()->count(), 2);
    EXPECT_EQ(tab.soilTypeComboBox()->itemText(0), "黏土");
    EXPECT_EQ(tab.soilTypeComboBox()->itemText(1), "砂土");
    EXPECT_EQ(tab.soilType(), "黏土");
}

TEST_F(DumarelTest, DatabaseColumnsGiveMeanAndStatistics) {
    Dumarel tab(record());
    int columns = 0, others = 0;
    for (const InputIO& input : hss().inputs) {
        SCOPED_TRACE(input.name);
        const Fendral* row = rowOf(tab.inputProperties(), input.name.c_str());
        const int decimals = static_cast<int>(std::get<std::int64_t>(input.decimals));
        if (record()->database.inputs.contains(input.name)) {
            ++columns;
            const ColumnReference reference = referenceStatistics(record()->database, input.name);
            EXPECT_EQ(row->toolTip(), referenceToolTip(reference));
            const double expected = std::clamp(reference.mean, input.minimum, input.maximum);
            EXPECT_NEAR(row->value(), expected, halfUnit(decimals));
        } else {
            ++others;
            EXPECT_TRUE(row->toolTip().isEmpty());
            EXPECT_NEAR(row->value(), input.default_, halfUnit(decimals));
        }
    }
    EXPECT_GT(columns, 0);
    EXPECT_GT(others, 0);
}

TEST_F(DumarelTest, ConstructionComputesNothing) {
    Dumarel tab(record());
    for (const auto& [key, row] : tab.outputProperties()) {
        EXPECT_EQ(row->value(), 0.0) << key.toStdString();
        EXPECT_TRUE(row->valueSpinBox()->styleSheet().isEmpty()) << key.toStdString();
    }
    EXPECT_TRUE(tab.inputs().empty());
}

TEST_F(DumarelTest, EveryInputChangeRecomputes) {
    Dumarel tab(record());
    QSignalSpy soil(&tab, &Dumarel::soilTypeChanged);
    QSignalSpy changed(&tab, &Dumarel::inputPropertiesChanged);
    tab.soilTypeComboBox()->setCurrentIndex(1);
    ASSERT_EQ(soil.count(), 1);
    EXPECT_EQ(soil.at(0).at(0).toString(), "砂土");
    EXPECT_NEAR(rowOf(tab.outputProperties(), "c")->value(), 1.0, halfUnit(1));
    EXPECT_NEAR(rowOf(tab.outputProperties(), "νur")->value(), 0.2, halfUnit(2));

    Fendral* rd = rowOf(tab.inputProperties(), "RD");
    Fendral* psi = rowOf(tab.outputProperties(), "ψ");
    Fendral* e50 = rowOf(tab.outputProperties(), "E50ref");
    toggle(rd);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "RD");
    EXPECT_EQ(changed.at(0).at(1).toDouble(), rd->value());
    ASSERT_EQ(tab.inputs().size(), 1u);
    EXPECT_EQ(tab.inputs().at("RD"), rd->value());
    EXPECT_NEAR(psi->value(), -2 + 12.5 * rd->value() / 100, halfUnit(1));
    EXPECT_EQ(psi->valueSpinBox()->styleSheet(), "color: black");

    rd->setValue(12.0);  // sand ψ = -2 + 12.5 RD/100 is negative below RD = 16
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(1).toDouble(), 12.0);
    EXPECT_NEAR(psi->value(), -0.5, halfUnit(1));
    EXPECT_EQ(psi->valueSpinBox()->styleSheet(), "color: red");
    EXPECT_NEAR(e50->value(), 60000 * 12.0 / 100, halfUnit(0));
    const auto prediction = hss().predict("砂土", {{"RD", 12.0}});
    EXPECT_EQ(psi->toolTip().toStdString(), prediction->first.at("ψ"));

    toggle(rd);  // unset: the RD equations no longer contribute, so ψ keeps its state
    ASSERT_EQ(changed.count(), 3);
    EXPECT_TRUE(tab.inputs().empty());
    EXPECT_NEAR(psi->value(), -0.5, halfUnit(1));
    EXPECT_EQ(psi->valueSpinBox()->styleSheet(), "color: red");
}

TEST_F(DumarelTest, SoilTypeChangeRecomputesWithTheSameInputs) {
    Dumarel tab(record());
    QSignalSpy soil(&tab, &Dumarel::soilTypeChanged);
    Fendral* c = rowOf(tab.outputProperties(), "c");
    Fendral* g0 = rowOf(tab.outputProperties(), "G0ref");
    Fendral* rd = rowOf(tab.inputProperties(), "RD");
    toggle(rd);
    rd->setValue(40.0);
    EXPECT_NEAR(c->value(), 5.0, halfUnit(1));  // clay
    EXPECT_EQ(g0->value(), 0.0);                // clay G0ref needs w, OCR and PI

    tab.soilTypeComboBox()->setCurrentIndex(1);
    EXPECT_NEAR(c->value(), 1.0, halfUnit(1));
    EXPECT_NEAR(g0->value(), 60000 + 68000 * 40.0 / 100, halfUnit(0));
    tab.soilTypeComboBox()->setCurrentIndex(1);
    EXPECT_EQ(soil.count(), 1);
    tab.soilTypeComboBox()->setCurrentIndex(0);
    EXPECT_EQ(soil.count(), 2);
    EXPECT_NEAR(c->value(), 5.0, halfUnit(1));
}

TEST_F(DumarelTest, OutputNamedLikeASetInputIsGreyedOut) {
    Dumarel tab(record());
    Fendral* pi = rowOf(tab.inputProperties(), "PI");
    Fendral* phiInput = rowOf(tab.inputProperties(), "φ");
    Fendral* phi = rowOf(tab.outputProperties(), "φ");
    Fendral* k0nc = rowOf(tab.outputProperties(), "K0nc");
    toggle(pi);  // clay φ = asin(0.8 - 0.094 ln PI) in degrees
    const double fromPI = std::asin(0.8 - 0.094 * std::log(pi->value())) * 180 / kPi;
    EXPECT_TRUE(phi->QWidget::isEnabled());
    EXPECT_NEAR(phi->value(), fromPI, halfUnit(1));
    const QString tip = phi->toolTip();
    EXPECT_FALSE(tip.isEmpty());

    toggle(phiInput);
    EXPECT_FALSE(phi->QWidget::isEnabled());
    EXPECT_NEAR(phi->value(), fromPI, halfUnit(1));
    EXPECT_EQ(phi->toolTip(), tip);
    EXPECT_TRUE(k0nc->QWidget::isEnabled());  // from the given φ: 1 - sin φ
    EXPECT_NEAR(k0nc->value(), 1 - std::sin(phiInput->value() * kPi / 180), halfUnit(3));

    toggle(phiInput);
    EXPECT_TRUE(phi->QWidget::isEnabled());
    EXPECT_NEAR(phi->value(), fromPI, halfUnit(1));
    EXPECT_EQ(phi->toolTip(), tip);
}

// Outputs chosen to sit on both sides of zero; "zz" has no row and is skipped.
TEST_F(DumarelTest, NegativeValuesAreRed) {
    auto custom = recordCopy();
    HSSIO& h = custom->database.hss;
    h.outputs.clear();
    for (const char* name : {"a", "b", "c", "d", "nan"})
        h.outputs.push_back(VariableIO{{}, name, "", std::int64_t{3}});
    HSSParametersIO set;
    set.outputs = {{"a", "-1"}, {"b", "-0.001"}, {"zz", "7"}, {"c", "0"}, {"d", "0.5"}, {"nan", "sqrt(-1)"}};
    h.parameters.clear();
    h.parameters.insert_or_assign("t", SoilParametersIO{{}, {set}, {}});
    Dumarel tab(custom);
    tab.updateOutputProperties();
    const std::vector<std::pair<const char*, double>> expected{
        {"a", -1.0}, {"b", -0.001}, {"c", 0.0}, {"d", 0.5}, {"nan", -1.0}};
    for (const auto& [name, value] : expected) {
        Fendral* row = rowOf(tab.outputProperties(), name);
        EXPECT_NEAR(row->value(), value, halfUnit(3)) << name;
        EXPECT_EQ(row->valueSpinBox()->styleSheet(), value < 0 ? "color: red" : "color: black") << name;
    }
}

TEST_F(DumarelTest, FailedUpdateChangesNoRow) {
    auto custom = recordCopy();
    custom->database.hss.parameters.clear();
    Dumarel tab(custom);
    EXPECT_EQ(tab.soilType(), "");
    EXPECT_THROW(tab.updateOutputProperties(), KeyError);
    static std::vector<QString> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings.push_back(m); });
    toggle(rowOf(tab.inputProperties(), "RD"));  // through the signal: logged, not thrown
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains("KeyError")) << warnings[0].toStdString();
    for (const auto& [key, row] : tab.outputProperties())
        EXPECT_TRUE(row->valueSpinBox()->styleSheet().isEmpty());
}

TEST_F(DumarelTest, DecimalsThatFitNoSpinBoxAreAValueError) {
    auto custom = recordCopy();
    custom->database.hss.outputs.at(2).decimals = std::int64_t{1} << 40;
    try {
        Dumarel tab(custom);
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid decimals value: 1099511627776, expected int or 'scientific'.");
    }
}

TEST_F(DumarelTest, PictureIsScaledToTheInputListWidth) {
    auto custom = recordCopy();
    custom->database.hss.inputs.clear();
    Dumarel tab(custom);
    EXPECT_EQ(tab.inputListWidget()->count(), 0);
    const int width = tab.inputListWidget()->sizeHint().width();
    bool found = false;
    for (const QLabel* label : tab.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) continue;
        found = true;
        EXPECT_EQ(label->pixmap().width(), width);
    }
    EXPECT_TRUE(found);
}

TEST_F(DumarelTest, TabsKeepTheirOwnRows) {
    Dumarel first(record());
    Dumarel second(record());
    toggle(rowOf(first.inputProperties(), "RD"));
    EXPECT_EQ(first.inputs().size(), 1u);
    EXPECT_TRUE(second.inputs().empty());
}

TEST_F(DumarelTest, InputBuilderOptions) {
    Dumarel tab(record());
    // No column: the caller's value and tool tip; maximum defaults to 1000000.
    Fendral* free = tab.addInputProperty("Ip", {{"toolTip", "given"}, {"value", 250.0}});
    EXPECT_EQ(free->toolTip(), "given");
    EXPECT_EQ(free->value(), 250.0);
    EXPECT_EQ(free->valueSpinBox()->maximum(), 1000000.0);
    // A column: its mean replaces value and tool tip, even above the spin box's initial 99.99.
    Fendral* column = tab.addInputProperty("qnet", {{"toolTip", "given"}, {"value", 1.0}, {"decimals", 3}});
    const ColumnReference qnet = referenceStatistics(record()->database, "qnet");
    ASSERT_GT(qnet.mean, 99.99);
    EXPECT_EQ(column->toolTip(), referenceToolTip(qnet));
    EXPECT_NEAR(column->value(), qnet.mean, halfUnit(3));
    // A later row under the same key replaces the first in the registry only.
    Fendral* again = tab.addInputProperty("Ip", {{"maximum", 10.0}});
    EXPECT_EQ(again->valueSpinBox()->maximum(), 10.0);
    EXPECT_EQ(rowOf(tab.inputProperties(), "Ip"), again);
    QSignalSpy changed(&tab, &Dumarel::inputPropertiesChanged);
    toggle(free);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tab.inputs().contains("Ip"));
}

TEST_F(DumarelTest, BuilderStopsAtAnUnknownOption) {
    Dumarel tab(record());
    const int items = tab.inputListWidget()->count();
    try {
        tab.addInputProperty("x", {{"decimals", 1}, {"colour", "red"}});
        FAIL() << "no error";
    } catch (const AttributeError& e) {
        EXPECT_STREQ(e.what(), "Fendral has no attribute colour");
    }
    EXPECT_FALSE(tab.inputProperties().contains("x"));
    EXPECT_EQ(tab.inputListWidget()->count(), items + 1);
}

TEST_F(DumarelTest, OutputBuilderDropsScientificDecimals) {
    Dumarel tab(record());
    Fendral* plain = tab.addOutputProperty("p", widgets::widgetClass<QDoubleSpinBox>(), {{"decimals", 0}});
    EXPECT_EQ(plain->valueSpinBox()->decimals(), 0);
    Fendral* sci = tab.addOutputProperty("s", widgets::widgetClass<ScientificDoubleSpinBox, QDoubleSpinBox>(),
                                         {{"decimals", "scientific"}, {"maximum", 5.0}});
    EXPECT_EQ(sci->valueSpinBox()->maximum(), 5.0);
    sci->setValue(2.5e-7);
    EXPECT_EQ(sci->value(), 2.5e-7);
}

}  // namespace
}  // namespace vorla::ui::tabs
