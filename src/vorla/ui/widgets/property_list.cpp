#include "vorla/ui/widgets/property_list.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QListWidgetItem>
#include <QSize>
#include <QStringList>

#include "vorla/core/number_text.h"

namespace vorla::ui::widgets {

QListWidgetItem* appendPropertyItem(QListWidget& list) {
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(100, 40));
    list.addItem(item);
    return item;
}

void selectRowOnFocus(QListWidget& list) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) return;
    QObject::connect(application, &QApplication::focusChanged, &list, [&list](QWidget*, QWidget* now) {
        // The row widget is the focused widget's ancestor that sits on the list's viewport.
        QWidget* row = now;
        while (row && row->parentWidget() != list.viewport()) row = row->parentWidget();
        if (!row) return;
        for (int i = 0; i < list.count(); ++i) {
            if (list.itemWidget(list.item(i)) == row) {
                list.setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
                return;
            }
        }
    });
}

QString formatFixed(double value, int decimals) {
    return QString::fromStdString(fixedText(value, decimals));
}

QString statisticsToolTip(const ColumnStatistics& statistics, const StatisticsLabels& labels) {
    const auto& [mean, minimum, maximum, deviation, variation] = statistics;
    const std::array<double, 5> values{mean, minimum, maximum, deviation, variation};
    QStringList entries;
    for (std::size_t i = 0; i < values.size(); ++i)
        entries << labels[i] + QStringLiteral(": ") + formatFixed(values[i], 4);
    return entries.join(QStringLiteral(", "));
}

}  // namespace vorla::ui::widgets
