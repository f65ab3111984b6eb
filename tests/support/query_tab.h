#pragma once
// Driving the query tab as a user does, for the tests and the benchmark that run the whole road.

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QString>

#include "vorla/ui/tabs/ostrel.h"
#include "vorla/ui/widgets/fendral.h"

namespace vorla::test_support {

/// The row widget of input row `i` of `tab`, or nullptr.
inline ui::widgets::Fendral* inputRow(const ui::tabs::Ostrel& tab, int i) {
    QListWidget* list = tab.inputListWidget();
    return qobject_cast<ui::widgets::Fendral*>(list->itemWidget(list->item(i)));
}

/// Chooses `key` in the input choice, presses "Add parameter" and sets the new row to `value`.
/// Returns the new row, or nullptr when no row was added.
inline ui::widgets::Fendral* addInput(ui::tabs::Ostrel& tab, const QString& key, double value) {
    const int rows = tab.inputListWidget()->count();
    tab.inputPropertyComboBox()->setCurrentText(key);
    tab.addInputPropertyButton()->click();
    if (tab.inputListWidget()->count() != rows + 1) return nullptr;
    ui::widgets::Fendral* row = inputRow(tab, rows);
    if (row) row->setValue(value);
    return row;
}

}  // namespace vorla::test_support
