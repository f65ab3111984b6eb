// The description of keyword options: the kinds, the phrases of ranges, and the schemas that the
// registered optimizer classes publish, which must agree with what the classes take.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "vorla/models/optimize/optimizer.h"
#include "vorla/models/optimize/option_rules.h"
#include "vorla/models/optimize/register_optimizers.h"

namespace vorla::models::optimize {
namespace {

TEST(OptionRules, KindsTakeTheirValuesOnly) {
    using K = OptionKind;
    const Value values[] = {Value(2),       Value(-2),
                            Value(2.0),     Value(2.5),
                            Value(true),    Value(nullptr),
                            Value("2"),     Value::parse("[1, 2.5]"),
                            Value::array(), Value::parse("[1, \"a\"]")};
    struct Case {
        OptionKind kind;
        std::vector<bool> takes;  // for each of `values`, in order
    };
    const Case cases[] = {
        {K::Number, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {K::Integer, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {K::WholeNumber, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {K::Seed, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {K::Boolean, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {K::IntegerOrNull, {1, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
        {K::NumberOrList, {1, 1, 1, 1, 0, 0, 0, 1, 1, 0}},
        {K::NumberOrListOrNull, {1, 1, 1, 1, 0, 1, 0, 1, 1, 0}},
        {K::NoFunctions, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
        {K::IntegerBooleanOrNull, {1, 1, 0, 0, 1, 1, 0, 0, 0, 0}},
        {K::Null, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindText(c.kind));
        for (std::size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(isOfKind(values[i], c.kind), c.takes[i]) << values[i].dump();
    }
    EXPECT_EQ(numberOf(Value(true), K::IntegerBooleanOrNull), 1.0) << "true stands for 1";
    EXPECT_EQ(numberOf(Value(false), K::IntegerBooleanOrNull), std::nullopt) << "false stands for none";
    EXPECT_EQ(saturatedWhole(Value(1e300)), static_cast<std::int64_t>(9.2e18));
    EXPECT_EQ(saturatedWhole(Value(std::numeric_limits<std::uint64_t>::max())),
              std::numeric_limits<std::int64_t>::max());
}

TEST(OptionRules, RangesInWords) {
    using K = OptionKind;
    struct Case {
        OptionRule rule;
        const char* phrase;
        const char* expected;
    };
    const Case cases[] = {
        {{"n", K::Integer, OptionRange::atLeast(4)}, "at least 4", "an integer of at least 4"},
        {{"n", K::Integer, OptionRange::atLeast(1).atMost(1000)},
         "from 1 to 1000",
         "an integer from 1 to 1000"},
        {{"n", K::WholeNumber, OptionRange::atLeast(1).atMost(100000)},
         "from 1 to 100000",
         "a whole number from 1 to 100000"},
        {{"n", K::IntegerOrNull, OptionRange::atLeast(1)}, "at least 1", "an integer of at least 1, or null"},
        {{"n", K::IntegerBooleanOrNull, OptionRange::atLeast(1)},
         "at least 1",
         "an integer of at least 1, a boolean or null"},
        {{"x", K::Number, OptionRange::above(0)}, "a positive number", "a positive number"},
        {{"x", K::Number, OptionRange::atLeast(0)}, "a non-negative number", "a non-negative number"},
        {{"x", K::Number}, "a finite number", "a finite number"},
        {{"x", K::Number, OptionRange::between(0, false, 2, true)}, "in (0, 2]", "a number in (0, 2]"},
        {{"x", K::Number, OptionRange::between(0, true, 1, true)}, "in [0, 1]", "a number in [0, 1]"},
        {{"x", K::Number, OptionRange::atLeast(0.5)}, "at least 0.5", "a number of at least 0.5"},
        {{"x", K::Number, OptionRange::above(1e-07)}, "above 1e-07", "a number above 1e-07"},
        {{"b", K::Boolean}, "a finite number", "a boolean"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rangePhrase(c.rule), c.phrase) << c.expected;
        EXPECT_EQ(expectation(c.rule), c.expected);
    }
    const OptionRange r = OptionRange::between(0, false, 1, true);
    EXPECT_FALSE(r.contains(0.0));
    EXPECT_TRUE(r.contains(1.0));
    EXPECT_FALSE(r.contains(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(OptionRange{}.contains(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(OptionRange::atLeast(1).atMost(5).atMost(9).upper, 5.0) << "a cut never widens";
}

// Each registered class describes every option of its defaults, takes its defaults given
// explicitly, and refuses by kind each option it lets a file give.
TEST(OptionSchema, EveryRegisteredClassDescribesWhatItTakes) {
    registerOptimizers();
    for (const auto& [name, cls] : registry()) {
        SCOPED_TRACE(name);
        const OptionSchema& schema = cls->schema();
        Options defaults;
        for (const auto& [option, value] : cls->options()) {
            const OptionRule* rule = schema.find(option);
            ASSERT_NE(rule, nullptr) << option;
            if (rule->fixedBy.empty()) defaults.insert_or_assign(option, value);
        }
        EXPECT_EQ(cls->findOptionFault(defaults), std::nullopt);
        EXPECT_EQ(cls->findOptionFault({}), std::nullopt);
        for (const OptionRule& rule : schema.rules) {
            SCOPED_TRACE(rule.name);
            const auto fault = cls->findOptionFault({{rule.name, "text"}});
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->option, rule.name);
            const bool callers = std::ranges::find(callerArguments(), rule.name) != callerArguments().end();
            EXPECT_EQ(fault->kind, callers                ? OptionFault::Kind::SetByCaller
                                   : rule.fixedBy.empty() ? OptionFault::Kind::WrongKind
                                                          : OptionFault::Kind::Fixed);
        }
        for (const std::string& argument : callerArguments())
            EXPECT_EQ(cls->findOptionFault({{argument, 1}})->kind, OptionFault::Kind::SetByCaller)
                << argument;
        EXPECT_EQ(cls->findOptionFault({{"no_such_option", 1}})->kind, OptionFault::Kind::Unknown);
    }
}

}  // namespace
}  // namespace vorla::models::optimize
