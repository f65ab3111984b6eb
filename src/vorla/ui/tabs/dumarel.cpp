#include "vorla/ui/tabs/dumarel.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <limits>
#include <string>
#include <variant>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QSplitter>
#include <QVBoxLayout>

#include "vorla/core/errors.h"
#include "vorla/models/model.h"
#include "vorla/ui/widgets/scientific_double_spin_box.h"

namespace vorla::ui::tabs {

using widgets::Fendral;
using widgets::Options;

namespace {

bool hasOption(const Options& options, const QString& name) {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& option) { return option.first == name; });
}

// Removes every option `name` and returns the value of the last one, as a later
// option of the same name would have replaced an earlier one.
std::optional<QVariant> takeOption(Options& options, const QString& name) {
    std::optional<QVariant> value;
    for (const auto& option : options)
        if (option.first == name) value = option.second;
    std::erase_if(options, [&](const auto& option) { return option.first == name; });
    return value;
}

// The record tree of the model container, read at every use.
Dumarel::RecordSource recordsOf(std::shared_ptr<models::Model> model) {
    if (!model) throw ValueError("Dumarel: no model");
    return [model = std::move(model)] { return std::shared_ptr<const VORLAIO>(model->io); };
}

QString suffixOf(const VariableIO& variable) {
    return QLatin1Char(' ') + QString::fromStdString(variable.unit);
}

}  // namespace

Dumarel::Dumarel(RecordSource io, QWidget* parent) : QWidget(parent), io_(std::move(io)) {
    const std::shared_ptr<const VORLAIO> record = this->io();
    const HSSIO& hss = record->database.hss;
    QWidget* inputWidget = buildInputSide(hss);
    QWidget* outputWidget = buildOutputSide(hss);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(inputWidget);
    splitter->addWidget(outputWidget);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addWidget(splitter);

    // Until the first update every output is not computed; computing now shows at once what
    // needs no input (clay's c). The signals are not emitted for it.
    const std::string soil = soilType().toStdString();
    for (const auto& [key, row] : outputProperties_)
        showNotComputed(*row, notComputedReason(soil, key.toStdString(), {}));
    updateFromSignal();
}

Dumarel::Dumarel(std::shared_ptr<const VORLAIO> io, QWidget* parent)
    : Dumarel(RecordSource([io] { return io; }), parent) {}

Dumarel::Dumarel(std::shared_ptr<models::Model> model, QWidget* parent)
    : Dumarel(recordsOf(std::move(model)), parent) {}

std::shared_ptr<const VORLAIO> Dumarel::io() const {
    std::shared_ptr<const VORLAIO> record = io_ ? io_() : nullptr;
    if (!record) throw AssertionError("Dumarel: the model holds no record tree");
    return record;
}

QString Dumarel::soilType() const {
    return soilTypeComboBox_->currentText();
}

QWidget* Dumarel::buildInputSide(const HSSIO& hss) {
    // Every widget gets its parent at once, so that nothing leaks when a step throws.
    auto* side = new QWidget(this);
    side->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* inputLabel = new QLabel(tr("Input parameters"), side);
    auto* soilTypeLabel = new QLabel(tr("Soil type"), side);

    soilTypeComboBox_ = new QComboBox(side);
    // Filled before the connections exist: the first entry becomes current unannounced.
    for (const auto& [soil, sets] : hss.parameters) soilTypeComboBox_->addItem(QString::fromStdString(soil));
    connect(soilTypeComboBox_, &QComboBox::currentIndexChanged, this,
            [this] { Q_EMIT soilTypeChanged(soilTypeComboBox_->currentText()); });
    connect(this, &Dumarel::soilTypeChanged, this, &Dumarel::updateFromSignal);

    inputListWidget_ = new QListWidget(side);
    inputListWidget_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    for (const InputIO& input : hss.inputs) {
        addInputProperty(
            QString::fromStdString(input.name),
            {{QStringLiteral("value"), input.default_},
             {QStringLiteral("minimum"), input.minimum},
             {QStringLiteral("maximum"), input.maximum},
             {QStringLiteral("decimals"), QVariant::fromValue(std::get<std::int64_t>(input.decimals))},
             {QStringLiteral("singleStep"), input.singleStep},
             {QStringLiteral("suffix"), suffixOf(input)}});
    }
    connect(this, &Dumarel::inputPropertiesChanged, this, &Dumarel::updateFromSignal);

    // The picture is compiled into the library as a Qt resource, so it is found wherever
    // the binary is. A missing picture leaves the label empty.
    auto* hssLabel = new QLabel(side);
    const QPixmap picture(QStringLiteral(":/vorla/ui/images/hss.png"));
    if (!picture.isNull())
        hssLabel->setPixmap(
            picture.scaledToWidth(inputListWidget_->sizeHint().width(), Qt::SmoothTransformation));

    auto* soilTypeHLayout = new QHBoxLayout();
    soilTypeHLayout->addWidget(soilTypeLabel, 1);
    soilTypeHLayout->addWidget(soilTypeComboBox_, 0);
    auto* inputVLayout = new QVBoxLayout(side);
    inputVLayout->addWidget(inputLabel);
    inputVLayout->addLayout(soilTypeHLayout);
    inputVLayout->addWidget(inputListWidget_);
    inputVLayout->addWidget(hssLabel);
    inputVLayout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return side;
}

QWidget* Dumarel::buildOutputSide(const HSSIO& hss) {
    auto* side = new QWidget(this);
    auto* outputLabel = new QLabel(tr("HSS model parameters"), side);
    outputListWidget_ = new QListWidget(side);
    for (const VariableIO& output : hss.outputs) addOutputRow(output);
    auto* outputVLayout = new QVBoxLayout(side);
    outputVLayout->addWidget(outputLabel);
    outputVLayout->addWidget(outputListWidget_);
    return side;
}

void Dumarel::addOutputRow(const VariableIO& output) {
    const QString key = QString::fromStdString(output.name);
    if (std::holds_alternative<Scientific>(output.decimals)) {
        addOutputProperty(key, widgets::widgetClass<widgets::ScientificDoubleSpinBox, QDoubleSpinBox>(),
                          {{QStringLiteral("readOnly"), true},
                           {QStringLiteral("decimals"), QStringLiteral("scientific")},
                           {QStringLiteral("suffix"), suffixOf(output)}});
        return;
    }
    // The record admits any integer; a spin box takes an int.
    const std::int64_t decimals = std::get<std::int64_t>(output.decimals);
    if (decimals < INT_MIN || decimals > INT_MAX)
        throw ValueError("Invalid decimals value: " + std::to_string(decimals) +
                         ", expected int or 'scientific'.");
    addOutputProperty(key, widgets::widgetClass<QDoubleSpinBox>(),
                      {{QStringLiteral("readOnly"), true},
                       {QStringLiteral("decimals"), static_cast<int>(decimals)},
                       {QStringLiteral("suffix"), suffixOf(output)}});
}

Fendral* Dumarel::addInputProperty(const QString& key, Options options) {
    QListWidgetItem* item = widgets::appendPropertyItem(*inputListWidget_);
    auto* row = new Fendral(key, 0.0, false, inputListWidget_);
    configureRow(*row, key, std::move(options));
    // Connected after the start value is in, so building the row announces nothing.
    connect(row, &Fendral::valueChanged, this,
            [this, key](double value) { Q_EMIT inputPropertiesChanged(key, value); });
    inputListWidget_->setItemWidget(item, row);
    inputProperties_.insert_or_assign(key, row);
    showAllInputRows();
    return row;
}

// The input list is as high as its rows, so that no input hides below its fold: where the
// window is too low for the tab, the tab scrolls as a whole (the main window puts it in a
// scroll area), the picture below the list included.
void Dumarel::showAllInputRows() {
    int height = 2 * inputListWidget_->frameWidth();
    for (int i = 0; i < inputListWidget_->count(); ++i) height += inputListWidget_->sizeHintForRow(i);
    inputListWidget_->setMinimumHeight(height);
}

Fendral* Dumarel::addOutputProperty(const QString& key, const widgets::SpinBoxClass& SpinBox,
                                    Options options) {
    QListWidgetItem* item = widgets::appendPropertyItem(*outputListWidget_);
    auto* row = new Fendral(key, 0.0, std::nullopt, outputListWidget_, SpinBox);
    std::erase_if(options, [](const auto& option) {
        return option.first == QLatin1String("decimals") && option.second.typeId() == QMetaType::QString &&
               option.second.toString() == QLatin1String("scientific");
    });
    // A computed value is never clamped: without a range of the caller's, the row holds every
    // finite double, negative ones included (ψ, the -1.0 of a failed equation).
    if (!hasOption(options, QStringLiteral("minimum")))
        options.emplace_back(QStringLiteral("minimum"), std::numeric_limits<double>::lowest());
    if (!hasOption(options, QStringLiteral("maximum")))
        options.emplace_back(QStringLiteral("maximum"), std::numeric_limits<double>::max());
    configureRow(*row, key, std::move(options));
    outputListWidget_->setItemWidget(item, row);
    outputProperties_.insert_or_assign(key, row);
    return row;
}

// Statistics, default maximum, options, then the start value, so that the value meets
// the row's final range and precision rather than the spin box's initial ones.
void Dumarel::configureRow(Fendral& row, const QString& key, Options options) {
    std::optional<QVariant> start = takeOption(options, QStringLiteral("value"));
    std::exception_ptr statisticsError;
    const std::shared_ptr<const VORLAIO> record = io();
    try {
        const Statistics statistics = record->database.describe(key.toStdString());
        takeOption(options, QStringLiteral("toolTip"));
        row.setToolTip(widgets::statisticsToolTip(statistics, statisticsLabels()));
        start = std::get<0>(statistics);
    } catch (const KeyError&) {
        // No column of that name: the row is built from the caller's options alone.
    } catch (...) {
        statisticsError = std::current_exception();
    }
    if (!hasOption(options, QStringLiteral("maximum")))
        options.emplace_back(QStringLiteral("maximum"), widgets::kPropertyValueLimit);
    row.setOptions(options);
    if (start) row.setOptions({{QStringLiteral("value"), *start}});
    if (statisticsError) std::rethrow_exception(statisticsError);
}

widgets::StatisticsLabels Dumarel::statisticsLabels() const {
    return {tr("Mean"), tr("Minimum"), tr("Maximum"), tr("Standard deviation"),
            tr("Coefficient of variation")};
}

HSSInputs Dumarel::inputs() const {
    HSSInputs given;
    for (const auto& [key, row] : inputProperties_)
        if (row->isEnabled()) given.insert_or_assign(key.toStdString(), row->value());
    return given;
}

}  // namespace vorla::ui::tabs
