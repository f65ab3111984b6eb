#include "vorla/ui/widgets/fendral.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "vorla/core/errors.h"
#include "vorla/ui/widgets/property_list.h"
#include "vorla/ui/widgets/scientific_double_spin_box.h"

namespace vorla::ui::widgets {
namespace {

QPushButton* toggleOf(const Fendral& row) {
    return row.findChild<QPushButton*>();
}

TEST(SetterName, RaisesOnlyTheFirstCharacter) {
    const std::vector<std::pair<QString, QString>> cases{
        {"toolTip", "setToolTip"},
        {"singleStep", "setSingleStep"},
        {"readOnly", "setReadOnly"},
        {"ToolTip", "setToolTip"},
        {"x", "setX"},
        {"", "set"},
    };
    for (const auto& [option, setter] : cases) EXPECT_EQ(setterName(option), setter) << option.toStdString();
}

// Each option lands on the first of row, spin box and caption that has its setter.
TEST(FendralOptions, LandOnRowThenSpinBoxThenCaption) {
    struct Case {
        QString option;
        QVariant value;
        std::function<bool(const Fendral&)> landed;
    };
    const std::vector<Case> cases{
        {"toolTip", "tip",
         [](const Fendral& r) { return r.toolTip() == "tip" && r.valueSpinBox()->toolTip().isEmpty(); }},
        {"value", 3, [](const Fendral& r) { return r.value() == 3.0; }},
        {"decimals", 4, [](const Fendral& r) { return r.valueSpinBox()->decimals() == 4; }},
        {"suffix", " kPa", [](const Fendral& r) { return r.valueSpinBox()->suffix() == " kPa"; }},
        {"minimum", -5.0, [](const Fendral& r) { return r.valueSpinBox()->minimum() == -5.0; }},
        {"maximum", 500.0, [](const Fendral& r) { return r.valueSpinBox()->maximum() == 500.0; }},
        {"singleStep", 0.25, [](const Fendral& r) { return r.valueSpinBox()->singleStep() == 0.25; }},
        {"readOnly", true, [](const Fendral& r) { return r.valueSpinBox()->isReadOnly(); }},
        {"enabled", false,
         [](const Fendral& r) {
             return !r.QWidget::isEnabled() && !r.label()->isEnabled() && !r.isEnabled();
         }},
        {"text", "Caption",
         [](const Fendral& r) { return r.label()->text() == "Caption" && r.name() == "Es"; }},
    };
    for (const Case& c : cases) {
        Fendral row("Es", 1.0);
        row.setOptions({{c.option, c.value}});
        EXPECT_TRUE(c.landed(row)) << c.option.toStdString();
    }
}

TEST(FendralOptions, UnknownOptionStopsWithTheRowsMessage) {
    Fendral row("Es", 1.0);
    try {
        row.setOptions({{"decimals", 4}, {"colour", "red"}, {"suffix", " m"}});
        FAIL() << "no error";
    } catch (const AttributeError& e) {
        EXPECT_STREQ(e.what(), "Fendral has no attribute colour");
    }
    EXPECT_EQ(row.valueSpinBox()->decimals(), 4);
    EXPECT_TRUE(row.valueSpinBox()->suffix().isEmpty());
}

TEST(FendralOptions, NoneChangeNothing) {
    Fendral row("Es", 1.5);
    QSignalSpy spy(&row, &Fendral::valueChanged);
    row.setOptions({});
    EXPECT_EQ(row.value(), 1.5);
    EXPECT_EQ(spy.count(), 0);
}

// A value that does not suit the setter is refused before the setter runs.
TEST(FendralOptions, WrongValueTypesAreRefused) {
    struct Case {
        QString option;
        QVariant value;
        bool typeError;  // else ValueError
    };
    const std::vector<Case> cases{
        {"value", "abc", true},
        {"value", QVariant(), true},
        {"decimals", 2.5, true},
        {"suffix", 1.5, true},
        {"readOnly", 1, true},
        {"toolTip", 3, true},
        {"decimals", QVariant::fromValue(qint64(1) << 40), false},
    };
    for (const Case& c : cases) {
        Fendral row("Es", 1.25);
        row.setOptions({{"suffix", " m"}});
        QSignalSpy spy(&row, &Fendral::valueChanged);
        if (c.typeError)
            EXPECT_THROW(row.setOptions({{c.option, c.value}}), TypeError) << c.option.toStdString();
        else
            EXPECT_THROW(row.setOptions({{c.option, c.value}}), ValueError) << c.option.toStdString();
        EXPECT_EQ(row.value(), 1.25);
        EXPECT_EQ(row.valueSpinBox()->decimals(), 2);
        EXPECT_EQ(row.valueSpinBox()->suffix(), " m");
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(FendralToggle, ButtonFollowsTheEnabledArgument) {
    Fendral plain("Es", 1.0);
    EXPECT_EQ(toggleOf(plain), nullptr);
    auto* layout = qobject_cast<QHBoxLayout*>(plain.layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), plain.label());
    EXPECT_EQ(layout->itemAt(1)->widget(), plain.valueSpinBox());
    EXPECT_EQ(layout->stretch(0), 0);
    EXPECT_EQ(layout->stretch(1), 1);
    EXPECT_TRUE(plain.isEnabled());

    Fendral unset("Es", 2.5, false);
    ASSERT_NE(toggleOf(unset), nullptr);
    EXPECT_EQ(toggleOf(unset)->text(), "Set");
    auto* unsetLayout = qobject_cast<QHBoxLayout*>(unset.layout());
    ASSERT_EQ(unsetLayout->count(), 3);
    EXPECT_EQ(unsetLayout->itemAt(2)->widget(), toggleOf(unset));
    EXPECT_EQ(unsetLayout->stretch(2), 0);
    EXPECT_FALSE(unset.isEnabled());
    EXPECT_EQ(unset.value(), 2.5);

    Fendral set("Es", 2.5, true);
    ASSERT_NE(toggleOf(set), nullptr);
    EXPECT_EQ(toggleOf(set)->text(), "Unset");
    EXPECT_TRUE(set.isEnabled());
}

// A listener of valueChanged must already see the switched state (the HSS tab relies on it).
TEST(FendralToggle, ClickSwitchesStateThenEmitsOnce) {
    Fendral row("Es", 2.5, false);
    QPushButton* button = toggleOf(row);
    ASSERT_NE(button, nullptr);
    std::vector<std::pair<bool, QString>> seen;
    QObject::connect(&row, &Fendral::valueChanged, &row,
                     [&] { seen.emplace_back(row.isEnabled(), button->text()); });
    QSignalSpy spy(&row, &Fendral::valueChanged);

    button->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 2.5);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(true, QString("Unset")));

    button->click();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(seen[1], std::make_pair(false, QString("Set")));
    EXPECT_EQ(row.value(), 2.5);
}

TEST(FendralValue, EmitsOnlyOnChangeWithTheShownValue) {
    Fendral row("Es", 1.0);
    QSignalSpy spy(&row, &Fendral::valueChanged);
    row.setValue(1.0);
    EXPECT_EQ(spy.count(), 0);
    row.setValue(1.234);  // two decimals: the spin box shows and emits 1.23
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDouble(), 1.23);
    row.setOptions({{"value", 4}});
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toDouble(), 4.0);
}

TEST(FendralValue, ConstructorValueMeetsTheInitialRangeAndPrecision) {
    EXPECT_EQ(Fendral("Es", 1.239).value(), 1.24);
    EXPECT_EQ(Fendral("Es", 150.0).value(), 99.99);
}

TEST(FendralSpinBox, ClassIsChosenByTheCaller) {
    Fendral row("γ0.7", 0.0, std::nullopt, nullptr, widgetClass<ScientificDoubleSpinBox, QDoubleSpinBox>());
    EXPECT_NE(qobject_cast<ScientificDoubleSpinBox*>(row.valueSpinBox()), nullptr);
    EXPECT_EQ(qobject_cast<ScientificDoubleSpinBox*>(Fendral("x", 0.0).valueSpinBox()), nullptr);
}

// A wheel turn over `target`, as the window system delivers it: spontaneous, so that Qt gives
// focus by policy and hands an ignored event on to the parents (sendEvent would make it a
// synthetic one, which does neither).
void turnWheelDownOver(QWidget& target) {
    const QPointF at = QRectF(target.rect()).center();
    QWheelEvent event(at, target.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(&target, &event);
}

// Rows in a list too short to show them all, as both tabs have them: the wheel over a row scrolls
// the list and leaves the value alone until the user has given that spin box focus.
TEST(FendralWheel, ScrollsTheListUntilTheSpinBoxHasFocus) {
    QListWidget list;
    std::vector<Fendral*> rows;
    for (int i = 0; i < 20; ++i) {
        QListWidgetItem* item = appendPropertyItem(list);
        rows.push_back(new Fendral(QStringLiteral("p%1").arg(i), 1.0, std::nullopt, &list));
        list.setItemWidget(item, rows.back());
    }
    list.resize(300, 200);
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QDoubleSpinBox* spinBox = rows[1]->valueSpinBox();
    turnWheelDownOver(*spinBox);
    EXPECT_EQ(spinBox->value(), 1.0) << "an unfocused spin box keeps its value";
    EXPECT_FALSE(spinBox->hasFocus()) << "the wheel gives no focus";
    EXPECT_GT(list.verticalScrollBar()->value(), 0) << "the list scrolls instead";

    spinBox->setFocus(Qt::MouseFocusReason);  // as a click into it does
    ASSERT_TRUE(spinBox->hasFocus());
    const int scrolled = list.verticalScrollBar()->value();
    turnWheelDownOver(*spinBox);
    EXPECT_EQ(spinBox->value(), 0.0) << "focused, the wheel steps the value down";
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
}

TEST(FendralOwnership, ParentOwnsRowAndRowOwnsItsParts) {
    auto parent = std::make_unique<QWidget>();
    auto* row = new Fendral("Es", 1.0, true, parent.get());
    EXPECT_EQ(row->parentWidget(), parent.get());
    EXPECT_EQ(row->label()->parentWidget(), row);
    EXPECT_EQ(row->valueSpinBox()->parentWidget(), row);
    EXPECT_EQ(toggleOf(*row)->parentWidget(), row);
}

TEST(CreateWidget, BuildsThenAppliesOptionsInOrder) {
    auto label = create_widget<QLabel>({{"text", "first"}, {"text", "second"}});
    EXPECT_EQ(label->text(), "second");
    auto withArgs = create_widget<QLabel>({{"toolTip", "tip"}}, QString("initial"));
    EXPECT_EQ(withArgs->text(), "initial");
    EXPECT_EQ(withArgs->toolTip(), "tip");
}

TEST(CreateWidget, MissingSetterNamesTheMember) {
    try {
        create_widget<QLabel>({{"colour", "red"}});
        FAIL() << "no error";
    } catch (const AttributeError& e) {
        EXPECT_STREQ(e.what(), "'QLabel' object has no attribute 'setColour'");
    }
}

}  // namespace
}  // namespace vorla::ui::widgets
