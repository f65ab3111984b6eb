#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "vorla/core/dataframe.h"
#include "vorla/core/hashkey.h"
#include "vorla/core/record.h"

namespace vorla {
namespace {

TEST(Hashkey, EqualContentGivesEqualKeys) {
    const double nan1 = std::numeric_limits<double>::quiet_NaN();
    const double nan2 = -std::nan("7");
    EXPECT_EQ(hashkey(1), hashkey(1.0));
    EXPECT_EQ(hashkey(0.0), hashkey(-0.0));
    EXPECT_EQ(hashkey(nan1), hashkey(nan2));
    EXPECT_EQ(hashkey(std::string("su")), hashkey("su"));
    EXPECT_EQ(hashkey(std::vector<double>{1, nan1}), hashkey(std::vector<double>{1, nan2}));

    OrderedMap<std::string, double> a{{"x", 1}, {"y", 2}};
    OrderedMap<std::string, double> b{{"y", 2}, {"x", 1}};
    Hasher ha, hb;
    hashAppendKeywords(ha, a);
    hashAppendKeywords(hb, b);
    EXPECT_EQ(ha.digest(), hb.digest());  // keyword arguments: by name and value only
}

TEST(Hashkey, OtherContentGivesOtherKeys) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    auto add = [&](const Key128& k) { return seen.insert({k.low, k.high}).second; };
    EXPECT_TRUE(add(hashkey(1.0)));
    EXPECT_TRUE(add(hashkey(2.0)));
    EXPECT_TRUE(add(hashkey(std::string("1"))));
    EXPECT_TRUE(add(hashkey(true)));
    EXPECT_TRUE(add(hashkey("ab", "c")));
    EXPECT_TRUE(add(hashkey("a", "bc")));  // lengths keep the boundaries apart
    EXPECT_TRUE(add(hashkey(std::vector<double>{1, 2})));
    EXPECT_TRUE(add(hashkey(std::vector<double>{2, 1})));
    EXPECT_TRUE(add(hashkey(OrderedMap<std::string, double>{{"x", 1}, {"y", 2}})));
    EXPECT_TRUE(add(hashkey(OrderedMap<std::string, double>{{"y", 2}, {"x", 1}})));  // order carries meaning
    EXPECT_TRUE(add(hashkey(Value::parse(R"({"a": [1, null]})"))));
    EXPECT_TRUE(add(hashkey(Value::parse(R"({"a": [1]})"))));
}

struct TwoTexts : HashableBaseModelIO {
    std::string first;
    std::string second;
    static constexpr auto fields() {
        return std::tuple{field("first", &TwoTexts::first), field("second", &TwoTexts::second)};
    }
};

// The bytes of a text followed by the encoding of the number 1: what a text field without
// its length would run into when a number follows it.
std::string textThenOne(std::string text) {
    const double one = 1.0;
    text.push_back('n');  // the tag of a number
    char bytes[sizeof one];
    std::memcpy(bytes, &one, sizeof one);
    return text.append(bytes, sizeof bytes);
}

TEST(Hashkey, TextBoundariesAreFramedWhereverTheTextSits) {
    // Each pair moves a boundary between texts across a byte that is also a tag ('s' opens a
    // text, 'n' a number), so only the framing keeps the two streams apart.
    using Texts = std::vector<std::string>;
    using TextMap = OrderedMap<std::string, std::string>;
    using TextPair = std::pair<std::string, std::string>;
    struct Case {
        const char* what;
        Key128 one;
        Key128 other;
    };
    const Case cases[] = {
        {"arguments", hashkey("as", "c"), hashkey("a", "sc")},
        {"empty texts", hashkey("s", ""), hashkey("", "s")},
        {"a text and a number", hashkey("a", 1.0), hashkey(textThenOne("a"))},
        {"list entries", hashkey(Texts{"as", "c"}), hashkey(Texts{"a", "sc"})},
        {"map key and value", hashkey(TextMap{{"as", "c"}}), hashkey(TextMap{{"a", "sc"}})},
        {"pair members", hashkey(TextPair{"as", "c"}), hashkey(TextPair{"a", "sc"})},
        {"document key and value", hashkey(Value{{"as", "c"}}), hashkey(Value{{"a", "sc"}})},
        {"nested document", hashkey(Value{{"k", Value::array({"as", "c"})}}),
         hashkey(Value{{"k", Value::array({"a", "sc"})}})},
        {"record fields", hashkey(TwoTexts{.first = "as", .second = "c"}),
         hashkey(TwoTexts{.first = "a", .second = "sc"})},
        {"records in a list", hashkey(std::vector<TwoTexts>{{.first = "s", .second = ""}}),
         hashkey(std::vector<TwoTexts>{{.first = "", .second = "s"}})},
    };
    for (const auto& c : cases) EXPECT_NE(c.one, c.other) << c.what;
}

TEST(Hashkey, TablesAndMatricesByContent) {
    DataFrame a({"x", "y"});
    a.setColumn("x", {1, 2, 3});
    a.setColumn("y", {4, std::nan(""), 6});
    DataFrame b = a;
    EXPECT_EQ(hashkey(a), hashkey(b));
    b.setColumn("y", {4, 5, 6});
    EXPECT_NE(hashkey(a), hashkey(b));

    Eigen::MatrixXd m(2, 3);
    m << 1, 2, 3, 4, 5, 6;
    Eigen::MatrixXd n = m;
    EXPECT_EQ(hashkey(m), hashkey(n));
    n.resize(3, 2);
    n << 1, 2, 3, 4, 5, 6;
    EXPECT_NE(hashkey(m), hashkey(n));  // same numbers, other shape
}

TEST(Hashkey, TablesOfRowsWithMissingValuesByContent) {
    using Rows = std::vector<std::vector<std::optional<double>>>;
    const Rows a{{1.0, std::nullopt}, {0.0, 2.0, 3.0}};
    EXPECT_EQ(hashkey(a), hashkey(Rows{{1.0, std::nan("")}, {-0.0, 2.0, 3.0}}));  // missing is NaN
    EXPECT_NE(hashkey(a), hashkey(Rows{{1.0, std::nullopt, 0.0}, {2.0, 3.0}}));   // row boundaries count
    EXPECT_NE(hashkey(a), hashkey(Rows{{1.0, std::nullopt}, {0.0, 2.0, 3.5}}));
    Rows big(500, std::vector<std::optional<double>>(10, 1.5));  // spans several blocks
    Rows other = big;
    EXPECT_EQ(hashkey(big), hashkey(other));
    other[499][9] = 1.25;
    EXPECT_NE(hashkey(big), hashkey(other));
    EXPECT_NE(hashkey(Rows{}), hashkey(Rows{{}}));
}

}  // namespace
}  // namespace vorla
