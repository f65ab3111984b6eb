// Long sums and products are read in one pass (SumBuilder, ProductBuilder): the expression
// must be the very one that adding and multiplying operand after operand gives, with GiNaC's
// simplification at every step (like terms and equal bases combined left to right, numbers
// multiplied into a lone sum, the content taken out of a sum in a product).

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/parse.h"

namespace vorla::symbolic {
namespace {

// Operands that meet GiNaC's rules: repeated symbols and powers, floats and fractions, sums
// (with and without content, with floats), powers of numbers and of products, functions.
const std::vector<std::string> kOperands = {
    "x",
    "y",
    "z",
    "x^2",
    "y^-1",
    "x^0.5",
    "(x + 1)",
    "(0.5*x - 2)",
    "(x/3 + 0.1*y)",
    "(2*x + 4)",
    "(x + y)^2",
    "sqrt(x + 1)",
    "2",
    "0.1",
    "3.5",
    "(1/3)",
    "sqrt(2)",
    "exp(x)",
    "x^y",
    "(x*y)^0.5",
    "log(z)",
    "(y - x)",
    "(z + 0.25)^-1",
    "7",
    "(x^y)^2",
    "w",
    "1e-3",
    "pi",
};

// Half of the operands bring one of 80 further symbols, so that products reach many factors.
std::string operand(std::mt19937& random) {
    if (std::uniform_int_distribution<int>(0, 1)(random) == 0)
        return kOperands[std::uniform_int_distribution<std::size_t>(0, kOperands.size() - 1)(random)];
    const std::string a = "a" + std::to_string(std::uniform_int_distribution<int>(0, 79)(random));
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            return a;
        case 1:
            return a + "^3";
        case 2:
            return "(" + a + " + 2)";
        default:
            return "(" + a + "/7 - 0.3)";
    }
}

/// A run of `n` operands joined by the operators of `ops`, and the same built operand by operand.
struct Case {
    std::string text;
    Expression folded;
};

Case chain(std::mt19937& random, std::size_t n, const char* ops,
           const std::vector<std::string>& pieces = {}) {
    auto next = [&](std::size_t i) { return pieces.empty() ? operand(random) : pieces[i]; };
    Case c{next(0), parse(next(0))};
    c.text = pieces.empty() ? c.text : pieces[0];
    c.folded = parse(c.text);
    for (std::size_t i = 1; i < n; ++i) {
        const char op = ops[std::uniform_int_distribution<int>(0, 1)(random)];
        const std::string piece = next(i);
        c.text += std::string(" ") + op + " " + piece;
        const Expression p = parse(piece);
        c.folded = op == '+'   ? c.folded + p
                   : op == '-' ? c.folded - p
                   : op == '*' ? c.folded * p
                               : c.folded / p;
    }
    return c;
}

void expectSame(const Case& c) {
    const Expression read = parse(c.text);
    ASSERT_TRUE(read.isEqual(c.folded))
        << c.text << "\nread:   " << read.str() << "\nfolded: " << c.folded.str();
    EXPECT_EQ(read.str(), c.folded.str()) << c.text;
    std::map<std::string, double> values = {{"x", 0.7}, {"y", 1.3}, {"z", 2.9}, {"w", -0.4}};
    for (int k = 0; k < 80; ++k) values["a" + std::to_string(k)] = 1.0 + k / 64.0;
    EXPECT_EQ(read.evaluate(values), c.folded.evaluate(values)) << c.text;
}

TEST(LongExpressions, ProductsAsFactorAfterFactor) {
    std::mt19937 random(20261218);
    // Up to 120 factors: past the point where the builder takes over, and back.
    for (int i = 0; i < 400; ++i) expectSame(chain(random, 1 + i % 120, "*/"));
}

TEST(LongExpressions, SumsAsTermAfterTerm) {
    std::mt19937 random(1218);
    for (int i = 0; i < 300; ++i) {
        // Terms are short products, so that like terms meet.
        std::vector<std::string> terms;
        for (int k = 0; k < 1 + i % 70; ++k) terms.push_back("(" + chain(random, 1 + k % 3, "*/").text + ")");
        expectSame(chain(random, terms.size(), "+-", terms));
    }
}

TEST(LongExpressions, ProductThatCancelsBackToFewFactors) {
    // 40 symbols, then their inverses: the product shrinks back to 0.5*(x + 1) and multiplies out.
    std::string up, down;
    for (int k = 0; k < 40; ++k) {
        up += "*a" + std::to_string(k);
        down += "/a" + std::to_string(k);
    }
    EXPECT_EQ(parse("(x + 1)" + up + down + "*0.5").str(), "0.5*x + 0.5");
    EXPECT_EQ(parse("2" + up + "*(x + 1)" + down).str(), "2*x + 2");
}

TEST(LongExpressions, NumbersBeyondTheDoublesAreFoundInLongRuns) {
    std::string sum = "x";
    for (int k = 0; k < 40; ++k) sum += " + 1e307";
    EXPECT_THROW((void)parse(sum), ValueError);
    std::string product = "x";
    for (int k = 0; k < 40; ++k) product += "*y" + std::to_string(k) + "*1e10";
    try {
        (void)parse(product);
        ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("too large for a double"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vorla::symbolic
