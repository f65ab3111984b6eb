/*
 * Checks the Dumarel tab against the default database: a test builds a tab, presses row buttons or
 * changes the soil type, then reads the output rows back. Expected values come from three sources:
 * the record's own fields, statistics recomputed from the raw rows, and soil formulas written out
 * in the tests. The fixture loads the record once and shares it read-only; tests that need other
 * outputs or parameters edit a copy before they build their tab. The tab recomputes on the change
 * signals, so the order of clicks and value changes within a test matters.
 */
#include "vorla/ui/tabs/dumarel.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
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
    // Rounding to d decimals moves a value by at most half of the last place: 0.5 for 0 decimals,
    // 0.0005 for 3. The extra 1e-12 absorbs binary rounding error when a value lies right on that
    // edge.
    return 0.5 * std::pow(10.0, -decimals) + 1e-12;
}

// find returns a pointer to the stored row pointer, or null for an unknown key, hence the two
// levels. Callers that dereference the result at once rely on the key being in the registry.
Fendral* rowOf(const Dumarel::Rows& rows, const char* key) {
    Fendral* const* row = rows.find(QString::fromUtf8(key));
    return row ? *row : nullptr;
}

// Works on input rows only: output rows hold no button, so findChild would return null there. One
// click sets the input and the next unsets it, so calling this twice restores the first state.
void toggle(Fendral* row) {
    row->findChild<QPushButton*>()->click();
}

// An output row that shows a computed value: enabled unless `given`, its value at the row's
// precision, the colour of its sign, an equation as tool tip.
void expectComputed(const Fendral* row, double value, bool given = false) {
    // A fatal assertion leaves only this helper, so the calling test goes on with its next check.
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(row->name().toStdString());
    // The qualifier reads Qt's own flag, the one that greys a widget, whatever Fendral declares
    // under the same name.
    EXPECT_EQ(row->QWidget::isEnabled(), !given);
    // The relative term matters for huge values, where neighbouring doubles lie far apart: at
    // 6.02e23 it allows about 6e8, while at 5.0 it is negligible beside the half unit.
    EXPECT_NEAR(row->value(), value, halfUnit(row->valueSpinBox()->decimals()) + 1e-15 * std::abs(value));
    EXPECT_FALSE(row->valueSpinBox()->text().trimmed().isEmpty());
    // Zero counts as not negative and is black; only values strictly below zero are red.
    EXPECT_EQ(row->valueSpinBox()->styleSheet(), value < 0 ? "color: red" : "color: black");
    EXPECT_TRUE(row->toolTip().startsWith(row->name())) << row->toolTip().toStdString();
}

// An output row shown as not computed: greyed, no value, no colour, `reason` as tool tip.
void expectNotComputed(const Fendral* row, const QString& reason) {
    ASSERT_NE(row, nullptr);
    SCOPED_TRACE(row->name().toStdString());
    EXPECT_FALSE(row->QWidget::isEnabled());
    // A spin box's text includes its suffix, so the unit has to vanish along with the number.
    // Trimming lets a text of blanks count as empty.
    EXPECT_TRUE(row->valueSpinBox()->text().trimmed().isEmpty()) << row->valueSpinBox()->text().toStdString();
    // An empty style sheet tells this state apart from a computed value, which has an explicit
    // black or red.
    EXPECT_TRUE(row->valueSpinBox()->styleSheet().isEmpty());
    EXPECT_EQ(row->toolTip(), reason);
}

// Loading happens once per suite, so tests must leave the shared record as it is. The reference
// from hss() points into that record and is valid until the suite is torn down.
class DumarelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { record_ = std::make_shared<VORLAIO>(loadDefaultDatabase()); }
    static void TearDownTestSuite() { record_.reset(); }
    // Handed out as pointer to const, so a test cannot change the shared record by way of this
    // pointer.
    static std::shared_ptr<const VORLAIO> record() { return record_; }
    // A new record for tests that replace outputs or parameters; edit it before building the tab,
    // since the rows are built from it in the constructor.
    static std::shared_ptr<VORLAIO> recordCopy() { return std::make_shared<VORLAIO>(*record_); }
    static const HSSIO& hss() { return record_->database.hss; }

private:
    static inline std::shared_ptr<VORLAIO> record_;
};

// Position i must mean the same thing in the record, in the tab's registry and in the list widget.
// The sizes are asserted first because the loop indexes all three with one counter.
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
        // A list item does not take its height from the widget placed on it, so the item needs a
        // size hint of its own.
        EXPECT_EQ(item->sizeHint(), QSize(100, 40));
        const QDoubleSpinBox* box = row->valueSpinBox();
        // QDoubleSpinBox rounds its limits to its decimals, so exact equality also demands that
        // the decimals are fine enough for the record's limits.
        EXPECT_EQ(box->minimum(), input.minimum);
        EXPECT_EQ(box->maximum(), input.maximum);
        // Inputs must have whole-number decimals; std::get throws if one is marked Scientific.
        EXPECT_EQ(box->decimals(), std::get<std::int64_t>(input.decimals));
        EXPECT_EQ(box->singleStep(), input.singleStep);
        EXPECT_EQ(box->suffix().toStdString(), " " + input.unit);
        EXPECT_EQ(row->findChild<QPushButton*>()->text(), "Set");
        EXPECT_FALSE(row->isEnabled());
    }

    ASSERT_EQ(tab.outputProperties().size(), hss().outputs.size());
    ASSERT_EQ(tab.outputListWidget()->count(), static_cast<int>(hss().outputs.size()));
    // Counts the scientific outputs, so the branch for them is known to have run.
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
        // A QDoubleSpinBox starts with the range 0 to 99.99, which would cut off large stiffnesses
        // and negative angles alike.
        EXPECT_EQ(box->maximum(), std::numeric_limits<double>::max()) << "a computed value is never clamped";
        EXPECT_EQ(box->minimum(), std::numeric_limits<double>::lowest());
        const bool isScientific = std::holds_alternative<Scientific>(output.decimals);
        // The record's decimals field chooses the class of the box, and the cast succeeds exactly
        // for the scientific kind. The decimals are then compared for plain boxes alone, as a
        // Scientific entry holds no number.
        EXPECT_EQ(qobject_cast<const ScientificDoubleSpinBox*>(box) != nullptr, isScientific);
        if (isScientific)
            ++scientific;
        else
            EXPECT_EQ(box->decimals(), std::get<std::int64_t>(output.decimals));
    }
    EXPECT_EQ(scientific, 1);  // γ0.7
}

// Other tests choose soil types by these indexes: 0 is clay, selected at the start, and 1 is sand.
TEST_F(DumarelTest, SoilTypesInRecordOrder) {
    Dumarel tab(record());
    ASSERT_EQ(tab.soilTypeComboBox()->count(), 2);
    EXPECT_EQ(tab.soilTypeComboBox()->itemText(0), "黏土");
    EXPECT_EQ(tab.soilTypeComboBox()->itemText(1), "砂土");
    EXPECT_EQ(tab.soilType(), "黏土");
}

// An input that names a database column starts at the column's mean and shows its statistics; any
// other input starts at the record's default with no tool tip.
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
            // The box keeps its value within the row's limits, so the mean is clamped before
            // comparing: a mean of 120 in a row that ends at 100 would show as 100. The tool tip
            // still gives the unclamped mean.
            const double expected = std::clamp(reference.mean, input.minimum, input.maximum);
            EXPECT_NEAR(row->value(), expected, halfUnit(decimals));
        } else {
            ++others;
            EXPECT_TRUE(row->toolTip().isEmpty());
            EXPECT_NEAR(row->value(), input.default_, halfUnit(decimals));
        }
    }
    // Both counts must be positive, or one of the two branches would have passed without being
    // tried.
    EXPECT_GT(columns, 0);
    EXPECT_GT(others, 0);
}

// Built, the tab shows what the first soil type gives without inputs (clay's constants) and
// every other output as not computed.
TEST_F(DumarelTest, ConstructionComputesOnceWithoutInputs) {
    Dumarel tab(record());
    EXPECT_TRUE(tab.inputs().empty());
    // The prediction is a pair of maps keyed by output name: first holds the equation text, second
    // the computed value. An output missing from second has no equation set satisfied by the
    // inputs given.
    const auto prediction = hss().predict("黏土", {});
    for (const auto& [key, row] : tab.outputProperties()) {
        const double* value = prediction->second.find(key.toStdString());
        if (value) {
            expectComputed(row, *value);
            EXPECT_EQ(row->toolTip().toStdString(), prediction->first.at(key.toStdString()));
        } else {
            EXPECT_FALSE(row->QWidget::isEnabled()) << key.toStdString();
            EXPECT_TRUE(row->toolTip().startsWith("Not computed: waits for ")) << key.toStdString();
        }
    }
    expectComputed(rowOf(tab.outputProperties(), "c"), 5.0);  // not 0: clay's c is the constant 5
    expectComputed(rowOf(tab.outputProperties(), "Rf"), 0.9);
}

// Every output the current update does not return shows as not computed, naming the inputs it
// waits for (each equation set that gives it is one choice; a choice that needs all of another
// and more is left out), until an update returns it.
TEST_F(DumarelTest, OutputsTheUpdateDoesNotReturnAreNotComputed) {
    using Action = std::function<void(Dumarel&)>;
    // Builds an action that clicks the named rows. The keys are captured by value because the
    // returned lambda outlives this call, and since a click toggles, running the same action twice
    // unsets the inputs again.
    const auto set = [](std::vector<const char*> keys) {
        return [keys](Dumarel& tab) {
            for (const char* key : keys) toggle(rowOf(tab.inputProperties(), key));
        };
    };
    // The reason is read only when value is empty; computed entries leave it blank.
    struct Expected {
        const char* key;
        std::optional<double> value;  // computed, else not computed for `reason`
        const char* reason;
    };
    const struct {
        const char* what;
        Action act;
        std::vector<Expected> expected;
    } cases[] = {
        {"before any update",
         [](Dumarel&) {},
         {{"c", 5.0, ""},
          {"E50ref", {}, "Not computed: waits for Es"},
          {"γunsat", {}, "Not computed: waits for w; or e0"},
          {"G0ref", {}, "Not computed: waits for w, OCR, PI; or e0, OCR, PI"},
          {"K0", {}, "Not computed: waits for PI, OCR; or φ, OCR"}}},
        {"clay with Es, w, PI and OCR set, then sand with RD unset",
         [&](Dumarel& tab) {
             set({"Es", "w", "PI", "OCR"})(tab);
             // Shows that the rows did hold clay's values before the change, so the greying
             // expected afterwards is a real transition. A failure here leaves only this lambda.
             ASSERT_TRUE(rowOf(tab.outputProperties(), "Rf")->QWidget::isEnabled());
             ASSERT_TRUE(rowOf(tab.outputProperties(), "E50ref")->QWidget::isEnabled());
             // The four inputs stay set, yet none of them replaces the RD that sand's equations
             // wait for, so values computed for clay have to disappear.
             tab.soilTypeComboBox()->setCurrentIndex(1);
         },
         {{"c", 1.0, ""},
          {"νur", 0.2, ""},
          {"γunsat", {}, "Not computed: waits for RD"},
          {"φ", {}, "Not computed: waits for RD"},
          {"E50ref", {}, "Not computed: waits for RD"},
          {"Rf", {}, "Not computed: waits for RD"},  // sand's Rf = 1 - RD/800, never clay's 0.9
          {"K0", {}, "Not computed: waits for RD; or φ"}}},
        {"Es set, then unset",
         [&](Dumarel& tab) {
             set({"Es"})(tab);
             // Without this check the case would also pass if Es had never given E50ref at all.
             ASSERT_TRUE(rowOf(tab.outputProperties(), "E50ref")->QWidget::isEnabled());
             set({"Es"})(tab);
         },
         {{"E50ref", {}, "Not computed: waits for Es"}, {"Eurref", {}, "Not computed: waits for Es"}}},
        {"w set: G0ref still waits, for less",
         [&](Dumarel& tab) {
             set({"w"})(tab);
             // With w = 40 the expected γunsat is 9.81 · 3.78 / 2.08, about 17.83. G0ref now lacks
             // just OCR and PI; its other choice, e0 with OCR and PI, needs those and more, so the
             // tool tip drops it.
             rowOf(tab.inputProperties(), "w")->setValue(40.0);
         },
         {{"γunsat", 9.81 * (2.70 + 0.027 * 40.0) / (1 + 0.027 * 40.0), ""},
          {"G0ref", {}, "Not computed: waits for OCR, PI"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new tab, so inputs set by one case cannot reach the next.
        Dumarel tab(record());
        c.act(tab);
        for (const Expected& e : c.expected) {
            if (e.value) {
                expectComputed(rowOf(tab.outputProperties(), e.key), *e.value);
            } else {
                expectNotComputed(rowOf(tab.outputProperties(), e.key), QString::fromUtf8(e.reason));
            }
        }
    }
}

// A value far above the spin box's own range and far below zero shows as it is.
TEST_F(DumarelTest, ComputedValuesAreNeverClamped) {
    // Replaces the soil model with constants that need no input, each written with no more
    // decimals than its row shows, so the values can be compared exactly.
    auto custom = recordCopy();
    HSSIO& h = custom->database.hss;
    h.outputs = {VariableIO{{}, "E50ref", "kPa", std::int64_t{0}}, VariableIO{{}, "ψ", "°", std::int64_t{1}},
                 VariableIO{{}, "low", "", std::int64_t{2}}, VariableIO{{}, "huge", "", Scientific{}}};
    HSSParametersIO set;
    set.outputs = {{"E50ref", "2037860"}, {"ψ", "-3.5"}, {"low", "-2500000.25"}, {"huge", "6.02e23"}};
    h.parameters.clear();
    // "t" becomes the only soil type, because the record's own ones were cleared just before.
    h.parameters.insert_or_assign("t", SoilParametersIO{{}, {set}, {}});
    Dumarel tab(custom);
    // Called directly, an update that fails throws into the test; one started by a signal would
    // merely log the error.
    tab.updateOutputProperties();
    EXPECT_EQ(rowOf(tab.outputProperties(), "E50ref")->value(), 2037860.0);
    EXPECT_EQ(rowOf(tab.outputProperties(), "ψ")->value(), -3.5);
    EXPECT_EQ(rowOf(tab.outputProperties(), "low")->value(), -2500000.25);
    EXPECT_EQ(rowOf(tab.outputProperties(), "huge")->value(), 6.02e23);
    // Comparing a row with its own value tests nothing about the number; it is the enabled state,
    // the colour and the tool tip that are checked here.
    for (const auto& [key, row] : tab.outputProperties()) expectComputed(row, row->value());
}

TEST_F(DumarelTest, EveryInputChangeRecomputes) {
    Dumarel tab(record());
    // The spies are attached after construction, so they count only what the test itself causes.
    QSignalSpy soil(&tab, &Dumarel::soilTypeChanged);
    QSignalSpy changed(&tab, &Dumarel::inputPropertiesChanged);
    tab.soilTypeComboBox()->setCurrentIndex(1);
    ASSERT_EQ(soil.count(), 1);
    EXPECT_EQ(soil.at(0).at(0).toString(), "砂土");
    EXPECT_NEAR(rowOf(tab.outputProperties(), "c")->value(), 1.0, halfUnit(1));
    EXPECT_NEAR(rowOf(tab.outputProperties(), "νur")->value(), 0.2, halfUnit(2));

    // The row pointers are fetched once and read after every change, which relies on updates
    // refilling the rows instead of replacing them.
    Fendral* rd = rowOf(tab.inputProperties(), "RD");
    Fendral* psi = rowOf(tab.outputProperties(), "ψ");
    Fendral* e50 = rowOf(tab.outputProperties(), "E50ref");
    // Setting an input takes the value its row already shows, here RD's starting value, and
    // reports it with the key.
    toggle(rd);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "RD");
    EXPECT_EQ(changed.at(0).at(1).toDouble(), rd->value());
    ASSERT_EQ(tab.inputs().size(), 1u);
    EXPECT_EQ(tab.inputs().at("RD"), rd->value());
    EXPECT_NEAR(psi->value(), -2 + 12.5 * rd->value() / 100, halfUnit(1));
    // Black holds only if RD starts at 16 or more, where -2 + 12.5 · 16 / 100 reaches 0.
    EXPECT_EQ(psi->valueSpinBox()->styleSheet(), "color: black");

    rd->setValue(12.0);  // sand ψ = -2 + 12.5 RD/100 is negative below RD = 16
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(1).toDouble(), 12.0);
    // At RD = 12, ψ is -2 + 1.5 = -0.5, and E50ref is 60000 · 0.12 = 7200.
    EXPECT_NEAR(psi->value(), -0.5, halfUnit(1));
    EXPECT_EQ(psi->valueSpinBox()->styleSheet(), "color: red");
    EXPECT_NEAR(e50->value(), 60000 * 12.0 / 100, halfUnit(0));
    const auto prediction = hss().predict("砂土", {{"RD", 12.0}});
    EXPECT_EQ(psi->toolTip().toStdString(), prediction->first.at("ψ"));

    toggle(rd);  // unset: no equation of sand gives ψ now
    // Unsetting counts as a change too and emits the same signal.
    ASSERT_EQ(changed.count(), 3);
    EXPECT_TRUE(tab.inputs().empty());
    expectNotComputed(psi, "Not computed: waits for RD; or φ");
}

TEST_F(DumarelTest, SoilTypeChangeRecomputesWithTheSameInputs) {
    Dumarel tab(record());
    QSignalSpy soil(&tab, &Dumarel::soilTypeChanged);
    Fendral* c = rowOf(tab.outputProperties(), "c");
    Fendral* g0 = rowOf(tab.outputProperties(), "G0ref");
    Fendral* rd = rowOf(tab.inputProperties(), "RD");
    // RD is set while clay is selected, although neither clay's c nor its G0ref uses it; its
    // effect shows once sand is chosen.
    toggle(rd);
    rd->setValue(40.0);
    EXPECT_NEAR(c->value(), 5.0, halfUnit(1));  // clay
    expectNotComputed(g0, "Not computed: waits for w, OCR, PI; or e0, OCR, PI");

    tab.soilTypeComboBox()->setCurrentIndex(1);
    EXPECT_NEAR(c->value(), 1.0, halfUnit(1));
    // 60000 + 68000 · 0.4 = 87200, from the RD set before the change of soil: no input has to be
    // touched again.
    EXPECT_NEAR(g0->value(), 60000 + 68000 * 40.0 / 100, halfUnit(0));
    // Choosing the index already selected is no change, so the count stays at 1.
    tab.soilTypeComboBox()->setCurrentIndex(1);
    EXPECT_EQ(soil.count(), 1);
    tab.soilTypeComboBox()->setCurrentIndex(0);
    EXPECT_EQ(soil.count(), 2);
    EXPECT_NEAR(c->value(), 5.0, halfUnit(1));
}

// With φ both given and computable from PI, the output row is greyed but keeps the value from PI,
// while outputs that depend on φ use the given one.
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
    // A given φ of 30° would make this 1 - 0.5 = 0.5. Taking the computed φ instead would give
    // another number whenever the two angles differ.
    EXPECT_NEAR(k0nc->value(), 1 - std::sin(phiInput->value() * kPi / 180), halfUnit(3));

    toggle(phiInput);
    EXPECT_TRUE(phi->QWidget::isEnabled());
    EXPECT_NEAR(phi->value(), fromPI, halfUnit(1));
    EXPECT_EQ(phi->toolTip(), tip);
}

// A greyed output (its name is a set input) still shows what the current inputs and soil type
// give, never a value left from other inputs or another soil type.
TEST_F(DumarelTest, AGreyedOutputFollowsTheCurrentInputs) {
    Dumarel tab(record());
    Fendral* pi = rowOf(tab.inputProperties(), "PI");
    Fendral* phi = rowOf(tab.outputProperties(), "φ");
    toggle(pi);
    toggle(rowOf(tab.inputProperties(), "φ"));
    pi->setValue(40.0);  // clay φ = asin(0.8 - 0.094 ln PI) in degrees
    // ln 40 is about 3.689, so the sine is 0.453 and φ about 26.95°. The last argument says the
    // row is greyed although it shows a value.
    expectComputed(phi, std::asin(0.8 - 0.094 * std::log(40.0)) * 180 / kPi, true);
    EXPECT_EQ(phi->toolTip().toStdString(), hss().predict("黏土", tab.inputs())->first.at("φ"));

    // φ is still a set input, but that does not make the output φ computed: the row must lose
    // clay's value.
    tab.soilTypeComboBox()->setCurrentIndex(1);  // sand's φ needs RD
    expectNotComputed(phi, "Not computed: waits for RD");
}

// The input list is as high as its rows: none hides below its fold, however low the tab.
TEST_F(DumarelTest, EveryInputRowShowsWithoutScrollingTheList) {
    Dumarel tab(record());
    // The six inputs that these tests set already need 240 pixels at 40 a row, more than the
    // height requested here, so a list that shrank with the tab would have to scroll.
    tab.resize(1000, 200);
    tab.show();
    // Lets the pending layout and show events run; before that, the scroll range and the item
    // rectangles may be out of date.
    QCoreApplication::processEvents();
    const QListWidget* list = tab.inputListWidget();
    ASSERT_EQ(list->count(), static_cast<int>(hss().inputs.size()));
    // A maximum of 0 means there is nothing to scroll.
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    for (int i = 0; i < list->count(); ++i) {
        const QRect row = list->visualItemRect(list->item(i));
        EXPECT_TRUE(list->viewport()->rect().contains(row)) << "row " << i;
    }
}

// Outputs chosen to sit on both sides of zero; "zz" has no row and is skipped.
TEST_F(DumarelTest, NegativeValuesAreRed) {
    // Three decimals let -0.001 show as the smallest negative step; with two it would round to
    // zero and its colour would contradict the text.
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
    // sqrt(-1) has no real value; its row is expected to show -1 in red, just like "a".
    const std::vector<std::pair<const char*, double>> expected{
        {"a", -1.0}, {"b", -0.001}, {"c", 0.0}, {"d", 0.5}, {"nan", -1.0}};
    for (const auto& [name, value] : expected) {
        Fendral* row = rowOf(tab.outputProperties(), name);
        EXPECT_NEAR(row->value(), value, halfUnit(3)) << name;
        EXPECT_EQ(row->valueSpinBox()->styleSheet(), value < 0 ? "color: red" : "color: black") << name;
    }
}

// Without soil types there is nothing to look up. Building the tab must still succeed; a direct
// update throws, and one started by a signal logs exactly one message.
TEST_F(DumarelTest, FailedUpdateChangesNoRow) {
    auto custom = recordCopy();
    custom->database.hss.parameters.clear();
    Dumarel tab(custom);
    EXPECT_EQ(tab.soilType(), "");
    EXPECT_THROW(tab.updateOutputProperties(), KeyError);
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture. Cleared because the vector would keep its messages if the test ran again in the
    // same process.
    static std::vector<QString> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings.push_back(m); });
    toggle(rowOf(tab.inputProperties(), "RD"));  // through the signal: logged, not thrown
    // The handler applies to the whole process, so it is put back before the first assertion that
    // could leave the test early.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].contains("KeyError")) << warnings[0].toStdString();
    // No row may have a colour, which an update gives to each value it computes.
    for (const auto& [key, row] : tab.outputProperties())
        EXPECT_TRUE(row->valueSpinBox()->styleSheet().isEmpty());
}

TEST_F(DumarelTest, DecimalsThatFitNoSpinBoxAreAValueError) {
    auto custom = recordCopy();
    // 2^40 = 1099511627776 fits the record's 64-bit field but not the int that a spin box takes,
    // so it must be refused instead of truncated.
    custom->database.hss.outputs.at(2).decimals = std::int64_t{1} << 40;
    // Caught by hand because the message is checked as well as the type; FAIL is reached only if
    // the constructor accepts the value.
    try {
        Dumarel tab(custom);
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Invalid decimals value: 1099511627776, expected int or 'scientific'.");
    }
}

// With the inputs removed, the width comes from an empty list's size hint, so the picture's
// scaling cannot depend on the rows.
TEST_F(DumarelTest, PictureIsScaledToTheInputListWidth) {
    auto custom = recordCopy();
    custom->database.hss.inputs.clear();
    Dumarel tab(custom);
    EXPECT_EQ(tab.inputListWidget()->count(), 0);
    const int width = tab.inputListWidget()->sizeHint().width();
    bool found = false;
    for (const QLabel* label : tab.findChildren<QLabel*>()) {
        // Labels that carry only text have a null pixmap and are skipped; found then makes sure
        // that at least one picture was compared.
        if (label->pixmap().isNull()) continue;
        found = true;
        EXPECT_EQ(label->pixmap().width(), width);
    }
    EXPECT_TRUE(found);
}

// Both tabs share one record, so a set input must be kept in the tab and not in the record.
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
    // Guards the point of this case: only a mean above 99.99 shows that the row's maximum was
    // raised before the value was set, since the box would otherwise cut it off.
    ASSERT_GT(qnet.mean, 99.99);
    EXPECT_EQ(column->toolTip(), referenceToolTip(qnet));
    EXPECT_NEAR(column->value(), qnet.mean, halfUnit(3));
    // A later row under the same key replaces the first in the registry only.
    Fendral* again = tab.addInputProperty("Ip", {{"maximum", 10.0}});
    EXPECT_EQ(again->valueSpinBox()->maximum(), 10.0);
    EXPECT_EQ(rowOf(tab.inputProperties(), "Ip"), again);
    QSignalSpy changed(&tab, &Dumarel::inputPropertiesChanged);
    // The first row still sits in the list and still emits its signal, but inputs() goes by the
    // registry, where "Ip" now means the second, unset row.
    toggle(free);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(tab.inputs().contains("Ip"));
}

TEST_F(DumarelTest, BuilderStopsAtAnUnknownOption) {
    Dumarel tab(record());
    const int items = tab.inputListWidget()->count();
    try {
        // Options are applied in the order given, so decimals is accepted before colour stops the
        // builder.
        tab.addInputProperty("x", {{"decimals", 1}, {"colour", "red"}});
        FAIL() << "no error";
    } catch (const AttributeError& e) {
        EXPECT_STREQ(e.what(), "Fendral has no attribute colour");
    }
    // The key is registered only after all options are applied, while the list item is added
    // before them. A failed call therefore leaves one extra item and no registry entry.
    EXPECT_FALSE(tab.inputProperties().contains("x"));
    EXPECT_EQ(tab.inputListWidget()->count(), items + 1);
}

TEST_F(DumarelTest, OutputBuilderDropsScientificDecimals) {
    Dumarel tab(record());
    Fendral* plain = tab.addOutputProperty("p", widgets::widgetClass<QDoubleSpinBox>(), {{"decimals", 0}});
    EXPECT_EQ(plain->valueSpinBox()->decimals(), 0);
    // "scientific" is no number of decimals for a spin box, so the builder leaves it out and still
    // applies the options after it, here the maximum.
    Fendral* sci = tab.addOutputProperty("s", widgets::widgetClass<ScientificDoubleSpinBox, QDoubleSpinBox>(),
                                         {{"decimals", "scientific"}, {"maximum", 5.0}});
    EXPECT_EQ(sci->valueSpinBox()->maximum(), 5.0);
    // A plain box with Qt's default two decimals would round 2.5e-7 to 0; the exact comparison
    // shows that the scientific one keeps it.
    sci->setValue(2.5e-7);
    EXPECT_EQ(sci->value(), 2.5e-7);
}

}  // namespace
}  // namespace vorla::ui::tabs
