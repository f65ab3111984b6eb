#pragma once
// Conventions shared by the property lists of the query tab and the HSS tab: the list
// row that holds one Fendral, the statistics tool tip, and how numbers are written into
// texts (full stop, no digit grouping, whatever the interface language).

#include <array>
#include <tuple>

#include <QString>

class QListWidget;
class QListWidgetItem;

namespace vorla::ui::widgets {

/// The range an input row's spin box is given, -limit to +limit, where the tab sets none of
/// its own: QDoubleSpinBox's own range (0 to 99.99) would cut off database values (qnet is
/// around 400 kPa). Rows that show computed values take whatever the value needs.
constexpr double kPropertyValueLimit = 1000000.0;

/// Appends a new list row to `list`: an item without text or data, with the size hint
/// 100 x 40 set before it is added. The caller then builds its Fendral with `list` as
/// parent, configures it, and puts it into the item with `list.setItemWidget`.
QListWidgetItem* appendPropertyItem(QListWidget& list);

/// Makes focus inside a row's widget (a click into its spin box, Tab) select that row, as a
/// click on the row itself does, so that what acts on the selected rows ("Delete parameter")
/// acts on the row being edited. Needs the QApplication; lasts as long as `list`.
void selectRowOnFocus(QListWidget& list);

/// `value` in fixed-point notation with exactly `decimals` (at least 0) digits after the
/// full stop, rounded to nearest (exact ties to even, as printf), never with an exponent or
/// digit grouping; "nan" (without sign), "inf", "-inf".
QString formatFixed(double value, int decimals);

/// The five statistics of a column: mean, minimum, maximum, standard deviation and
/// coefficient of variation (the tuple of DatabaseIO::describe).
using ColumnStatistics = std::tuple<double, double, double, double, double>;

/// The labels "Mean", "Minimum", "Maximum", "Standard deviation" and "Coefficient of
/// variation", in that order, as translated by the tab that builds the row.
using StatisticsLabels = std::array<QString, 5>;

/// The one-line statistics tool tip: each label, ": " and its value with four decimals
/// (formatFixed), the five entries joined by ", ".
QString statisticsToolTip(const ColumnStatistics& statistics, const StatisticsLabels& labels);

}  // namespace vorla::ui::widgets
