#pragma once
// The database record tree: the soil-test table with its variables, and the settings
// of the equation model, the distribution model and the HSS parameters. Its root is
// VORLAIO; the start-up code builds it once (see io/database_file.h) and the models and
// tabs hold it by reference.
//
// Derived values (keys, df, YX, XY, df_kovra) are computed anew on every access and
// never cached on the record; each returns a new list, map or table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "vorla/core/dataframe.h"
#include "vorla/core/memo.h"
#include "vorla/core/ordered_map.h"
#include "vorla/core/record.h"
#include "vorla/core/scalar_or_array.h"
#include "vorla/core/value.h"
#include "vorla/symbolic/expression.h"

namespace vorla {

/// The display precision "scientific": values shown in scientific notation.
struct Scientific {
    friend bool operator==(Scientific, Scientific) = default;
};
void hashAppend(Hasher& h, Scientific);

/// Number of decimals shown, or scientific notation.
using Decimals = std::variant<std::int64_t, Scientific>;

template <>
struct Codec<Decimals> {
    static Decimals decode(const Value& v, std::string_view path, const DecodeOptions& o);
    static Value encode(const Decimals& d);
};

/// Decimals narrowed to an integer (spin boxes cannot show scientific notation).
struct IntegerDecimalsCodec {
    static Decimals decode(const Value& v, std::string_view path, const DecodeOptions& o);
    static Value encode(const Decimals& d) { return Codec<Decimals>::encode(d); }
};

/// One closed-form equation of the equation model.
struct EquationIO : HashableBaseModelIO {
    std::vector<std::string> inputs;  ///< names the equation needs; evaluated only when all are given
    std::string equation;             ///< expression text of the output

    static constexpr auto fields() {
        return std::tuple{requiredField("inputs", &EquationIO::inputs), requiredField("equation", &EquationIO::equation)};
    }
};

/// Settings of the equation model.
struct ANNIO : HashableBaseModelIO {
    OrderedMap<std::string, EquationIO> equations;  ///< output name -> its equation, in database order

    static constexpr auto fields() { return std::tuple{requiredField("equations", &ANNIO::equations)}; }
};

/// Display description of one quantity.
struct VariableIO : HashableBaseModelIO {
    std::string name;
    std::string unit;
    Decimals decimals = std::int64_t{0};

    static constexpr auto fields() {
        return std::tuple{requiredField("name", &VariableIO::name), requiredField("unit", &VariableIO::unit),
                          requiredField("decimals", &VariableIO::decimals)};
    }
};

/// Settings of the distribution model.
struct KOVRAIO : HashableBaseModelIO {
    std::vector<std::string> inputs;  ///< model variables in order, each an expression over one column key
    double tolerance = 0.01;
    std::int64_t bootstraps = 1000;
    std::string optimizer = "Scipy-LBFGSB";
    OrderedMap<std::string, Value> optimizer_options;

    /// A new list of the model variables, in order.
    std::vector<std::string> keys() const { return inputs; }

    static constexpr auto fields() {
        return std::tuple{requiredField("inputs", &KOVRAIO::inputs), field("tolerance", &KOVRAIO::tolerance),
                          field("bootstraps", &KOVRAIO::bootstraps), field("optimizer", &KOVRAIO::optimizer),
                          field("optimizer_options", &KOVRAIO::optimizer_options)};
    }
};

/// Given input values of the HSS equations, by name.
using HSSInputs = OrderedMap<std::string, double>;

/// Result of an HSS evaluation: (display text of each equation, its value), both keyed
/// by output name with the same keys in the same order. -1.0 stands for a value that
/// could not be converted to a number.
using HSSPrediction = std::pair<OrderedMap<std::string, std::string>, OrderedMap<std::string, double>>;

/// One set of HSS parameter equations.
struct HSSParametersIO : HashableBaseModelIO {
    std::vector<std::string> inputs;               ///< all must be given before any output is evaluated
    OrderedMap<std::string, std::string> outputs;  ///< output name -> equation text, in evaluation order

    /// Evaluates the set for `inputs` (memoised in `cache()`); empty maps when an input
    /// of the set is not given. Its equations are read with the set's inputs and
    /// `alsoDeclared` declared (HSSIO::predict passes HSSIO::namesToDeclare()). A parse error
    /// of an equation propagates.
    std::shared_ptr<const HSSPrediction> predict(const HSSInputs& inputs,
                                                 const std::vector<std::string>& alsoDeclared = {}) const;
    /// The memo cache of `predict`, shared by all instances.
    static MemoCache<HSSPrediction>& cache();

    static constexpr auto fields() {
        return std::tuple{requiredField("inputs", &HSSParametersIO::inputs),
                          requiredField("outputs", &HSSParametersIO::outputs)};
    }
};

/// An input of the HSS tab with its spin-box settings.
struct InputIO : VariableIO {
    double default_ = 0;  ///< field "default": start value when the database has no statistics for `name`
    double minimum = 0;
    double maximum = 0;
    double singleStep = 0;

    static constexpr auto fields() {
        return std::tuple{requiredField("name", &InputIO::name),
                          requiredField("unit", &InputIO::unit),
                          requiredField<IntegerDecimalsCodec>("decimals", &InputIO::decimals),
                          requiredField("default", &InputIO::default_),
                          requiredField("minimum", &InputIO::minimum),
                          requiredField("maximum", &InputIO::maximum),
                          requiredField("singleStep", &InputIO::singleStep)};
    }
};

/// The HSS equation sets of one soil type.
struct SoilParametersIO : HashableBaseModelIO {
    std::vector<HSSParametersIO> parameters;  ///< base sets, evaluated first
    std::vector<HSSParametersIO> updates;     ///< evaluated after; their outputs replace earlier ones

    /// The inputs still missing, for each set (parameters, then updates) that gives `output`:
    /// a set gives its outputs only once all its inputs are given. A set whose missing inputs
    /// include all of another's is left out, since setting the smaller group suffices; of two
    /// equal groups the first is kept. A set that has all its inputs adds no group.
    std::vector<std::vector<std::string>> missingInputs(const std::string& output, const HSSInputs& given) const;

    static constexpr auto fields() {
        return std::tuple{requiredField("parameters", &SoilParametersIO::parameters),
                          requiredField("updates", &SoilParametersIO::updates)};
    }
};

/// Settings of the HSS tab.
struct HSSIO : HashableBaseModelIO {
    std::vector<InputIO> inputs;
    std::vector<VariableIO> outputs;
    OrderedMap<std::string, SoilParametersIO> parameters;  ///< soil type -> its equation sets

    /// Evaluates every set of `soilType` (parameters, then updates) and merges their
    /// results: a later set replaces an output in place, a new output is appended.
    /// A KeyError carrying the soil type when it is unknown. Memoised in `cache()`.
    std::shared_ptr<const HSSPrediction> predict(const std::string& soilType, const HSSInputs& inputs) const;
    static MemoCache<HSSPrediction>& cache();

    /// The names of the HSS inputs and outputs (the outputs of every set included) that the
    /// parser would read as a constant or a function unless declared (E, pi, log, ...). Every
    /// equation declares them besides its set's inputs: such a name is never a constant (an
    /// input E is a modulus, not e = 2.718...). Declaring the other names would change nothing.
    std::vector<std::string> namesToDeclare() const;

    static constexpr auto fields() {
        return std::tuple{requiredField("inputs", &HSSIO::inputs), requiredField("outputs", &HSSIO::outputs),
                          requiredField("parameters", &HSSIO::parameters)};
    }
};

/// A parsed expression with the names of its free symbols (sorted by name).
using SymbolicEntry = std::pair<symbolic::Expression, std::vector<std::string>>;

/// The statistics 5-tuple: mean, minimum, maximum, standard deviation, coefficient of variation.
using Statistics = std::tuple<double, double, double, double, double>;

/// The database: variables, data rows and model settings.
struct DatabaseIO : HashableBaseModelIO {
    OrderedMap<std::string, VariableIO> inputs;  ///< column key -> description, in column order
    std::vector<std::vector<std::optional<double>>> data;  ///< one row per test; nullopt is missing
    OrderedMap<std::string, OrderedMap<std::string, Value>> stats;
    ANNIO ann;
    KOVRAIO kovra;
    HSSIO hss;

    /// A new list of the column keys, in column order.
    std::vector<std::string> keys() const { return inputs.keys(); }
    /// The column keys that the parser would read as a constant or a function unless declared
    /// (E, pi, log, ...). Every equation over the columns (model variables, equation-model
    /// equations) is read with them declared, so that a column key is never a constant (a column
    /// E is a modulus, not e = 2.718...). Declaring the other keys would change nothing, so
    /// reading an equation does not grow with the number of columns.
    std::vector<std::string> keysToDeclare() const;
    /// A new table of `data`, columns named by `keys()`, missing values as NaN. A row
    /// whose length differs from the number of keys is a ValueError naming the row.
    DataFrame df() const;

    // Column statistics over the present values of column `key` (KeyError when unknown).
    double mean(const std::string& key) const;
    double min(const std::string& key) const;
    double max(const std::string& key) const;
    double std(const std::string& key) const;  ///< sample standard deviation (n - 1)
    double cov(const std::string& key) const;  ///< std / mean, without a test for zero
    Statistics describe(const std::string& key) const;

    // Model variables. The i-th entry of kovra.inputs is an expression over the i-th
    // column key; in symbolic solving it is named "Y" followed by i (from 1). Nothing is
    // cached: every call parses (and, for XY, solves) again from the current record.

    /// Symbolic expressions for the variables in the multivariate distribution from the
    /// original variables. A dictionary of (symbolic expression, free symbols) for each
    /// variable, in the order of kovra.inputs. A text that cannot be parsed is a ValueError.
    OrderedMap<std::string, SymbolicEntry> YX() const;
    /// Symbolic expressions for the original variables from the variables in the
    /// multivariate distribution. A dictionary of (symbolic expression, free symbols) for
    /// each variable, in column order. A system that cannot be solved by inverting one
    /// equation at a time is a NotImplementedError naming the keys left.
    OrderedMap<std::string, SymbolicEntry> XY() const;
    /// Get the original variable from the variable in the multivariate distribution.
    /// KeyError for an unknown model variable; AssertionError "Only one variable is
    /// expected" when its expression uses no column key or more than one.
    std::string X(const std::string& Y) const;
    /// Get the variable in the multivariate distribution from the original variable.
    /// KeyError for an unknown column key; AssertionError "Only one variable is expected"
    /// when its solution uses no model variable or more than one.
    std::string Y(const std::string& X) const;
    /// Get the values for the variables in the multivariate distribution from the original
    /// variables. Each model variable whose column keys are all given is evaluated element
    /// by element (a number gives a number, an array an array); the others are left out.
    /// Values outside a function's domain give NaN.
    OrderedMap<std::string, ScalarOrArray> Ys(const OrderedMap<std::string, ScalarOrArray>& xs) const;
    /// Get the values for the original variables from the variables in the multivariate
    /// distribution. A name that is not in kovra.inputs is a ValueError.
    OrderedMap<std::string, ScalarOrArray> Xs(const OrderedMap<std::string, ScalarOrArray>& ys) const;
    /// Get the data for the multivariate distribution: one column per model variable,
    /// named by its text, one row per data row; NaN where a value it uses is missing.
    /// A name in an expression that is no column key is a KeyError carrying the name.
    DataFrame df_kovra() const;

    static constexpr auto fields() {
        return std::tuple{requiredField("inputs", &DatabaseIO::inputs), field("data", &DatabaseIO::data),
                          field("stats", &DatabaseIO::stats),           requiredField("ann", &DatabaseIO::ann),
                          requiredField("kovra", &DatabaseIO::kovra),   requiredField("hss", &DatabaseIO::hss)};
    }
};

/// The root of the record tree.
struct VORLAIO : HashableBaseModelIO {
    DatabaseIO database;

    static constexpr auto fields() { return std::tuple{requiredField("database", &VORLAIO::database)}; }
};

}  // namespace vorla
