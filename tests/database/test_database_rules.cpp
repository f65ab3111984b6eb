// What a database must hold beyond its structure: each case changes the small database in one
// place, and the file is refused with the path of that place, or opens.
#include "vorla/database/database_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/small_database.h"
#include "vorla/database/database_file.h"
#include "vorla/database/quoting.h"

namespace vorla {
namespace {

using testing::addHssInputE;
using testing::opening;
using testing::renameColumn;
using testing::sandSet;
using testing::smallDatabase;

constexpr const char* kNotAName =
    "is not a name: a name is made of letters, digits and _ and does not start with a digit";

TEST(DatabaseRules, RefusesWhatCouldNeverWorkAtThePathOfTheEntry) {
    struct Case {
        const char* what;
        std::function<void(Value&)> change;
        std::string message;
    };
    const Case cases[] = {
        // Names and decimals of the columns.
        {"key not a name", [](Value& db) { renameColumn(db, "LL", "1 bad"); },
         std::string("database.inputs: the column key \"1 bad\" ") + kNotAName},
        {"NUL in a key", [](Value& db) { renameColumn(db, "LL", std::string("L\0L", 3)); },
         std::string("database.inputs: the column key \"L\\u0000L\" ") + kNotAName},
        // Solving names the model variables Y1, Y2, Y3: a column of such a name would be solved
        // for in their place.
        {"key of a model variable's name", [](Value& db) { renameColumn(db, "LI", "Y1"); },
         "database.inputs: the column key \"Y1\" is one of the names Y1 to Y3 that the model variables have "
         "in "
         "solving; rename the column"},
        // The last of them too: three columns have the model variables Y1, Y2 and Y3.
        {"key of the last model variable's name", [](Value& db) { renameColumn(db, "LI", "Y3"); },
         "database.inputs: the column key \"Y3\" is one of the names Y1 to Y3 that the model variables have "
         "in solving; rename the column"},
        {"negative decimals", [](Value& db) { db["inputs"]["LL"]["decimals"] = -1; },
         "database.inputs.LL.decimals: expected 0 to 323 decimals (as many as a spin box can show), got -1"},
        {"too many decimals", [](Value& db) { db["inputs"]["LI"]["decimals"] = 324; },
         "database.inputs.LI.decimals: expected 0 to 323 decimals (as many as a spin box can show), got 324"},
        {"HSS input decimals", [](Value& db) { db["hss"]["inputs"][0]["decimals"] = -2; },
         "database.hss.inputs[0].decimals: expected 0 to 323 decimals (as many as a spin box can show), got "
         "-2"},
        {"HSS output decimals", [](Value& db) { db["hss"]["outputs"][0]["decimals"] = 1000; },
         "database.hss.outputs[0].decimals: expected 0 to 323 decimals (as many as a spin box can show), got "
         "1000"},
        // Settings of the distribution model.
        {"negative tolerance", [](Value& db) { db["kovra"]["tolerance"] = -0.5; },
         "database.kovra.tolerance: expected a number of at least 0, got -0.5"},
        {"no bootstraps", [](Value& db) { db["kovra"]["bootstraps"] = 0; },
         "database.kovra.bootstraps: expected 1 to 1000000 resamples, got 0"},
        {"too many bootstraps", [](Value& db) { db["kovra"]["bootstraps"] = kMaxBootstraps + 1; },
         "database.kovra.bootstraps: expected 1 to 1000000 resamples, got 1000001"},
        {"unknown optimizer", [](Value& db) { db["kovra"]["optimizer"] = "Scipy-BFGS"; },
         "database.kovra.optimizer: unknown optimizer \"Scipy-BFGS\"; known are \"Scipy-LBFGSB\", "
         "\"SKO-DE\", "
         "\"SKO-GA\", \"SKO-PSO\", \"SKO-SA\" and \"SKO-AFSA\""},
        // Model variables.
        {"model variable does not parse", [](Value& db) { db["kovra"]["inputs"][1] = "log(su"; },
         "database.kovra.inputs[1]: invalid expression 'log(su' at position 7: expected ',' or ')' in the "
         "call of "
         "'log', found the end of the text"},
        {"model variable without value", [](Value& db) { db["kovra"]["inputs"][0] = "LL/0"; },
         "database.kovra.inputs[0]: invalid expression 'LL/0' at position 3: division by zero"},
        {"model variable over an unknown name", [](Value& db) { db["kovra"]["inputs"][1] = "log(XX)"; },
         "database.kovra.inputs[1]: 'log(XX)' uses \"XX\", which is not a column key"},
        {"constant model variable", [](Value& db) { db["kovra"]["inputs"][1] = "2"; },
         "database.kovra.inputs[1]: '2' uses no column key; as the model variable of the column \"su\" it "
         "must be "
         "an expression over \"su\" alone"},
        {"model variable over two keys", [](Value& db) { db["kovra"]["inputs"][0] = "LL*su"; },
         "database.kovra.inputs[0]: 'LL*su' uses \"LL\" and \"su\"; as the model variable of the column "
         "\"LL\" it "
         "must be an expression over \"LL\" alone"},
        // A column key the parser knows as a constant is that column, not e = 2.718...
        {"model variable over its key and a column E",
         [](Value& db) {
             renameColumn(db, "LL", "E");
             db["kovra"]["inputs"] = {"E", "log(su)", "LI*E"};
         },
         "database.kovra.inputs[2]: 'LI*E' uses \"E\" and \"LI\"; as the model variable of the column \"LI\" "
         "it must be an expression over \"LI\" alone"},
        {"model variables out of column order",
         [](Value& db) {
             db["kovra"]["inputs"] = {"LI", "log(su)", "LL"};
         },
         "database.kovra.inputs[0]: 'LI' uses \"LI\"; as the model variable of the column \"LL\" it must be "
         "an "
         "expression over \"LL\" alone"},
        // The equation model.
        {"output not a name", [](Value& db) { db["ann"]["equations"]["C c"] = db["ann"]["equations"]["Cc"]; },
         std::string("database.ann.equations: the output \"C c\" ") + kNotAName},
        {"equation input not a column",
         [](Value& db) {
             db["ann"]["equations"]["Cc"]["inputs"] = {"LL", "XX"};
         },
         "database.ann.equations.Cc.inputs[1]: \"XX\" is not a column key, so it is never given"},
        {"equation does not parse",
         [](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL -"; },
         "database.ann.equations.Cc.equation: invalid expression '0.009*(LL -' at position 12: expected a "
         "number, "
         "a name or '(', found the end of the text"},
        {"equation over an unknown name",
         [](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL - XX)"; },
         "database.ann.equations.Cc.equation: '0.009*(LL - XX)' uses \"XX\", which is not a column key, so "
         "it is "
         "never given"},
        {"equation of its own output",
         [](Value& db) {
             db["ann"]["equations"]["su"] = {{"inputs", {"LL"}}, {"equation", "su + LL"}};
         },
         "database.ann.equations.su.equation: 'su + LL' uses its own output \"su\", which is never given "
         "when it "
         "is computed"},
        // A column that an equation uses but does not list has a value only when it happens to be
        // given: without it the whole prediction fails, and a name such as E would be e = 2.718...
        {"equation over a column not in its inputs",
         [](Value& db) { db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL - 10) + LI"; },
         "database.ann.equations.Cc.equation: '0.009*(LL - 10) + LI' uses the column key \"LI\", which its "
         "inputs do not list; list \"LI\" in database.ann.equations.Cc.inputs"},
        {"column E that an equation does not list",
         [](Value& db) {
             renameColumn(db, "LL", "E");
             db["kovra"]["inputs"][0] = "E";
             db["ann"]["equations"]["Cc"] = {{"inputs", {"LI"}}, {"equation", "0.22*E*LI^0.8"}};
         },
         "database.ann.equations.Cc.equation: '0.22*E*LI^0.8' uses the column key \"E\", which its inputs do "
         "not list; list \"E\" in database.ann.equations.Cc.inputs"},
        {"column pi that an equation does not list",
         [](Value& db) {
             renameColumn(db, "LI", "pi");
             db["kovra"]["inputs"][2] = "pi";
             db["ann"]["equations"]["Cc"]["equation"] = "0.009*(LL - 10)*pi";
         },
         "database.ann.equations.Cc.equation: '0.009*(LL - 10)*pi' uses the column key \"pi\", which its "
         "inputs "
         "do not list; list \"pi\" in database.ann.equations.Cc.inputs"},
        // A column key is a variable in every equation, so a column named like a function
        // cannot be called there.
        {"column named like a function that an equation calls",
         [](Value& db) {
             renameColumn(db, "LI", "exp");
             db["kovra"]["inputs"][2] = "exp";
             db["ann"]["equations"]["Cc"]["equation"] = "exp(LL/100)";
         },
         "database.ann.equations.Cc.equation: invalid expression 'exp(LL/100)' at position 1: 'exp' is a "
         "variable and cannot be called"},
        // HSS inputs and equation sets.
        {"minimum above maximum", [](Value& db) { db["hss"]["inputs"][0]["minimum"] = 120; },
         "database.hss.inputs[0].minimum: the minimum 120 is above the maximum 100"},
        {"step of zero", [](Value& db) { db["hss"]["inputs"][0]["singleStep"] = 0; },
         "database.hss.inputs[0].singleStep: expected a step above 0, got 0"},
        {"negative step", [](Value& db) { db["hss"]["inputs"][0]["singleStep"] = -0.5; },
         "database.hss.inputs[0].singleStep: expected a step above 0, got -0.5"},
        {"set input that is no HSS input",
         [](Value& db) {
             sandSet(db)["inputs"] = {"RD", "Dr"};
         },
         "database.hss.parameters.砂土.parameters[0].inputs[1]: \"Dr\" is not an HSS input, so the set is "
         "never "
         "evaluated"},
        {"HSS equation does not parse", [](Value& db) { sandSet(db)["outputs"]["E50_ref"] = "60000**RD/"; },
         "database.hss.parameters.砂土.parameters[0].outputs.E50_ref: invalid expression '60000**RD/' at "
         "position "
         "11: expected a number, a name or '(', found the end of the text"},
        {"HSS equation without value", [](Value& db) { sandSet(db)["outputs"]["E50_ref"] = "1/0"; },
         "database.hss.parameters.砂土.parameters[0].outputs.E50_ref: invalid expression '1/0' at position "
         "2: "
         "division by zero"},
        {"HSS equation over an unknown name",
         [](Value& db) {
             db["hss"]["parameters"]["砂土"]["updates"] = {
                 {{"inputs", {"RD"}}, {"outputs", {{"m", "0.7 - RD/x"}}}}};
         },
         "database.hss.parameters.砂土.updates[0].outputs.m: '0.7 - RD/x' uses \"x\", which is neither an "
         "HSS input "
         "nor an HSS output"},
        {"HSS equation calling a function named like an HSS output",
         [](Value& db) {
             db["hss"]["outputs"].push_back({{"name", "sqrt"}, {"unit", ""}, {"decimals", 2}});
             sandSet(db)["outputs"]["E50_ref"] = "60000*sqrt(RD)";
         },
         "database.hss.parameters.砂土.parameters[0].outputs.E50_ref: invalid expression '60000*sqrt(RD)' at "
         "position 7: 'sqrt' is a variable and cannot be called"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(opening(c.change), "bad.json: " + c.message);
    }
}

TEST(DatabaseRules, OpensWhatTheRulesAllow) {
    const std::pair<const char*, std::function<void(Value&)>> cases[] = {
        {"unchanged", [](Value&) {}},
        {"decimals at both ends",
         [](Value& db) {
             db["inputs"]["LL"]["decimals"] = 0;
             db["inputs"]["LI"]["decimals"] = kMaxDecimals;
         }},
        {"tolerance zero", [](Value& db) { db["kovra"]["tolerance"] = 0; }},
        {"one bootstrap", [](Value& db) { db["kovra"]["bootstraps"] = 1; }},
        {"bootstraps at the limit", [](Value& db) { db["kovra"]["bootstraps"] = kMaxBootstraps; }},
        {"every registered optimizer", [](Value& db) { db["kovra"]["optimizer"] = "SKO-AFSA"; }},
        // A name the parser knows as a constant or a function is a column key like any other.
        {"column keys E and gamma",
         [](Value& db) {
             renameColumn(db, "LL", "E");
             renameColumn(db, "LI", "gamma");
             db["kovra"]["inputs"] = {"E", "log(su)", "gamma^2"};
             db["ann"]["equations"]["Cc"] = {{"inputs", {"E"}}, {"equation", "0.009*(E - 10)"}};
         }},
        {"keys like the names of model variables",
         [](Value& db) {
             renameColumn(db, "LL", "Y4");
             renameColumn(db, "LI", "Y03");
             db["kovra"]["inputs"] = {"Y4", "log(su)", "Y03"};
             db["ann"]["equations"]["Cc"]["inputs"] = {"Y4"};
             db["ann"]["equations"]["Cc"]["equation"] = "0.009*(Y4 - 10)";
         }},
        {"non-ASCII column key",
         [](Value& db) {
             renameColumn(db, "LI", "φ");
             db["kovra"]["inputs"][2] = "sin(φ)";
         }},
        // An equation that lists them may use columns named like constants.
        {"columns E and pi listed by the equation",
         [](Value& db) {
             renameColumn(db, "LL", "E");
             renameColumn(db, "LI", "pi");
             db["kovra"]["inputs"] = {"E", "log(su)", "pi"};
             db["ann"]["equations"]["Cc"] = {{"inputs", {"E", "pi"}}, {"equation", "0.009*(E - 10)*pi"}};
         }},
        {"minimum equal to maximum", [](Value& db) { db["hss"]["inputs"][0]["minimum"] = 100; }},
        {"HSS equation naming an output", [](Value& db) { sandSet(db)["outputs"]["E2"] = "2*E50_ref"; }},
        // A set may use an HSS input it does not list: it is substituted when given.
        {"HSS equation naming an input its set does not list", [](Value& db) { addHssInputE(db); }},
    };
    for (const auto& [what, change] : cases) EXPECT_EQ(opening(change), "opens") << what;
}

// E, an HSS input that the set does not list, is substituted when given, shows -1.0 when not,
// and is never e = 2.718...
TEST(DatabaseRules, HssInputNamedLikeAConstantIsAVariable) {
    Value file = smallDatabase();
    addHssInputE(file["database"]);
    const VORLAIO io = parseDatabase(file.dump(), "good.json");
    EXPECT_EQ(io.database.hss.predict("砂土", HSSInputs{{"RD", 50.0}, {"E", 3.0}})->second.at("E50_ref"),
              3000.0);
    EXPECT_EQ(io.database.hss.predict("砂土", HSSInputs{{"RD", 50.0}})->second.at("E50_ref"), -1.0);
}

// An equation that names another output is no fault of the file: it shows -1.0.
TEST(DatabaseRules, HssEquationNamingAnOutputOpensAndGivesMinusOne) {
    Value file = smallDatabase();
    sandSet(file["database"])["outputs"]["E2"] = "2*E50_ref";
    const VORLAIO io = parseDatabase(file.dump(), "good.json");
    const auto result = io.database.hss.predict("砂土", HSSInputs{{"RD", 50.0}});
    EXPECT_EQ(result->second.at("E50_ref"), 30000.0);
    EXPECT_EQ(result->second.at("E2"), -1.0);
}

TEST(DatabaseRules, MessagesQuoteAtMostEightyCharactersOfAnExpression) {
    // 'log(XX' and "+ su" seventy times: far longer than a message should quote.
    std::string text = "log(XX)";
    for (int i = 0; i < 70; ++i) text += " + su";
    const std::string message = opening([&](Value& db) { db["kovra"]["inputs"][1] = text; });
    EXPECT_EQ(message, "bad.json: database.kovra.inputs[1]: '" + text.substr(0, 80) +
                           "…' uses \"XX\", which is not a column key");

    text += " +";  // now it does not parse, and the parser's message quotes it
    EXPECT_EQ(opening([&](Value& db) { db["kovra"]["inputs"][1] = text; }),
              "bad.json: database.kovra.inputs[1]: invalid expression '" + text.substr(0, 80) +
                  "…' at position " + std::to_string(text.size() + 1) +
                  ": expected a number, a name or '(', found the end of the text");

    EXPECT_EQ(quotedExpression("a\nb"), "'a\\nb'") << "a message stays on one line";
    EXPECT_EQ(quotedExpression(std::string(80, 'x')), "'" + std::string(80, 'x') + "'");
    EXPECT_EQ(quotedExpression(std::string(79, 'x') + "φφ"), "'" + std::string(79, 'x') + "φ…'")
        << "characters, not bytes";
}

}  // namespace
}  // namespace vorla
