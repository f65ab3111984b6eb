// The query tab: construction, the input list and its rows, and how failures reach the user.
// The two predictions are in ostrel_prediction.cpp.
#include "vorla/ui/tabs/ostrel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <variant>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

#include "vorla/core/errors.h"
#include "vorla/ui/widgets/fendral.h"
#include "vorla/ui/widgets/scientific_double_spin_box.h"

namespace vorla::ui::tabs {

using widgets::Fendral;
using widgets::Options;

namespace {

QList<QString> toQStrings(const std::vector<std::string>& keys) {
    QList<QString> out;
    out.reserve(static_cast<qsizetype>(keys.size()));
    for (const std::string& key : keys) out << QString::fromStdString(key);
    return out;
}

// A row accepts 0 to kPropertyValueLimit, widened to its column's values. Negative values are
// offered only where the column or the value has one (a liquidity index), so that a row of a
// quantity that cannot be negative does not invite one.
std::pair<double, double> rowRange(const Statistics& statistics, double value) {
    const auto& [mean, minimum, maximum, deviation, variation] = statistics;
    double lowest = 0.0;
    double highest = widgets::kPropertyValueLimit;
    for (double x : {minimum, value}) {
        if (std::isfinite(x) && x < lowest) lowest = std::min(x, -widgets::kPropertyValueLimit);
    }
    for (double x : {maximum, value}) {
        if (std::isfinite(x) && x > highest) highest = x;
    }
    return {lowest, highest};
}

}  // namespace

Ostrel::Ostrel(std::shared_ptr<models::Model> model, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), model_(std::move(model)), channel_(std::make_shared<EmissionChannel>()) {
    if (!model_ || !model_->io) throw ValueError("Ostrel: the model holds no record tree");
    qRegisterMetaType<python::NamespaceVariables>();
    channel_->tab = this;

    // Every widget gets its parent at once, so that nothing leaks when a step throws.
    auto* splitter = new QSplitter(this);
    splitter->addWidget(buildInputSide());
    splitter->addWidget(buildOutputSide());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addWidget(splitter);
}

Ostrel::~Ostrel() {
    // A run finishing from now on finds no tab to emit from.
    std::lock_guard lock(channel_->mutex);
    channel_->tab = nullptr;
}

QWidget* Ostrel::buildInputSide() {
    auto* inputWidget = new QWidget(this);
    inputWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);

    inputPropertyComboBox_ = new QComboBox(inputWidget);
    inputPropertyComboBox_->addItems(toQStrings(io().database.keys()));
    addInputPropertyButton_ = new QPushButton(tr("Add parameter"), inputWidget);
    connect(addInputPropertyButton_, &QPushButton::clicked, this,
            [this] { runReportingFailures(&Ostrel::addInputProperty); });
    deleteInputPropertyButton_ = new QPushButton(tr("Delete parameter"), inputWidget);
    connect(deleteInputPropertyButton_, &QPushButton::clicked, this,
            [this] { runReportingFailures(&Ostrel::deleteInputProperty); });
    auto* inputLabel = new QLabel(tr("Input parameters"), inputWidget);
    auto* hLayout = new QHBoxLayout();
    hLayout->addWidget(inputPropertyComboBox_, 1);
    hLayout->addWidget(addInputPropertyButton_, 0);
    hLayout->addWidget(deleteInputPropertyButton_, 0);

    inputListWidget_ = new QListWidget(inputWidget);
    widgets::selectRowOnFocus(*inputListWidget_);
    connect(inputListWidget_, &QListWidget::itemChanged, this,
            [this] { runReportingFailures(&Ostrel::updateKOVRAOutputProperty); });

    auto* annLabel = new QLabel(tr("ANN prediction results"), inputWidget);
    annLabel->setWordWrap(true);
    annPredictButton_ = new QPushButton(tr("Predict"), inputWidget);
    connect(annPredictButton_, &QPushButton::clicked, this,
            [this] { runReportingFailures(&Ostrel::predictANN); });
    auto* annLayout = new QHBoxLayout();
    annLayout->addWidget(annLabel, 1);
    annLayout->addWidget(annPredictButton_, 0);
    annOutputListWidget_ = new QListWidget(inputWidget);

    auto* ioVLayout = new QVBoxLayout(inputWidget);
    ioVLayout->addWidget(inputLabel);
    ioVLayout->addLayout(hLayout);
    ioVLayout->addWidget(inputListWidget_, 2);
    ioVLayout->addLayout(annLayout);
    ioVLayout->addWidget(annOutputListWidget_, 1);
    return inputWidget;
}

QWidget* Ostrel::buildOutputSide() {
    auto* outputWidget = new QWidget(this);
    auto* kovraLabel = new QLabel(tr("KOVRA prediction results"), outputWidget);
    kovraOutputPropertyComboBox_ = new QComboBox(outputWidget);
    updateKOVRAOutputProperty();
    kovraPredictButton_ = new QPushButton(tr("Predicting…"), outputWidget);
    // As wide as its busy text, so that the row does not shift when a run starts or ends.
    kovraPredictButton_->setMinimumWidth(kovraPredictButton_->sizeHint().width());
    kovraPredictButton_->setText(tr("Predict"));
    connect(kovraPredictButton_, &QPushButton::clicked, this,
            [this] { runReportingFailures(&Ostrel::predictKOVRA); });
    // Connected here, first: a run's script reaches this slot before any console that runs it.
    // The worker emits, so the call is queued into the GUI thread.
    connect(this, &Ostrel::codeAwaited, this, &Ostrel::beginDrawing);
    auto* kovraHLayout = new QHBoxLayout();
    kovraHLayout->addWidget(kovraLabel);
    kovraHLayout->addWidget(kovraOutputPropertyComboBox_);
    kovraHLayout->addWidget(kovraPredictButton_);
    kovraHLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* kovraVLayout = new QVBoxLayout(outputWidget);
    kovraVLayout->addLayout(kovraHLayout);
    // Made without a parent, as a window of its own; the layout makes it a child of the
    // right-hand pane (dropping its window flag), so it shows inside the tab.
    calvero_ = new widgets::Calvero();
    kovraVLayout->addWidget(calvero_);
    return outputWidget;
}

Ostrel::Inputs Ostrel::inputs() const {
    // Rows are read through their items: a row widget taken out of the list lingers among
    // the list's children until Qt deletes it, so a search of the children could find it.
    Inputs values;
    for (int i = 0; i < inputListWidget_->count(); ++i) {
        if (const auto* row =
                qobject_cast<const Fendral*>(inputListWidget_->itemWidget(inputListWidget_->item(i))))
            values.insert_or_assign(row->name().toStdString(), row->value());
    }
    return values;
}

void Ostrel::addInputProperty() {
    const QString key = inputPropertyComboBox_->currentText();
    const std::vector<std::string> keys = io().database.keys();
    if (std::find(keys.begin(), keys.end(), key.toStdString()) == keys.end()) {
        warn(tr("Error"), tr("All parameters have been added"));
        return;
    }
    // The statistics come first, so that a failure leaves no half-built row behind.
    const Statistics statistics = io().database.describe(key.toStdString());
    addPropertyRow(*inputListWidget_, key.toStdString(), std::get<0>(statistics), statistics, false);
    inputKeys_.append(key);
    inputPropertyComboBox_->removeItem(inputPropertyComboBox_->currentIndex());
    updateKOVRAOutputProperty();
}

void Ostrel::deleteInputProperty() {
    const QList<QListWidgetItem*> selected = inputListWidget_->selectedItems();
    for (QListWidgetItem* item : selected) {
        // Asked anew for each item: rows taken out before move the later ones up.
        const int i = inputListWidget_->row(item);
        inputPropertyComboBox_->addItem(inputKeys_.at(i));
        inputKeys_.removeAt(i);
        delete inputListWidget_->takeItem(i);
    }
    updateKOVRAOutputProperty();
}

void Ostrel::updateKOVRAOutputProperty() {
    kovraOutputPropertyComboBox_->clear();
    QStringList outputs;
    for (const std::string& key : io().database.keys()) {
        const QString text = QString::fromStdString(key);
        if (!inputKeys_.contains(text)) outputs << text;
    }
    kovraOutputPropertyComboBox_->addItems(outputs);
}

// The item first, then the row with the list as parent, its options, its value (after the
// range and precision, which would otherwise clip or round it), and finally the item widget.
Fendral* Ostrel::addPropertyRow(QListWidget& list, const std::string& key, double value,
                                const Statistics& statistics, bool readOnly) {
    const VariableIO& variable = io().database.inputs.at(key);
    const auto* decimals = std::get_if<std::int64_t>(&variable.decimals);
    if (decimals && (*decimals < 0 || *decimals > INT_MAX))
        throw ValueError("Invalid decimals value: " + std::to_string(*decimals) +
                         ", expected int or 'scientific'.");
    const auto [minimum, maximum] = rowRange(statistics, value);
    Options options{{QStringLiteral("toolTip"), widgets::statisticsToolTip(statistics, statisticsLabels())},
                    {QStringLiteral("minimum"), minimum},
                    {QStringLiteral("maximum"), maximum}};
    if (decimals) options.emplace_back(QStringLiteral("decimals"), static_cast<int>(*decimals));
    options.emplace_back(QStringLiteral("suffix"), QLatin1Char(' ') + QString::fromStdString(variable.unit));
    if (readOnly) options.emplace_back(QStringLiteral("readOnly"), true);

    QListWidgetItem* item = widgets::appendPropertyItem(list);
    // A variable shown in scientific notation gets a spin box that writes it so.
    const widgets::SpinBoxClass spinBox =
        decimals ? widgets::widgetClass<QDoubleSpinBox>()
                 : widgets::widgetClass<widgets::ScientificDoubleSpinBox, QDoubleSpinBox>();
    auto* row = new Fendral(QString::fromStdString(key), value, std::nullopt, &list, spinBox);
    try {
        row->setOptions(options);
        row->setValue(value);
    } catch (...) {
        delete row;
        delete list.takeItem(list.row(item));
        throw;
    }
    list.setItemWidget(item, row);
    return row;
}

widgets::StatisticsLabels Ostrel::statisticsLabels() const {
    return {tr("Mean"), tr("Minimum"), tr("Maximum"), tr("Standard deviation"),
            tr("Coefficient of variation")};
}

void Ostrel::setWarningPresenter(WarningPresenter presenter) {
    presenter_ = std::move(presenter);
}

void Ostrel::warn(const QString& title, const QString& text) {
    if (presenter_) {
        presenter_(title, text);
    } else {
        QMessageBox::warning(this, title, text);
    }
}

// Qt's event loop cannot carry an exception: a slot's failure is shown here, and the tab
// stays as the failing operation left it.
void Ostrel::runReportingFailures(void (Ostrel::*operation)()) {
    try {
        (this->*operation)();
    } catch (...) {
        warn(tr("Error"), describeFailure(std::current_exception()));
    }
}

}  // namespace vorla::ui::tabs
