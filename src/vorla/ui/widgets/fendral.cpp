#include "vorla/ui/widgets/fendral.h"

#include <memory>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "vorla/core/errors.h"

namespace vorla::ui::widgets {

Fendral::Fendral(const QString& name, double value, std::optional<bool> enabled, QWidget* parent,
                 const SpinBoxClass& SpinBox)
    : QWidget(parent), name_(name) {
    std::unique_ptr<QLabel> label = create_widget<QLabel>({{QStringLiteral("text"), name}});
    label->setMinimumWidth(40);
    // The value goes in before the spin box is connected, so construction emits nothing.
    std::unique_ptr<QDoubleSpinBox> spinBox = create_widget(SpinBox, {{QStringLiteral("value"), value}});
    connect(spinBox.get(), &QDoubleSpinBox::valueChanged, this, &Fendral::valueChanged);
    spinBox->setFocusPolicy(Qt::StrongFocus);  // the wheel gives no focus
    spinBox->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    label_ = label.release();
    layout->addWidget(label_, 0);
    valueSpinBox_ = spinBox.release();
    layout->addWidget(valueSpinBox_, 1);

    if (enabled.has_value()) addToggleButton(*enabled);
}

void Fendral::addToggleButton(bool enabled) {
    valueSpinBox_->setEnabled(enabled);
    std::unique_ptr<QPushButton> owned =
        create_widget<QPushButton>({{QStringLiteral("text"), enabled ? tr("Unset") : tr("Set")}});
    QPushButton* button = owned.get();
    // Connected in this order, so a listener of valueChanged sees the switched state.
    connect(button, &QPushButton::clicked, this,
            [button] { button->setText(button->text() == tr("Set") ? tr("Unset") : tr("Set")); });
    connect(button, &QPushButton::clicked, this,
            [this] { valueSpinBox_->setEnabled(!valueSpinBox_->isEnabled()); });
    connect(button, &QPushButton::clicked, this, [this] { Q_EMIT valueChanged(valueSpinBox_->value()); });
    layout()->addWidget(owned.release());
}

void Fendral::setOptions(const Options& options) {
    for (const auto& [name, value] : options) {
        const QString setter = setterName(name);
        if (callSetter(*this, setter, value) || callSetter(*valueSpinBox_, setter, value) ||
            callSetter(*label_, setter, value))
            continue;
        throw AttributeError((tr("Fendral has no attribute") + QLatin1Char(' ') + name).toStdString());
    }
}

// An unfocused spin box refuses the wheel: an ignored wheel event goes on to the parents.
bool Fendral::eventFilter(QObject* watched, QEvent* event) {
    if (watched == valueSpinBox_ && event->type() == QEvent::Wheel && !valueSpinBox_->hasFocus()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

double Fendral::value() const {
    return valueSpinBox_->value();
}

bool Fendral::isEnabled() const {
    return valueSpinBox_->isEnabled();
}

void Fendral::setValue(double value) {
    valueSpinBox_->setValue(value);
}

}  // namespace vorla::ui::widgets
