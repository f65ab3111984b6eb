#pragma once
// Support of the query-tab tests: the default database and its model, shared by all tests,
// reference statistics computed from the raw rows, and a tab whose warnings are recorded
// instead of shown.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QListWidget>
#include <QString>

#include "column_reference.h"
#include "vorla/database/database_file.h"
#include "vorla/models/model.h"
#include "vorla/ui/tabs/ostrel.h"
#include "vorla/ui/widgets/fendral.h"

namespace vorla::ui::tabs::testing {

/// `value` with two decimals as printf writes it.
inline std::string twoDecimals(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

/// The row widget of row `i` of `list`.
inline widgets::Fendral* rowAt(const QListWidget* list, int i) {
    return qobject_cast<widgets::Fendral*>(list->itemWidget(list->item(i)));
}

/// A warning as the tab would have shown it.
struct Warning {
    QString title;
    QString text;
};

/// The default database and its model, made once for all tests (the model's caches are the
/// process's anyway); each test gets a fresh tab whose warnings are recorded.
class OstrelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        record_ = std::make_shared<VORLAIO>(loadDefaultDatabase());
        model_ = models::makeModel(record_);
    }
    static void TearDownTestSuite() {
        model_.reset();
        record_.reset();
    }

    static const std::shared_ptr<models::Model>& model() { return model_; }
    static const DatabaseIO& database() { return record_->database; }
    static std::shared_ptr<VORLAIO> recordCopy() { return std::make_shared<VORLAIO>(*record_); }

    /// A tab over `model` (default: the shared one) that records its warnings in warnings.
    std::unique_ptr<Ostrel> makeTab(std::shared_ptr<models::Model> over = nullptr) {
        auto tab = std::make_unique<Ostrel>(over ? std::move(over) : model_);
        tab->setWarningPresenter([this](const QString& title, const QString& text) {
            warnings.push_back({title, text});
        });
        return tab;
    }

    /// Chooses `key` in the input choice and presses "Add parameter".
    static void addInput(Ostrel& tab, const QString& key) {
        tab.inputPropertyComboBox()->setCurrentText(key);
        ASSERT_EQ(tab.inputPropertyComboBox()->currentText(), key);
        tab.addInputPropertyButton()->click();
    }

    std::vector<Warning> warnings;

private:
    static inline std::shared_ptr<VORLAIO> record_;
    static inline std::shared_ptr<models::Model> model_;
};

}  // namespace vorla::ui::tabs::testing
