#pragma once
// The HSS tab.

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "vorla/core/ordered_map.h"
#include "vorla/io.h"
#include "vorla/ui/widgets/fendral.h"
#include "vorla/ui/widgets/property_list.h"

class QComboBox;
class QLayout;
class QListWidget;

namespace vorla::models {
struct Model;
}

namespace vorla::ui::tabs {

/// Widget for displaying soil properties for the HSS model.
///
/// The user chooses a soil type and sets input quantities (each input row has a
/// "Set"/"Unset" toggle); every change recomputes the HSS parameters with HSSIO::predict
/// and shows each with its equation as tool tip, in red when negative. An output row shows
/// only what the current soil type and inputs give: a parameter they do not give is shown
/// as not computed (no value, greyed, a tool tip naming the inputs it waits for), and a
/// parameter that is also a set input is greyed out. The tab computes once when it is
/// built, so that parameters that need no input show at once. The input list is as high as
/// all its rows; a window too low for the tab scrolls it as a whole.
///
/// The tab reads the record tree through a RecordSource at every use: the soil types,
/// inputs and outputs once, when it is built; the statistics and the equations at every
/// update. All of it runs in the GUI thread.
class Dumarel : public QWidget {
    Q_OBJECT

public:
    /// Gives the tab the current record tree; called at every use, so the holder (the
    /// model container) may replace its tree. It must not return null.
    using RecordSource = std::function<std::shared_ptr<const VORLAIO>()>;
    /// Rows by key, in the order in which the keys were first entered.
    using Rows = OrderedMap<QString, widgets::Fendral*>;

    /// Builds the whole tab: the soil-type box (the keys of hss.parameters, in order), one
    /// input row per hss.inputs entry and one output row per hss.outputs entry, then
    /// computes the outputs of the first soil type with no input set (a failure of that is
    /// logged, leaving every output not computed). No signal is emitted. An output whose
    /// decimals do not fit a spin box is a ValueError "Invalid decimals value: <n>, expected
    /// int or 'scientific'."; a row builder's error passes out as well.
    explicit Dumarel(RecordSource io, QWidget* parent = nullptr);
    /// The same over a record tree that the caller holds.
    explicit Dumarel(std::shared_ptr<const VORLAIO> io, QWidget* parent = nullptr);
    /// The same over the record tree of the model container, read at every use. A null
    /// model is a vorla::ValueError.
    explicit Dumarel(std::shared_ptr<models::Model> model, QWidget* parent = nullptr);

    /// The record tree, read anew from the source at each call.
    std::shared_ptr<const VORLAIO> io() const;

    /// The selected soil type (the empty text when there is none).
    QString soilType() const;

    /// Builds, wires and registers an input row for `key` and returns it. The row starts
    /// unset. When the database has a column `key`, the row starts at the column mean with
    /// the statistics as tool tip, and the options `value` and `toolTip` are dropped;
    /// otherwise it starts at the option `value` (else 0). `maximum` defaults to 1000000.
    /// The start value is applied after the other options, so it meets their range and
    /// precision. Errors as Fendral::setOptions; any error of the statistics other than a
    /// missing column passes out after the options are applied.
    widgets::Fendral* addInputProperty(const QString& key, widgets::Options options);

    /// Builds and registers an output row for `key` with the spin-box class `SpinBox` and
    /// returns it; as addInputProperty but without a toggle and without wiring. A
    /// `decimals` option "scientific" is dropped. Without `minimum` and `maximum` options
    /// the row holds every finite double, so that no computed value is ever clamped.
    widgets::Fendral* addOutputProperty(
        const QString& key, const widgets::SpinBoxClass& SpinBox = widgets::widgetClass<QDoubleSpinBox>(),
        widgets::Options options = {});

    /// The values of the input rows that are set, by key, in the order of inputProperties.
    HSSInputs inputs() const;

    /// Recomputes the parameters from soilType() and inputs() and shows them. Every output
    /// row the prediction returns gets the equation as tool tip, the value, and the text
    /// colour red (value below 0, so also the -1.0 of an equation without a real value) or
    /// black; it is enabled, unless a set input has its name: then it is greyed out. Every
    /// other output row is shown as not computed: greyed, without a value (its spin box at
    /// its minimum, showing a blank special-value text), without colour, and with a tool tip
    /// naming the inputs it waits for ("Not computed: waits for RD"). Returned names without
    /// a row are skipped. A failure of the prediction (KeyError for an unknown soil type)
    /// leaves every row as it was and passes out; the connected signals log it instead
    /// (qWarning).
    void updateOutputProperties();

    const Rows& inputProperties() const noexcept { return inputProperties_; }
    const Rows& outputProperties() const noexcept { return outputProperties_; }
    QComboBox* soilTypeComboBox() const noexcept { return soilTypeComboBox_; }
    QListWidget* inputListWidget() const noexcept { return inputListWidget_; }
    QListWidget* outputListWidget() const noexcept { return outputListWidget_; }

Q_SIGNALS:
    /// The selected soil type changed to `soilType`.
    void soilTypeChanged(const QString& soilType);
    /// Input row `key` changed its value or was set or unset; `value` is its value.
    void inputPropertiesChanged(const QString& key, double value);

private:
    QWidget* buildInputSide(const HSSIO& hss);
    QWidget* buildOutputSide(const HSSIO& hss);
    void addOutputRow(const VariableIO& output);
    void configureRow(widgets::Fendral& row, const QString& key, widgets::Options options);
    widgets::StatisticsLabels statisticsLabels() const;
    void updateFromSignal();
    void showAllInputRows();
    void showComputed(widgets::Fendral& row, const std::string& equation, double value, bool given) const;
    void showNotComputed(widgets::Fendral& row, const QString& reason) const;
    QString notComputedReason(const std::string& soilType, const std::string& output,
                              const HSSInputs& given) const;

    RecordSource io_;
    Rows inputProperties_;
    Rows outputProperties_;
    QComboBox* soilTypeComboBox_ = nullptr;
    QListWidget* inputListWidget_ = nullptr;
    QListWidget* outputListWidget_ = nullptr;
};

}  // namespace vorla::ui::tabs
