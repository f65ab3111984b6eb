// The query tab's construction, its input list and the equation-model result list.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "ostrel_test_support.h"
#include "vorla/core/errors.h"
#include "vorla/ui/widgets/scientific_double_spin_box.h"

namespace vorla::ui::tabs::testing {
namespace {

using widgets::Fendral;

// Returns the texts in index order, so comparing two results checks order as well as content; an
// empty box gives an empty list.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Keeps the order of `keys()`, which the tests take as the order of a freshly filled combo box.
QStringList databaseKeys(const DatabaseIO& database) {
    QStringList keys;
    for (const std::string& key : database.keys()) keys << QString::fromStdString(key);
    return keys;
}

// The three invariants of the input side, after any operation.
void expectInvariants(const Ostrel& tab, const DatabaseIO& database) {
    // Fatal assertions here return from this helper only, so the calling test carries on after one
    // fails. The helper compares widgets with the tab's own key list and leaves the tab unchanged.
    const QStringList keys = databaseKeys(database);
    const QStringList inputs = tab.inputKeys();
    // Equal counts come first because the loop below looks up one row widget for each input key.
    ASSERT_EQ(tab.inputListWidget()->count(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i) {
        const Fendral* row = rowAt(tab.inputListWidget(), i);
        ASSERT_NE(row, nullptr) << "row " << i;
        EXPECT_EQ(row->name(), inputs[i]) << "row " << i;
    }
    const QStringList offered = itemsOf(tab.inputPropertyComboBox());
    QStringList outputs;
    for (const QString& key : keys) {
        // Each database key must be either offered or an input, exactly once: a key lost by both
        // sides sums to 0, and one found twice sums to 2.
        EXPECT_EQ(offered.count(key) + inputs.count(key), 1) << key.toStdString();
        // Built in database order, so the output box must keep that order whatever order the
        // inputs were added in. The order of the offered keys is left open here.
        if (!inputs.contains(key)) outputs << key;
    }
    // The loop above looks only for known keys; the total also catches an extra entry that is no
    // database key.
    EXPECT_EQ(offered.size() + inputs.size(), keys.size());
    EXPECT_EQ(itemsOf(tab.kovraOutputPropertyComboBox()), outputs);
    // Every operation must leave the first output chosen; -1 is Qt's index for a box without
    // items.
    EXPECT_EQ(tab.kovraOutputPropertyComboBox()->currentIndex(), outputs.isEmpty() ? -1 : 0);
}

TEST_F(OstrelTest, ConstructionOffersEveryKeyAndPlacesTheFigureWindowInTheTab) {
    auto tab = makeTab();
    const QStringList keys = databaseKeys(database());
    EXPECT_EQ(itemsOf(tab->inputPropertyComboBox()), keys);
    EXPECT_EQ(itemsOf(tab->kovraOutputPropertyComboBox()), keys);
    EXPECT_TRUE(tab->inputKeys().isEmpty());
    EXPECT_EQ(tab->inputListWidget()->count(), 0);
    EXPECT_EQ(tab->annOutputListWidget()->count(), 0);
    EXPECT_TRUE(tab->inputs().empty());
    EXPECT_EQ(tab->addInputPropertyButton()->text(), "Add parameter");
    EXPECT_EQ(tab->deleteInputPropertyButton()->text(), "Delete parameter");
    EXPECT_EQ(tab->annPredictButton()->text(), "Predict");
    EXPECT_EQ(tab->kovraPredictButton()->text(), "Predict");

    // The figure back end reaches the figure window through the property, and it must be a
    // child in the right-hand pane of the splitter, not a window of its own.
    EXPECT_EQ(tab->property("calvero").value<widgets::Calvero*>(), tab->calvero());
    // A widget with a parent can still be a window if its flags say so, hence a check apart from
    // the ancestor check below.
    EXPECT_FALSE(tab->calvero()->isWindow());
    auto* splitter = tab->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // Exactly two panes, so that indices 0 and 1 below are valid: the inputs on the left, the
    // figure on the right.
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_TRUE(splitter->widget(1)->isAncestorOf(tab->calvero()));
    EXPECT_TRUE(splitter->widget(0)->isAncestorOf(tab->inputListWidget()));
    EXPECT_EQ(tab->calvero()->pennar()->count(), 0);

    // A tab cannot exist without a model: the constructor rejects a null pointer with an exception
    // instead of failing on first use.
    EXPECT_THROW(Ostrel(nullptr), ValueError);
}

TEST_F(OstrelTest, AddAndDeleteKeepTheInvariants) {
    auto tab = makeTab();
    // A named operation on the tab; the name goes into the failure trace, since all steps share
    // the same assertions.
    struct Step {
        const char* what;
        std::function<void(Ostrel&)> act;
    };
    // The steps build on each other: w, qnet, LL; then w, LL once row 1 is deleted; unchanged by
    // the delete without a selection; then w, LL, qnet, because a returned key is added at the
    // end.
    const std::vector<Step> steps{
        {"add w", [](Ostrel& t) { addInput(t, "w"); }},
        {"add qnet", [](Ostrel& t) { addInput(t, "qnet"); }},
        {"add LL", [](Ostrel& t) { addInput(t, "LL"); }},
        {"delete the middle row",
         [](Ostrel& t) {
             t.inputListWidget()->setCurrentRow(1);
             t.deleteInputPropertyButton()->click();
         }},
        {"delete with nothing selected",
         [](Ostrel& t) {
             // Clearing the selection does not reset the list's current row in Qt, so deletion has
             // to go by the selection, or a row would vanish here.
             t.inputListWidget()->clearSelection();
             // Moves the output choice off 0. The invariants expect 0 after the step, so the
             // delete click has to reset the choice even though no row goes.
             t.kovraOutputPropertyComboBox()->setCurrentIndex(3);
             t.deleteInputPropertyButton()->click();
         }},
        {"add the key given back", [](Ostrel& t) { addInput(t, "qnet"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*tab);
        expectInvariants(*tab, database());
    }
    EXPECT_EQ(tab->inputKeys(), QStringList({"w", "LL", "qnet"}));
    EXPECT_TRUE(warnings.empty());
}

// The user clicks into a row's spin box, not on its caption, and presses "Delete parameter": the
// row being edited goes, whichever row was selected before.
TEST_F(OstrelTest, FocusInsideARowSelectsItForDeletion) {
    auto tab = makeTab();
    for (const char* key : {"w", "qnet", "LL"}) addInput(*tab, key);
    // Selects a row other than the one clicked later, so the test can only pass if focus moves the
    // selection from row 0 to row 2.
    tab->inputListWidget()->setCurrentRow(0);
    tab->resize(900, 500);
    // Keyboard focus needs a visible, active window; without these steps the focus assertion below
    // could not hold.
    tab->show();
    QApplication::setActiveWindow(tab.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));

    QDoubleSpinBox* spinBox = rowAt(tab->inputListWidget(), 2)->valueSpinBox();
    // The point lies near the left edge at half height, meant for the text field and not the step
    // buttons.
    QTest::mouseClick(spinBox, Qt::LeftButton, {}, QPoint(10, spinBox->height() / 2));
    ASSERT_TRUE(spinBox->hasFocus());
    // Comparing the whole list also proves that row 0 was deselected, not merely that row 2 was
    // added to the selection.
    EXPECT_EQ(tab->inputListWidget()->selectedItems(),
              QList<QListWidgetItem*>{tab->inputListWidget()->item(2)});

    // A real mouse click, unlike `click()`, can take the focus from the spin box, as it does for a
    // user; the selection has to survive that.
    QTest::mouseClick(tab->deleteInputPropertyButton(), Qt::LeftButton);
    EXPECT_EQ(tab->inputKeys(), QStringList({"w", "qnet"}));
    expectInvariants(*tab, database());

    // Tab into a row selects it as well.
    rowAt(tab->inputListWidget(), 0)->valueSpinBox()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tab->inputListWidget()->currentRow(), 0);
}

TEST_F(OstrelTest, DeletedKeyReturnsAtTheEndOfTheChoiceAndItsRowIsDiscarded) {
    auto tab = makeTab();
    addInput(*tab, "LL");
    tab->inputListWidget()->setCurrentRow(0);
    tab->deleteInputPropertyButton()->click();
    // Widgets released with `deleteLater()` go only when this event is handled, and no event loop
    // runs in this test. Without the call the discarded row could still be found among the list's
    // children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The key is appended to the choice, not put back in its database position.
    EXPECT_EQ(tab->inputPropertyComboBox()->itemText(tab->inputPropertyComboBox()->count() - 1), "LL");
    EXPECT_TRUE(tab->inputListWidget()->findChildren<Fendral*>().isEmpty());
    EXPECT_TRUE(tab->inputs().empty());
}

TEST_F(OstrelTest, InputRowShowsTheColumnMeanWithItsUnitPrecisionAndStatistics) {
    auto tab = makeTab();
    // qnet's mean (about 395 kPa) lies far outside a fresh spin box's 0 to 99.99.
    for (const char* key : {"qnet", "Cc", "LI"}) {
        SCOPED_TRACE(key);
        addInput(*tab, key);
        // A new input is appended, so its row is the last one.
        const Fendral* row = rowAt(tab->inputListWidget(), tab->inputListWidget()->count() - 1);
        ASSERT_NE(row, nullptr);
        const VariableIO& variable = database().inputs.at(key);
        // `std::get` throws if the variable is set to scientific display, so the keys of this loop
        // need a whole number of decimals.
        const int decimals = static_cast<int>(std::get<std::int64_t>(variable.decimals));
        const ColumnReference reference = referenceStatistics(database(), key);
        EXPECT_EQ(row->name(), key);
        EXPECT_EQ(row->label()->text(), key);
        EXPECT_EQ(row->toolTip(), referenceToolTip(reference));
        EXPECT_EQ(row->valueSpinBox()->decimals(), decimals);
        EXPECT_EQ(row->valueSpinBox()->suffix().toStdString(), " " + variable.unit);
        // The spin box rounds the mean to its decimals, which moves it by at most half a unit in
        // the last place: 0.05 with one decimal, 0.005 with two. The 1e-12 allows for binary
        // rounding.
        EXPECT_NEAR(row->value(), reference.mean, 0.5 * std::pow(10.0, -decimals) + 1e-12);
        // The range has to cover the column's data at least; it may be wider.
        EXPECT_LE(row->valueSpinBox()->minimum(), reference.minimum);
        EXPECT_GE(row->valueSpinBox()->maximum(), reference.maximum);
        EXPECT_EQ(row->findChild<QPushButton*>(), nullptr) << "an input row has no Set/Unset toggle";
        EXPECT_FALSE(row->valueSpinBox()->isReadOnly());
        EXPECT_EQ(tab->inputListWidget()->item(tab->inputListWidget()->count() - 1)->sizeHint(),
                  QSize(100, 40));
    }
}

TEST_F(OstrelTest, ScientificVariableGetsAScientificSpinBox) {
    auto record = recordCopy();
    // Only the display format of the copied record changes, so the column's statistics can still
    // be taken from the unchanged database below.
    record->database.inputs.at("Cc").decimals = Scientific{};
    auto tab = makeTab(models::makeModel(record));
    addInput(*tab, "Cc");
    const Fendral* row = rowAt(tab->inputListWidget(), 0);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(qobject_cast<const widgets::ScientificDoubleSpinBox*>(row->valueSpinBox()), nullptr);
    // The tolerance is far tighter than in the fixed-decimal test: this box must not round the
    // mean to a few places.
    EXPECT_NEAR(row->value(), referenceStatistics(database(), "Cc").mean, 1e-12);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OstrelTest, InputsReadTheRowsInRowOrder) {
    auto tab = makeTab();
    addInput(*tab, "su");
    addInput(*tab, "LL");
    // The values read back are what the boxes hold after rounding to one decimal, not what was
    // set: 12.34 becomes 12.3 and 1234.56 becomes 1234.6.
    rowAt(tab->inputListWidget(), 0)->setValue(12.34);
    rowAt(tab->inputListWidget(), 1)->setValue(1234.56);  // above the old 99.99 limit
    const Ostrel::Inputs inputs = tab->inputs();
    // su before LL is the order of the rows; the model receives the inputs in that order too.
    ASSERT_EQ(inputs.keys(), (std::vector<std::string>{"su", "LL"}));
    EXPECT_DOUBLE_EQ(inputs.at("su"), 12.3);  // su shows one decimal
    EXPECT_DOUBLE_EQ(inputs.at("LL"), 1234.6);
}

TEST_F(OstrelTest, AddingWithEveryKeyAnInputWarnsAndChangesNothing) {
    auto tab = makeTab();
    for (const QString& key : databaseKeys(database())) addInput(*tab, key);
    // Adding the last free key must not warn; this also makes the single warning below
    // attributable to the extra click.
    ASSERT_TRUE(warnings.empty());
    EXPECT_EQ(tab->inputPropertyComboBox()->count(), 0);
    EXPECT_EQ(tab->kovraOutputPropertyComboBox()->count(), 0);
    const QStringList before = tab->inputKeys();

    tab->addInputPropertyButton()->click();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Error");
    EXPECT_EQ(warnings[0].text, "All parameters have been added");
    EXPECT_EQ(tab->inputKeys(), before);
    expectInvariants(*tab, database());
}

TEST_F(OstrelTest, RefusalIsAWarningBoxOverTheTabByDefault) {
    // Built directly and given no warning presenter, so the refusal goes through the tab's own
    // message box.
    Ostrel tab(model());
    for (const QString& key : databaseKeys(database())) addInput(tab, key);
    QString title, text;
    QWidget* parent = nullptr;
    QTimer closer;
    // The message box blocks `addInputProperty()` in a nested event loop, so a timer started
    // beforehand has to inspect and close it. The texts are copied out because the box is read
    // only while it is open.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The cast gives null while no message box is up, so early ticks do nothing and the timer
        // simply tries again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            parent = box->parentWidget();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->close();
        }
    });
    closer.start(5);
    tab.addInputProperty();
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "All parameters have been added");
    EXPECT_EQ(parent, &tab);
}

// ANN equations of the default database: PI = 0.73*(LL - 20) and Cc = 0.009*(LL - 10) need only
// LL; w, LI and the others need more.
TEST_F(OstrelTest, AnnResultsListOneReadOnlyRowPerPredictedOutput) {
    auto tab = makeTab();
    addInput(*tab, "LL");
    rowAt(tab->inputListWidget(), 0)->setValue(50.0);
    tab->annPredictButton()->click();
    ASSERT_EQ(tab->annOutputListWidget()->count(), 2);
    // Worked by hand instead of asking the model: with LL = 50, PI is 0.73*30 = 21.9 and Cc is
    // 0.009*40 = 0.36. The array order is also the expected row order.
    const struct {
        const char* key;
        double value;
    } expected[] = {{"PI", 0.73 * 30.0}, {"Cc", 0.009 * 40.0}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].key);
        const Fendral* row = rowAt(tab->annOutputListWidget(), i);
        ASSERT_NE(row, nullptr);
        const VariableIO& variable = database().inputs.at(expected[i].key);
        const int decimals = static_cast<int>(std::get<std::int64_t>(variable.decimals));
        EXPECT_EQ(row->name(), expected[i].key);
        EXPECT_NEAR(row->value(), expected[i].value, 0.5 * std::pow(10.0, -decimals) + 1e-12);
        EXPECT_EQ(row->valueSpinBox()->decimals(), decimals);
        EXPECT_EQ(row->valueSpinBox()->suffix().toStdString(), " " + variable.unit);
        EXPECT_TRUE(row->valueSpinBox()->isReadOnly());
        EXPECT_EQ(row->findChild<QPushButton*>(), nullptr);
        EXPECT_EQ(row->toolTip(), referenceToolTip(referenceStatistics(database(), expected[i].key)));
    }
}

TEST_F(OstrelTest, EachAnnPredictionReplacesTheRows) {
    auto tab = makeTab();
    addInput(*tab, "LL");
    rowAt(tab->inputListWidget(), 0)->setValue(10.0);
    tab->predictANN();
    // At LL = 10 the Cc equation gives exactly 0, and a zero result still gets its row.
    ASSERT_EQ(tab->annOutputListWidget()->count(), 2);
    // A negative result shows as it is: PI = 0.73*(10 - 20).
    EXPECT_NEAR(rowAt(tab->annOutputListWidget(), 0)->value(), -7.3, 0.05);

    addInput(*tab, "PI");  // PI is given now: only Cc is predicted
    tab->predictANN();
    ASSERT_EQ(tab->annOutputListWidget()->count(), 1);
    EXPECT_EQ(rowAt(tab->annOutputListWidget(), 0)->name(), "Cc");

    // Deletes LL, after which PI moves up to row 0 and is deleted in turn; the row is chosen again
    // because deletion needs a selection.
    tab->inputListWidget()->setCurrentRow(0);
    tab->deleteInputProperty();
    tab->inputListWidget()->setCurrentRow(0);
    tab->deleteInputProperty();
    tab->predictANN();  // no inputs: no equation can be evaluated
    EXPECT_EQ(tab->annOutputListWidget()->count(), 0);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OstrelTest, AnnResultOfAnUnknownKeyLeavesTheListAsItWas) {
    auto tab = makeTab();
    tab->setANNOutputs(models::ANNPrediction{{"PI", 12.0}});
    ASSERT_EQ(tab->annOutputListWidget()->count(), 1);
    // The valid Cc precedes the unknown key, so all keys must be checked before the first row is
    // replaced; otherwise the list would lose PI or show Cc.
    EXPECT_THROW(tab->setANNOutputs(models::ANNPrediction{{"Cc", 0.5}, {"nonsense", 1.0}}), KeyError);
    ASSERT_EQ(tab->annOutputListWidget()->count(), 1);
    EXPECT_EQ(rowAt(tab->annOutputListWidget(), 0)->name(), "PI");
}

// An equation without a real value for the inputs (OCR = (su/(0.22*sv))^(1/0.8) at sv = 0) fails
// the whole prediction: the dialog shows the model's message as the model gave it.
TEST_F(OstrelTest, AnEquationFailureShowsTheModelsMessageWhole) {
    auto tab = makeTab();
    addInput(*tab, "su");
    addInput(*tab, "sv");
    rowAt(tab->inputListWidget(), 1)->setValue(0.0);
    // Confirms that the box accepts 0 and has not raised it to a higher minimum, which would avoid
    // the division by zero.
    ASSERT_EQ(rowAt(tab->inputListWidget(), 1)->value(), 0.0);
    std::string message;
    try {
        // Asks the model directly with the tab's own inputs, so the expected text follows the
        // model's wording instead of repeating it here.
        model()->ann.predict(tab->inputs());
    } catch (const TypeError& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty()) << "the model must fail for this test";
    tab->annPredictButton()->click();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Error");
    EXPECT_EQ(warnings[0].text, "TypeError: " + QString::fromStdString(message));
    EXPECT_EQ(tab->annOutputListWidget()->count(), 0);
}

TEST_F(OstrelTest, AFailingAnnPredictionIsShownAndKeepsThePreviousRows) {
    auto record = recordCopy();
    // Building the model accepts the broken text; the error appears only when the prediction
    // evaluates the equation.
    record->database.ann.equations.at("Cc").equation = "0.009*(LL - ";  // cannot be parsed
    auto tab = makeTab(models::makeModel(record));
    tab->setANNOutputs(models::ANNPrediction{{"PI", 12.0}});
    addInput(*tab, "LL");
    tab->annPredictButton()->click();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].title, "Error");
    EXPECT_TRUE(warnings[0].text.startsWith("ValueError: ")) << warnings[0].text.toStdString();
    ASSERT_EQ(tab->annOutputListWidget()->count(), 1);
    // The value is still that of the row placed before the failure: the prediction must succeed as
    // a whole before the list is touched.
    EXPECT_EQ(rowAt(tab->annOutputListWidget(), 0)->value(), 12.0);
}

}  // namespace
}  // namespace vorla::ui::tabs::testing
