#pragma once
// Small generated databases for the tests of the distribution model.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "vorla/io.h"

namespace vorla::models::testing {

/// One column of a generated database: its key and its model variable. The model variable's
/// values are log-normal (exp(0.5·Z), Z standard normal and correlated across columns), so that
/// every variable has a Johnson fit; the column holds the database value whose model variable is
/// that value.
struct GeneratedColumn {
    std::string key;
    std::string model;  ///< "log(key)", the logit "log(key/(1 - key))", "1/key" or "key"
};

/// `rows` observations of the columns, whose latent normal scores have correlation `rho` with the
/// first column's; each cell is missing with probability `missing`. Fixed seed per `seed`.
inline std::shared_ptr<VORLAIO> generatedRecord(const std::vector<GeneratedColumn>& columns, std::size_t rows,
                                                double missing = 0.0, std::uint64_t seed = 1,
                                                double rho = 0.6) {
    auto io = std::make_shared<VORLAIO>();
    DatabaseIO& db = io->database;
    for (const GeneratedColumn& c : columns) {
        db.inputs.insert_or_assign(c.key, VariableIO{.name = c.key, .unit = "", .decimals = std::int64_t{2}});
        db.kovra.inputs.push_back(c.model);
    }
    db.kovra.bootstraps = 200;
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    for (std::size_t i = 0; i < rows; ++i) {
        const double common = normal(rng);
        std::vector<std::optional<double>> row;
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const double z = j == 0 ? common : rho * common + std::sqrt(1 - rho * rho) * normal(rng);
            const double y = std::exp(0.5 * z);  // the model variable's value
            const std::string& model = columns[j].model;
            const bool logarithm = model.rfind("log(", 0) == 0;
            const double x = logarithm && model.find("/(1 - ") != std::string::npos ? 1 / (1 + std::exp(-y))
                             : logarithm                                             ? std::exp(y)
                             : model.rfind("1/", 0) == 0                             ? 1.0 / y
                                                                                     : y;
            row.push_back(uniform(rng) < missing ? std::nullopt : std::optional<double>(x));
        }
        db.data.push_back(std::move(row));
    }
    return io;
}

/// Two or three columns in the usual shapes.
inline std::shared_ptr<VORLAIO> logRecord(std::size_t rows = 300, double missing = 0.0,
                                          std::uint64_t seed = 1) {
    return generatedRecord({{"a", "log(a)"}, {"b", "log(b)"}, {"c", "log(c)"}}, rows, missing, seed);
}

}  // namespace vorla::models::testing
