#include "vorla/ui/widgets/property_list.h"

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
