#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vorla/models/ann.h"

namespace vorla::models {
namespace {

std::shared_ptr<VORLAIO> record(OrderedMap<std::string, EquationIO> equations) {
    auto io = std::make_shared<VORLAIO>();
    io->database.ann.equations = std::move(equations);
    return io;
}

ANN model(OrderedMap<std::string, EquationIO> equations) {
    ANN ann;
    ann.io = record(std::move(equations));
    return ann;
}

const OrderedMap<std::string, EquationIO> kEquations{
    {"Cc", EquationIO{.inputs = {"LL"}, .equation = "0.009*(LL - 10)"}},
    {"su", EquationIO{.inputs = {"sv", "OCR"}, .equation = "0.22*sv*OCR^0.8"}},
    {"K0", EquationIO{.inputs = {"gamma"}, .equation = "1 - sin(gamma*pi/180) + extra"}},
    {"one", EquationIO{.inputs = {}, .equation = "2*3"}},
};

TEST(ANN, EvaluatesCompleteEquationsInDatabaseOrder) {
    const auto r = model(kEquations).predict({{"OCR", 2.0}, {"LL", 60.0}, {"sv", 100.0}, {"su", 1.0}});
    EXPECT_EQ(r->keys(), (std::vector<std::string>{"Cc", "one"}));  // su is given; K0 lacks gamma
    EXPECT_DOUBLE_EQ(r->at("Cc"), 0.009 * 50);
    EXPECT_DOUBLE_EQ(r->at("one"), 6.0);

    // A declared name the parser knows (gamma) is a plain variable; an undeclared name
    // that is given (extra) supplies its value.
    const auto k = model(kEquations).predict({{"gamma", 30.0}, {"extra", 0.25}});
    EXPECT_NEAR(k->at("K0"), 0.75, 1e-15);
    const auto s = model(kEquations).predict({{"sv", 100.0}, {"OCR", 1.0}});
    EXPECT_NEAR(s->at("su"), 22.0, 1e-12);
}

TEST(ANN, FailuresStoreNothing) {
    // gamma given, extra not: a name neither declared nor given leaves no real value.
    const std::size_t before = ANN::cache().size();
    EXPECT_THROW((void)model(kEquations).predict({{"gamma", 30.0}}), TypeError);
    EXPECT_EQ(ANN::cache().size(), before);
    EXPECT_THROW((void)model({{"x", EquationIO{.inputs = {}, .equation = "2*("}}}).predict({}), ValueError);
    EXPECT_TRUE(model({}).predict({{"a", 1.0}})->empty());

    const std::size_t stored = ANN::cache().size();
    try {
        (void)ANN{}.predict({{"LL", 50.0}});
        ADD_FAILURE() << "no error without a database record";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "ANN has no database record (io is none)");
    }
    EXPECT_EQ(ANN::cache().size(), stored);
}

TEST(ANN, EqualCallsShareOneResultAndOtherDatabasesDoNot) {
    const ANN a = model(kEquations);
    const auto first = a.predict({{"LL", 50.0}, {"sv", 10.0}});
    const auto second = a.predict({{"sv", 10.0}, {"LL", 50.0}});
    EXPECT_EQ(first.get(), second.get());
    const ANN equal = model(kEquations);  // another record with equal content
    EXPECT_EQ(equal.predict({{"LL", 50.0}, {"sv", 10.0}}).get(), first.get());

    auto other = kEquations;
    other.at("Cc").equation = "0.01*(LL - 10)";
    const auto changed = model(other).predict({{"LL", 50.0}, {"sv", 10.0}});
    EXPECT_NE(changed.get(), first.get());
    EXPECT_DOUBLE_EQ(changed->at("Cc"), 0.4);
}

// A model whose database has the columns `keys` besides `equations`.
ANN modelWithColumns(const std::vector<std::string>& keys, OrderedMap<std::string, EquationIO> equations) {
    ANN ann = model(std::move(equations));
    auto io = std::make_shared<VORLAIO>(*ann.io);
    for (const auto& key : keys) io->database.inputs.insert_or_assign(key, VariableIO{.name = key});
    ann.io = io;
    return ann;
}

// A column key is always a variable, also where the parser knows the name as a constant: E is
// Young's modulus here, not e = 2.718..., whether or not the equation lists it.
TEST(ANN, AColumnKeyIsNeverAConstant) {
    const ANN ann = modelWithColumns({"E", "pi", "OCR", "su"},
                                     {{"su", EquationIO{.inputs = {"OCR"}, .equation = "0.22*E*OCR^0.8"}},
                                      {"r", EquationIO{.inputs = {"E"}, .equation = "E/pi"}}});
    const auto r = ann.predict({{"E", 100.0}, {"OCR", 2.0}, {"pi", 4.0}});
    EXPECT_DOUBLE_EQ(r->at("su"), 0.22 * 100.0 * std::pow(2.0, 0.8));
    EXPECT_DOUBLE_EQ(r->at("r"), 25.0);
    // Without E the equation has no value: it fails, naming the output, instead of reading e.
    try {
        (void)ann.predict({{"OCR", 2.0}});
        ADD_FAILURE() << "su computed without E";
    } catch (const TypeError& e) {
        EXPECT_STREQ(e.what(),
                     "su = 0.22*E*OCR^0.8: cannot convert expression to a real number: free symbol 'E'");
    }
    // Names that are no column keys keep the parser's reading.
    const auto k = modelWithColumns({"x"}, {{"k", EquationIO{.inputs = {"x"}, .equation = "x*E"}}})
                       .predict({{"x", 2.0}});
    EXPECT_DOUBLE_EQ(k->at("k"), 2.0 * std::exp(1.0));
}

// The message of a failed prediction names the output and its equation, and keeps the kind.
TEST(ANN, AFailureNamesTheOutputAndItsEquation) {
    const ANN ann = model({{"Cc", EquationIO{.inputs = {"LL"}, .equation = "0.009*(LL - 10)"}},
                           {"su", EquationIO{.inputs = {"E", "sv"}, .equation = "0.22*E/sv"}},
                           {"bad", EquationIO{.inputs = {"w"}, .equation = "w*("}}});
    const std::size_t before = ANN::cache().size();
    try {
        (void)ann.predict({{"LL", 50.0}, {"E", 1000.0}, {"sv", 0.0}});
        ADD_FAILURE() << "no error";
    } catch (const TypeError& e) {
        EXPECT_STREQ(e.what(),
                     "su = 0.22*E/sv: cannot convert expression to a real number: the value is infinite (a "
                     "division by zero or a pole such as log(0))");
    }
    try {
        (void)ann.predict({{"w", 1.0}});
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(),
                     "bad = w*(: invalid expression 'w*(' at position 4: expected a number, a name or "
                     "'(', found the end of the text");
    }
    EXPECT_EQ(ANN::cache().size(), before);

    // A long equation is cut in the message.
    const std::string text = "1/(x - 1)" + std::string(200, ' ') + "+ 1";
    try {
        (void)model({{"y", EquationIO{.inputs = {"x"}, .equation = text}}}).predict({{"x", 1.0}});
        ADD_FAILURE() << "no error";
    } catch (const TypeError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("y = " + text.substr(0, 80) + "…: cannot convert", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace vorla::models
