#pragma once
// The property row of both tabs: a caption, a numeric spin box and an optional
// "Set"/"Unset" toggle, configured by options by name.

#include <optional>

#include <QDoubleSpinBox>
#include <QString>
#include <QWidget>

#include "vorla/ui/widgets/widget_options.h"

class QLabel;

namespace vorla::ui::widgets {

/// The class of a row's spin box: QDoubleSpinBox or a class derived from it.
using SpinBoxClass = WidgetClass<QDoubleSpinBox>;

/// Widget for displaying one property item: the caption shows the property's key, the
/// spin box holds its value, and a toggle button, when asked for, switches the value
/// between in use ("Unset" shown, spin box enabled) and not in use ("Set" shown, spin
/// box disabled; the value is kept).
///
/// Options by name (setOptions) land on the row itself when it has a setter of that name
/// (setValue, setToolTip, setEnabled, ...), else on the spin box (setDecimals, setSuffix,
/// setMinimum, setMaximum, setSingleStep, setReadOnly, ...), else on the caption (setText).
/// The spin box takes the mouse wheel only while it has focus (a click or Tab gives it focus;
/// the wheel does not): otherwise the wheel goes on to the row's parents, so that scrolling a
/// list of rows never changes the values it passes over.
///
/// The row sets no range, precision or step of its own: the value given at construction
/// meets the spin box's initial range and precision (0 to 99.99 with two decimals for
/// QDoubleSpinBox), so callers that configure those apply the value again afterwards.
class Fendral : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    /// Builds a row for property `name` showing `value`. `enabled` nullopt: no toggle
    /// button; true or false: a toggle button, starting set or unset. `SpinBox` builds the
    /// spin box. Nothing is emitted during construction.
    Fendral(const QString& name, double value, std::optional<bool> enabled = std::nullopt,
            QWidget* parent = nullptr, const SpinBoxClass& SpinBox = widgetClass<QDoubleSpinBox>());

    /// The property key given at construction (the caption's first text).
    const QString& name() const noexcept { return name_; }
    /// The caption.
    QLabel* label() const noexcept { return label_; }
    /// The spin box that holds and edits the value.
    QDoubleSpinBox* valueSpinBox() const noexcept { return valueSpinBox_; }

    /// Applies `options` in order by the setter-name rule on the row, else its spin box,
    /// else its caption. An option that none of them answers is an AttributeError
    /// "Fendral has no attribute <name>" (translated); options before it stay applied,
    /// later ones are not. A setter's own error (TypeError for a value of the wrong type)
    /// passes out with the same partial effect.
    void setOptions(const Options& options);

    /// The spin box's value at its precision.
    double value() const;
    /// Whether the value is in use: the spin box's own enabled state. It hides
    /// QWidget::isEnabled for callers holding a Fendral; Qt keeps using the row's own
    /// state for painting and input.
    bool isEnabled() const;

public Q_SLOTS:
    /// Passes `value` to the spin box, which limits it to its range and precision and
    /// emits valueChanged only when its value changes.
    void setValue(double value);

Q_SIGNALS:
    /// The row's current value: on every change of the spin box's value, and once after
    /// every click of the toggle button (the set/unset state is already switched then).
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addToggleButton(bool enabled);

    QString name_;
    QLabel* label_ = nullptr;
    QDoubleSpinBox* valueSpinBox_ = nullptr;
};

}  // namespace vorla::ui::widgets
