// A recursive-descent parser that builds GiNaC expressions directly. GiNaC's own parser is not
// used: it turns Pi, I, Euler and Catalan into constants and any "name(" into a call even for
// declared names, rejects ** and ln, and reports errors in its own renamed symbols.

#include "vorla/symbolic/parse.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/ginac_bridge.h"
#include "vorla/symbolic/detail/lexer.h"
#include "vorla/symbolic/detail/product_builder.h"
#include "vorla/symbolic/detail/quoting.h"
#include "vorla/symbolic/detail/sum_builder.h"

namespace vorla::symbolic {

namespace {

using detail::SyntaxError;
using detail::Token;
using Kind = detail::Token::Kind;

// A declared list up to this long is searched as it is.
constexpr std::size_t kFewDeclared = 16;
// Deep enough for any real equation, shallow enough that the recursion cannot exhaust the
// stack.
constexpr int kMaxNesting = 200;
// DBL_MAX has 309 digits.
constexpr std::size_t kMaxWholeDigits = 309;

struct FunctionEntry {
    std::size_t minArgs;
    std::size_t maxArgs;
    std::function<GiNaC::ex(const GiNaC::exvector&)> build;
};

GiNaC::ex logarithm(const GiNaC::exvector& a) {
    const GiNaC::ex l = detail::callFunction("log", a[0]);
    return a.size() == 1 ? l : detail::safeDivide(l, detail::callFunction("log", a[1]));
}

FunctionEntry oneArgument(std::string_view name) {
    const detail::FunctionInfo* f = detail::findFunction(name);
    return {1, 1, [f](const GiNaC::exvector& a) { return detail::callFunction(*f, a[0]); }};
}

const std::map<std::string, FunctionEntry, std::less<>>& functions() {
    static const std::map<std::string, FunctionEntry, std::less<>> table = [] {
        std::map<std::string, FunctionEntry, std::less<>> t = {
            {"log", {1, 2, logarithm}},
            {"ln", {1, 1, logarithm}},
            {"sqrt", {1, 1, [](const GiNaC::exvector& a) { return detail::safePow(a[0], GiNaC::numeric(1, 2)); }}},
            {"Abs", oneArgument("abs")},
        };
        for (const char* name : {"log10", "exp", "abs", "sign", "sin", "cos", "tan", "asin", "acos", "atan",
                                 "sinh", "cosh", "tanh", "asinh", "acosh", "atanh"})
            t.emplace(name, oneArgument(name));
        return t;
    }();
    return table;
}

/// e, as exp(1). Made once: building a function node is dear. Caller holds GinacLock.
const GiNaC::ex& euler() {
    static const auto* e = new GiNaC::ex(GiNaC::exp(GiNaC::ex(1)));  // never destroyed, like the registry
    return *e;
}

std::string argumentCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<std::string>& declared)
        : text_(text), tokens_(detail::tokenize(text)) {
        // Only the names of the text matter, however many are declared (an equation may be
        // read with every column key of a database declared): one pass over a long list.
        if (declared.size() <= kFewDeclared) {
            few_.assign(declared.begin(), declared.end());
            return;
        }
        std::unordered_set<std::string_view> names;
        for (const Token& t : tokens_)
            if (t.kind == Kind::Name) names.insert(t.text);
        for (const std::string& name : declared)
            if (const auto it = names.find(name); it != names.end()) many_.insert(*it);
    }

    GiNaC::ex parseAll() {
        if (peek().kind == Kind::End) throw SyntaxError{0, "the expression is empty"};
        GiNaC::ex e;
        try {
            e = sum();
        } catch (const std::bad_alloc&) {
            throw SyntaxError{peek().offset, "the expression needs more memory than is available"};
        } catch (const std::exception& error) {
            // GiNaC's and CLN's own errors, at the token reached.
            throw SyntaxError{peek().offset, std::string("the expression cannot be computed: ") + error.what()};
        }
        const Token& t = peek();
        if (t.kind == Kind::RightParen) throw SyntaxError{t.offset, "unmatched ')'"};
        if (t.kind != Kind::End)
            throw SyntaxError{t.offset, "expected an operator or the end of the text, found " + describe(t)};
        return e;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    const Token& next() { return tokens_[pos_++]; }

    bool accept(Kind kind) {
        if (peek().kind != kind) return false;
        ++pos_;
        return true;
    }

    // Builds a node at the operator or function at `offset`. A constant the node computes
    // must be a finite double: a pole (1/0, log(0), tan(pi/2)) is reported as `pole`, a value
    // beyond the doubles (9^9^9, exp(1000), 1e300*1e300) and zero to an imaginary power as
    // what they are.
    template <class Build>
    static GiNaC::ex build(std::size_t offset, const char* pole, Build&& f) {
        return build(offset, [pole] { return std::string(pole); }, std::forward<Build>(f));
    }

    // Runs `f`, a step at the operator or function at `offset`, reporting there what it throws.
    template <class Message, class Step>
    static decltype(auto) guarded(std::size_t offset, Message&& pole, Step&& f) {
        try {
            return f();
        } catch (const GiNaC::pole_error&) {
            throw SyntaxError{offset, pole()};
        } catch (const detail::OutOfRange& error) {
            throw SyntaxError{offset, error.what()};
        } catch (const cln::floating_point_overflow_exception&) {
            throw SyntaxError{offset, "the value is too large for a double"};
        } catch (const detail::NoValue& error) {
            throw SyntaxError{offset, error.what()};
        }
    }

    template <class Message, class Build>
    static GiNaC::ex build(std::size_t offset, Message&& pole, Build&& f) {
        const GiNaC::ex e = guarded(offset, pole, [&] { return GiNaC::ex(f()); });
        try {
            return detail::fitted(e);
        } catch (const detail::OutOfRange& error) {
            throw SyntaxError{offset, error.what()};
        }
    }

    // The terms go into one SumBuilder: the same sum as adding them one after the other, in
    // time proportional to their number.
    GiNaC::ex sum() {
        const GiNaC::ex first = term();
        std::optional<detail::SumBuilder> terms;
        for (;;) {
            const Token& op = peek();
            const bool minus = peek().kind == Kind::Minus;
            if (!accept(Kind::Plus) && !accept(Kind::Minus)) break;
            const GiNaC::ex t = term();
            guarded(
                op.offset, [] { return std::string("division by zero"); },
                [&] {
                    if (!terms) terms.emplace(first);
                    terms->add(minus ? detail::times(t, -1) : t);
                });
        }
        return terms ? terms->result() : first;
    }

    // The factors go into one ProductBuilder, as the terms of a sum into a SumBuilder.
    GiNaC::ex term() {
        const GiNaC::ex first = unary();
        std::optional<detail::ProductBuilder> factors;
        for (;;) {
            const Token& op = peek();
            const bool divide = peek().kind == Kind::Slash;
            if (!accept(Kind::Star) && !accept(Kind::Slash)) break;
            const GiNaC::ex f = unary();
            guarded(
                op.offset, [] { return std::string("division by zero"); },
                [&] {
                    if (!factors) factors.emplace(first);
                    factors->multiply(divide ? detail::safePow(f, -1) : f);
                });
        }
        return factors ? factors->result() : first;
    }

    GiNaC::ex unary() {
        const Nesting guard(*this);
        if (accept(Kind::Minus)) return -unary();  // a number's negative stays within the doubles
        if (accept(Kind::Plus)) return unary();
        return power();
    }

    // Right-associative; the exponent may carry its own sign (2^-1).
    GiNaC::ex power() {
        GiNaC::ex base = primary();
        const Token& op = peek();
        if (!accept(Kind::Power)) return base;
        const GiNaC::ex exponent = unary();
        return build(op.offset, "division by zero", [&] {
            // E^x is exp(x), so that it prints, inverts and compiles as exp.
            if (base.is_equal(euler())) return detail::callFunction("exp", exponent);
            return detail::safePow(base, exponent);
        });
    }

    GiNaC::ex primary() {
        const Token& t = next();
        switch (t.kind) {
            case Kind::Number:
                return number(t);
            case Kind::Name:
                return name(t);
            case Kind::LeftParen: {
                GiNaC::ex e = sum();
                if (!accept(Kind::RightParen))
                    throw SyntaxError{peek().offset, "expected ')' to close the '(' at position " +
                                                         std::to_string(position(t.offset)) + ", found " +
                                                         describe(peek())};
                return e;
            }
            default:
                throw SyntaxError{t.offset, "expected a number, a name or '(', found " + describe(t)};
        }
    }

    GiNaC::ex number(const Token& t) const {
        if (!t.isFloat) {
            // Whole numbers are exact, but like every other number within the doubles.
            const std::string_view digits = t.text.substr(std::min(t.text.find_first_not_of('0'), t.text.size()));
            if (digits.size() <= kMaxWholeDigits) {
                GiNaC::numeric n(std::string(t.text).c_str());
                if (digits.size() < kMaxWholeDigits || !detail::beyondDoubles(n)) return n;
            }
            throw SyntaxError{t.offset,
                              "the number " + detail::quotedText(t.text) + " is out of the range of a double"};
        }
        double value = 0.0;
        const auto result = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
        if (result.ec != std::errc())
            throw SyntaxError{t.offset,
                              "the number " + detail::quotedText(t.text) + " is out of the range of a double"};
        return detail::toNumeric(value);
    }

    GiNaC::ex name(const Token& t) {
        const bool isCall = peek().kind == Kind::LeftParen;
        if (isDeclared(t.text)) {
            if (isCall)
                throw SyntaxError{t.offset, detail::quotedText(t.text) + " is a variable and cannot be called"};
            return detail::namedSymbol(t.text);
        }
        if (isCall) return call(t);
        // isKnownName() lists these two and the functions.
        if (t.text == "pi") return GiNaC::Pi;
        if (t.text == "E") return euler();
        return detail::namedSymbol(t.text);
    }

    GiNaC::ex call(const Token& t) {
        const auto it = functions().find(t.text);
        if (it == functions().end())
            throw SyntaxError{t.offset, "unknown function " + detail::quotedText(t.text)};
        next();  // '('
        GiNaC::exvector args;
        if (peek().kind != Kind::RightParen) {
            do {
                args.push_back(sum());
            } while (accept(Kind::Comma));
        }
        if (!accept(Kind::RightParen))
            throw SyntaxError{peek().offset, "expected ',' or ')' in the call of " + detail::quotedText(t.text) +
                                                 ", found " + describe(peek())};
        const FunctionEntry& f = it->second;
        if (args.size() < f.minArgs || args.size() > f.maxArgs) {
            const std::string takes = f.minArgs == f.maxArgs
                                          ? argumentCount(f.minArgs)
                                          : std::to_string(f.minArgs) + " or " + argumentCount(f.maxArgs);
            throw SyntaxError{t.offset, detail::quotedText(t.text) + " takes " + takes + ", found " +
                                            std::to_string(args.size())};
        }
        return build(
            t.offset, [&] { return detail::quotedText(t.text) + " has no finite value at this argument"; },
            [&] { return f.build(args); });
    }

    std::size_t position(std::size_t offset) const { return detail::characterPosition(text_, offset); }

    struct Nesting {
        explicit Nesting(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting)
                throw SyntaxError{parser.peek().offset, "the expression is nested too deeply"};
        }
        ~Nesting() { --parser.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        Parser& parser;
    };

    std::string_view text_;
    std::vector<Token> tokens_;
    bool isDeclared(std::string_view name) const {
        return std::find(few_.begin(), few_.end(), name) != few_.end() || many_.count(name) != 0;
    }

    std::vector<std::string_view> few_;          // a short declared list
    std::unordered_set<std::string_view> many_;  // of a long one, the names the text uses
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

Expression parse(std::string_view text, const std::vector<std::string>& declared) {
    auto context = [&] { return "invalid expression " + detail::quotedText(text); };
    return detail::translateForeign<ValueError>(context, [&] {
        detail::GinacLock lock;
        try {
            return detail::wrap(Parser(text, declared).parseAll());
        } catch (const SyntaxError& error) {
            throw ValueError(context() + " at position " +
                             std::to_string(detail::characterPosition(text, error.offset)) + ": " + error.message);
        }
    });
}

bool isKnownName(std::string_view name) {
    return name == "pi" || name == "E" || functions().contains(name);
}

}  // namespace vorla::symbolic
