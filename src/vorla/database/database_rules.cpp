#include "vorla/database/database_rules.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <set>
#include <system_error>
#include <vector>

#include "vorla/core/number_text.h"
#include "vorla/database/model_variables_over_data.h"
#include "vorla/database/optimizer_options.h"
#include "vorla/database/quoting.h"
#include "vorla/models/optimize/optimizer.h"
#include "vorla/models/optimize/register_optimizers.h"
#include "vorla/symbolic/parse.h"
#include "vorla/symbolic/solve.h"

namespace vorla {

namespace {

using Names = std::set<std::string, std::less<>>;

// A name of the expression grammar is read back as the one symbol of that very name.
bool isName(const std::string& text) {
    try {
        const auto symbols = symbolic::parse(text, {text}).freeSymbols();
        return symbols.size() == 1 && symbols.front() == text;
    } catch (const std::exception&) {
        return false;
    }
}

constexpr const char* kNameRule = "a name is made of letters, digits and _ and does not start with a digit";

// Parses an expression of the file; a failure is refused at `path`, the expression cut in the
// message. Every failure of the parser counts, whatever its kind: each is a fault of the text.
symbolic::Expression parseAt(const std::string& path, const std::string& text,
                             const std::vector<std::string>& declared) {
    try {
        return symbolic::parse(text, declared);
    } catch (const std::exception& e) {
        std::string reason = e.what();
        // The parser quotes the whole text; a message quotes at most its start.
        const std::string whole = "'" + text + "'";
        if (const auto at = reason.find(whole); at != std::string::npos)
            reason.replace(at, whole.size(), quotedExpression(text));
        failValidation(path, reason);
    }
}

void checkDecimals(const std::string& path, const Decimals& decimals) {
    const auto* n = std::get_if<std::int64_t>(&decimals);
    if (n && (*n < 0 || *n > kMaxDecimals)) {
        failValidation(path, "expected 0 to " + std::to_string(kMaxDecimals) +
                                 " decimals (as many as a spin box can show), got " + std::to_string(*n));
    }
}

void checkShape(const DatabaseIO& db) {
    const std::size_t columns = db.inputs.size();
    for (std::size_t r = 0; r < db.data.size(); ++r) {
        if (db.data[r].size() != columns) {
            failValidation(indexPath("database.data", r), "expected " + std::to_string(columns) +
                                                              " values (one per column key), got " +
                                                              std::to_string(db.data[r].size()));
        }
    }
    if (db.kovra.inputs.size() != columns) {
        failValidation("database.kovra.inputs", "expected one model variable per column key (" +
                                                    std::to_string(columns) + "), got " +
                                                    std::to_string(db.kovra.inputs.size()));
    }
}

// Whether `key` is "Y" and a number from 1 to `count` without leading zeros: the name of a model
// variable in solving, which a column of that name would be mistaken for.
bool isModelVariableSymbol(const std::string& key, std::size_t count) {
    if (key.size() < 2 || key[0] != 'Y' || key[1] == '0') return false;
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    return error == std::errc() && end == key.data() + key.size() && n >= 1 && n <= count;
}

void checkColumns(const DatabaseIO& db) {
    const std::size_t count = db.inputs.size();
    for (const auto& [key, variable] : db.inputs) {
        if (!isName(key))
            failValidation("database.inputs",
                           "the column key " + quotedName(key) + " is not a name: " + kNameRule);
        if (isModelVariableSymbol(key, count)) {
            failValidation("database.inputs",
                           "the column key " + quotedName(key) + " is one of the names Y1 to Y" +
                               std::to_string(count) +
                               " that the model variables have in solving; rename the column");
        }
        checkDecimals(joinPath(joinPath("database.inputs", key), "decimals"), variable.decimals);
    }
}

void checkKovraSettings(const KOVRAIO& kovra) {
    if (!(std::isfinite(kovra.tolerance) && kovra.tolerance >= 0))
        failValidation("database.kovra.tolerance",
                       "expected a number of at least 0, got " + shortestText(kovra.tolerance));
    if (kovra.bootstraps < 1 || kovra.bootstraps > kMaxBootstraps) {
        failValidation("database.kovra.bootstraps", "expected 1 to " + std::to_string(kMaxBootstraps) +
                                                        " resamples, got " +
                                                        std::to_string(kovra.bootstraps));
    }
    models::registerOptimizers();
    const auto& registry = models::optimize::registry();
    if (!registry.contains(kovra.optimizer)) {
        failValidation("database.kovra.optimizer", "unknown optimizer " + quotedName(kovra.optimizer) +
                                                       "; known are " + listOfNames(registry.keys()));
    }
    checkOptimizerOptions(kovra, *registry.at(kovra.optimizer));
}

// The i-th model variable is an expression over the i-th column key alone, and can be solved for it.
void checkModelVariables(const DatabaseIO& db) {
    const std::vector<std::string> keys = db.keys();
    const Names columns(keys.begin(), keys.end());
    const std::vector<std::string> declared = db.keysToDeclare();
    for (std::size_t i = 0; i < db.kovra.inputs.size(); ++i) {
        const std::string path = indexPath("database.kovra.inputs", i);
        const std::string& text = db.kovra.inputs[i];
        const symbolic::Expression e = parseAt(path, text, declared);
        const std::vector<std::string> names = e.freeSymbols();
        for (const auto& name : names) {
            if (!columns.contains(name))
                failValidation(path, quotedExpression(text) + " uses " + quotedName(name) +
                                         ", which is not a column key");
        }
        if (names != std::vector<std::string>{keys[i]}) {
            failValidation(path, quotedExpression(text) + " uses " +
                                     (names.empty() ? "no column key" : listOfNames(names)) +
                                     "; as the model variable of the column " + quotedName(keys[i]) +
                                     " it must be an expression over " + quotedName(keys[i]) + " alone");
        }
        try {
            (void)symbolic::invert(e, keys[i], symbolic::symbol("Y" + std::to_string(i + 1)));
        } catch (const std::exception& failure) {
            // The solver's message repeats the printed expression; its reason is the last part.
            const std::string_view reason = failure.what();
            const auto colon = reason.rfind(": ");
            failValidation(
                path, quotedExpression(text) + " cannot be solved for " + quotedName(keys[i]) + ": " +
                          std::string(colon == std::string_view::npos ? reason : reason.substr(colon + 2)));
        }
    }
}

// The equation model: outputs are names, and every name it evaluates with is a column key that
// the equation lists, so that it has its value whenever the equation is evaluated. Equations are
// read as the model reads them: a column key is never a constant.
void checkEquations(const DatabaseIO& db) {
    const std::string base = "database.ann.equations";
    const std::vector<std::string> keys = db.keysToDeclare();
    for (const auto& [output, equation] : db.ann.equations) {
        if (!isName(output))
            failValidation(base, "the output " + quotedName(output) + " is not a name: " + kNameRule);
        const std::string path = joinPath(base, output);
        for (std::size_t j = 0; j < equation.inputs.size(); ++j) {
            if (!db.inputs.contains(equation.inputs[j]))
                failValidation(indexPath(joinPath(path, "inputs"), j),
                               quotedName(equation.inputs[j]) + " is not a column key, so it is never given");
        }
        const std::string textPath = joinPath(path, "equation");
        std::vector<std::string> declared = equation.inputs;
        declared.insert(declared.end(), keys.begin(), keys.end());
        const Names listed(equation.inputs.begin(), equation.inputs.end());
        const symbolic::Expression e = parseAt(textPath, equation.equation, declared);
        for (const auto& name : e.freeSymbols()) {
            if (!db.inputs.contains(name)) {
                failValidation(textPath, quotedExpression(equation.equation) + " uses " + quotedName(name) +
                                             ", which is not a column key, so it is never given");
            }
            if (name == output) {
                failValidation(textPath, quotedExpression(equation.equation) + " uses its own output " +
                                             quotedName(name) + ", which is never given when it is computed");
            }
            // Unlisted, it would have a value only when given by chance; without one the whole
            // prediction fails.
            if (!listed.contains(name)) {
                failValidation(textPath, quotedExpression(equation.equation) + " uses the column key " +
                                             quotedName(name) + ", which its inputs do not list; list " +
                                             quotedName(name) + " in " + joinPath(path, "inputs"));
            }
        }
    }
}

void checkHssInputs(const HSSIO& hss) {
    for (std::size_t k = 0; k < hss.inputs.size(); ++k) {
        const InputIO& input = hss.inputs[k];
        const std::string path = indexPath("database.hss.inputs", k);
        if (input.minimum > input.maximum) {
            failValidation(joinPath(path, "minimum"), "the minimum " + shortestText(input.minimum) +
                                                          " is above the maximum " + shortestText(input.maximum));
        }
        if (!(input.singleStep > 0))
            failValidation(joinPath(path, "singleStep"),
                           "expected a step above 0, got " + shortestText(input.singleStep));
        checkDecimals(joinPath(path, "decimals"), input.decimals);
    }
    for (std::size_t k = 0; k < hss.outputs.size(); ++k)
        checkDecimals(joinPath(indexPath("database.hss.outputs", k), "decimals"), hss.outputs[k].decimals);
}

// A set is evaluated once the HSS tab gives all of its inputs. Its equations may name HSS inputs,
// also ones the set does not list (substituted when given), and outputs too: those show -1.0, as
// no output is substituted into another equation. Equations are read as HSSIO::predict reads
// them: an HSS input or output is never a constant.
void checkHssSet(const std::string& path, const HSSParametersIO& set, const Names& inputs,
                 const Names& outputs, const std::vector<std::string>& alsoDeclared) {
    std::vector<std::string> declared = set.inputs;
    declared.insert(declared.end(), alsoDeclared.begin(), alsoDeclared.end());
    for (std::size_t m = 0; m < set.inputs.size(); ++m) {
        if (!inputs.contains(set.inputs[m]))
            failValidation(indexPath(joinPath(path, "inputs"), m),
                           quotedName(set.inputs[m]) + " is not an HSS input, so the set is never evaluated");
    }
    for (const auto& [output, text] : set.outputs) {
        const std::string textPath = joinPath(joinPath(path, "outputs"), output);
        for (const auto& name : parseAt(textPath, text, declared).freeSymbols()) {
            if (!inputs.contains(name) && !outputs.contains(name)) {
                failValidation(textPath, quotedExpression(text) + " uses " + quotedName(name) +
                                             ", which is neither an HSS input nor an HSS output");
            }
        }
    }
}

void checkHssSets(const HSSIO& hss) {
    Names inputs, outputs;
    for (const auto& input : hss.inputs) inputs.insert(input.name);
    for (const auto& output : hss.outputs) outputs.insert(output.name);
    for (const auto& [soil, sets] : hss.parameters) {
        for (const auto* list : {&sets.parameters, &sets.updates})
            for (const auto& set : *list)
                for (const auto& [name, text] : set.outputs) outputs.insert(name);
    }
    const std::vector<std::string> declared = hss.namesToDeclare();
    for (const auto& [soil, sets] : hss.parameters) {
        const std::string path = joinPath("database.hss.parameters", soil);
        for (std::size_t j = 0; j < sets.parameters.size(); ++j)
            checkHssSet(indexPath(joinPath(path, "parameters"), j), sets.parameters[j], inputs, outputs,
                        declared);
        for (std::size_t j = 0; j < sets.updates.size(); ++j)
            checkHssSet(indexPath(joinPath(path, "updates"), j), sets.updates[j], inputs, outputs, declared);
    }
}

}  // namespace

void checkDatabaseRules(const DatabaseIO& db) {
    checkShape(db);
    checkColumns(db);
    checkKovraSettings(db.kovra);
    checkModelVariables(db);
    checkModelVariablesOverData(db);
    checkEquations(db);
    checkHssInputs(db.hss);
    checkHssSets(db.hss);
}

}  // namespace vorla
