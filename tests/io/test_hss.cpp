#include <gtest/gtest.h>

#include <cmath>

#include "vorla/io.h"

namespace vorla {
namespace {

HSSParametersIO set(std::vector<std::string> inputs, OrderedMap<std::string, std::string> outputs) {
    return HSSParametersIO{.inputs = std::move(inputs), .outputs = std::move(outputs)};
}

HSSIO hss() {
    HSSIO h;
    h.parameters.insert_or_assign(
        "clay", SoilParametersIO{.parameters = {set({"RD"}, {{"E50", "60000*RD/100"}, {"m", "0.7 - RD/320"}}),
                                                set({"RD", "phi"}, {{"psi", "phi - 30"}}),
                                                set({}, {{"c", "5"}, {"k", "E50/2"}, {"e", "E"}})},
                                 .updates = {set({"RD"}, {{"m", "0.5 + 0*RD"}, {"extra", "RD*x"}})}});
    h.parameters.insert_or_assign("empty", SoilParametersIO{});
    return h;
}

TEST(HSSParametersIO, DisplayTextsAndValues) {
    const auto r = set({"gamma"}, {{"a", "2*gamma + beta"}, {"b", "sqrt(4)"}, {"c", "gamma/RD"}})
                       .predict({{"gamma", 3.0}, {"RD", 2.0}});
    EXPECT_EQ(r->first.at("a"), "a(beta, gamma) = beta + 2*gamma");
    EXPECT_DOUBLE_EQ(r->second.at("a"), -1.0);  // beta has no value
    EXPECT_EQ(r->first.at("b"), "b = 2");
    EXPECT_DOUBLE_EQ(r->second.at("b"), 2.0);
    EXPECT_DOUBLE_EQ(r->second.at("c"), 1.5);  // a given input outside the set's list is substituted
    EXPECT_EQ(r->first.keys(), r->second.keys());
}

TEST(HSSIO, SetsAreSkippedMergedAndReplacedInPlace) {
    const auto r = hss().predict("clay", {{"RD", 80.0}});
    EXPECT_EQ(r->second.keys(), (std::vector<std::string>{"E50", "m", "c", "k", "e", "extra"}));
    EXPECT_DOUBLE_EQ(r->second.at("E50"), 48000.0);
    EXPECT_DOUBLE_EQ(r->second.at("m"), 0.5);  // the update replaced it at its first position
    EXPECT_EQ(r->first.at("m"), "m = 0.5");  // 0*RD leaves no free symbol
    EXPECT_DOUBLE_EQ(r->second.at("e"), std::exp(1.0));  // undeclared names keep the parser's reading
    EXPECT_DOUBLE_EQ(r->second.at("k"), -1.0);  // an earlier output is never substituted
    EXPECT_DOUBLE_EQ(r->second.at("extra"), -1.0);
    EXPECT_FALSE(r->second.contains("psi"));  // phi not given: the set adds nothing

    const auto withPhi = hss().predict("clay", {{"phi", 35.0}, {"RD", 80.0}, {"E50", 2.0}});
    EXPECT_DOUBLE_EQ(withPhi->second.at("psi"), 5.0);
    EXPECT_DOUBLE_EQ(withPhi->second.at("k"), 1.0);  // given under that name
}

TEST(HSSIO, EmptySoilTypesUnknownSoilTypesAndParseErrors) {
    const auto r = hss().predict("empty", {{"RD", 1.0}});
    EXPECT_TRUE(r->first.empty());
    EXPECT_TRUE(r->second.empty());
    try {
        (void)hss().predict("sand", {});
        FAIL();
    } catch (const KeyError& e) {
        EXPECT_EQ(e.key(), "sand");
    }
    HSSIO broken = hss();
    broken.parameters.at("clay").updates.push_back(set({"RD"}, {{"bad", "RD*("}}));
    const std::size_t before = HSSIO::cache().size();
    EXPECT_THROW((void)broken.predict("clay", {{"RD", 5.0}}), ValueError);
    EXPECT_EQ(HSSIO::cache().size(), before);  // a failure stores nothing
    EXPECT_NO_THROW((void)broken.predict("clay", {}));  // the faulty set is not parsed without RD
}

TEST(HSSIO, AnOutputWithoutANumberShowsMinusOneAndTheOthersUpdate) {
    HSSIO h;
    h.parameters.insert_or_assign(
        "clay", SoilParametersIO{.parameters = {set({"Es"}, {{"p", "(Es-4)^(Es-4)"},
                                                             {"q", "2*Es"},
                                                             {"huge", "exp(1000*Es)"},
                                                             {"tiny", "exp(-1e20*Es)"},
                                                             {"pole", "1/(Es - 4)"}})}});
    const auto r = h.predict("clay", {{"Es", 4.0}});
    EXPECT_EQ(r->second.keys(), (std::vector<std::string>{"p", "q", "huge", "tiny", "pole"}));
    EXPECT_EQ(r->second.at("p"), 1.0);  // 0^0 = 1
    EXPECT_EQ(r->second.at("q"), 8.0);
    EXPECT_EQ(r->second.at("huge"), -1.0);  // beyond the doubles
    EXPECT_EQ(r->second.at("tiny"), 0.0);   // an underflow
    EXPECT_EQ(r->second.at("pole"), -1.0);
    EXPECT_EQ(r->first.at("p"), "p(Es) = (Es - 4)^(Es - 4)");
    EXPECT_EQ(r->first.keys(), r->second.keys());
}

TEST(HSSIO, EqualCallsReturnTheIdenticalPair) {
    const auto a = hss().predict("clay", {{"RD", 10.0}, {"phi", 31.0}});
    const auto b = hss().predict("clay", {{"phi", 31.0}, {"RD", 10.0}});
    EXPECT_EQ(a.get(), b.get());
    const auto c = hss().predict("clay", {{"RD", 11.0}, {"phi", 31.0}});
    EXPECT_NE(a.get(), c.get());
}

// The names of the HSS inputs and outputs are variables in every equation, also where the parser
// knows them as constants, whether or not a set lists them: E is a modulus here, not 2.718...
TEST(HSSIO, AnInputOrOutputNameIsNeverAConstant) {
    HSSIO h;
    h.inputs = {InputIO{}, InputIO{}};
    h.inputs[0].name = "RD";
    h.inputs[1].name = "E";
    h.outputs = {VariableIO{.name = "E50"}, VariableIO{.name = "pi"}};
    h.parameters.insert_or_assign(
        "sand",
        SoilParametersIO{.parameters = {set({"RD"}, {{"E50", "1000*E"}, {"m", "2*pi"}, {"e", "E + RD"}})}});

    const auto given = h.predict("sand", {{"RD", 50.0}, {"E", 3.0}});
    EXPECT_EQ(given->second.at("E50"), 3000.0);
    EXPECT_EQ(given->second.at("m"), -1.0);  // the output pi is never substituted
    EXPECT_EQ(given->second.at("e"), 53.0);
    EXPECT_EQ(given->first.at("E50"), "E50(E) = 1000*E");
    EXPECT_EQ(given->first.at("m"), "m(pi) = 2*pi");

    // Not given, E has no value: -1.0, as for any name without one.
    const auto missing = h.predict("sand", {{"RD", 50.0}});
    EXPECT_EQ(missing->second.at("E50"), -1.0);
    EXPECT_EQ(missing->second.at("e"), -1.0);

    // A set evaluated alone knows only its own inputs: other names keep the parser's reading.
    const auto alone = set({"RD"}, {{"e", "E + RD"}}).predict({{"RD", 50.0}});
    EXPECT_DOUBLE_EQ(alone->second.at("e"), std::exp(1.0) + 50.0);
}

}  // namespace
}  // namespace vorla
