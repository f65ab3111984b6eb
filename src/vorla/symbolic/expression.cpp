/*
 * Carries a GiNaC expression tree as an ordinary C++ value: copying, substituting, combining and
 * evaluating it. Most operations take one path: inside translateForeign they take GinacLock,
 * unwrap the tree with exOf, call a helper from detail and wrap the new tree, leaving their
 * operands unchanged. Evaluation goes another way: the tree is compiled to a Program under the
 * lock, and the Program then runs on a row of doubles after the lock is released. Floating-point
 * flags and the kind of result then decide between returning a value and raising an error.
 * Copying, replacing and destroying a tree also need the lock, because GiNaC trees share
 * reference-counted nodes.
 */
#include "vorla/symbolic/expression.h"

#include <cfenv>
#include <cmath>
#include <optional>
#include <ostream>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/ginac_bridge.h"
#include "vorla/symbolic/detail/printer.h"
#include "vorla/symbolic/detail/program_compiler.h"
#include "vorla/symbolic/detail/quoting.h"

namespace vorla::symbolic {

using detail::exOf;
using detail::GinacLock;
using detail::translateForeign;
using detail::wrap;

namespace {

// Returns the error instead of throwing it, so that the `throw` stays visible at each point of
// use.
TypeError notReal(const std::string& why) {
    return TypeError("cannot convert expression to a real number: " + why);
}

// These complete the sentence begun by notReal(). Numeric subs() and evaluate() share them, so one
// failure reads the same by either route.
const char* const kPole = "the value is infinite (a division by zero or a pole such as log(0))";
const char* const kTooLarge = "the value is too large for a double";
const char* const kComplex = "the value is not real (complex, or outside the domain of a function)";

/// The first implicit solution in `e`, which holds one.
GiNaC::ex firstRootOf(const GiNaC::ex& e) {
    // The node itself is tested before its operands, so an outer root_of is reported rather than
    // one nested inside it.
    if (detail::isRootOf(e)) return e;
    for (std::size_t i = 0; i < e.nops(); ++i)
        if (detail::containsRootOf(e.op(i))) return firstRootOf(e.op(i));
    return e;
}

/// Runs a compiled expression on one row and turns what IEEE arithmetic signals into the
/// contract of evaluate(): a division by zero anywhere is a pole, NaN has no real value, an
/// infinite result is too large; an underflow is simply its rounded value (0.0).
double runChecked(const detail::Program& program, const std::vector<double>& row, const Expression& e) {
    bool rootMissing = false;
    std::fenv_t environment;
    // Saves the caller's floating-point state, clears the flags and turns traps off. Without the
    // clearing, a division by zero from earlier work in this thread would be taken for a pole of
    // this expression.
    std::feholdexcept(&environment);
    const double value = program.runOne(row.data(), rootMissing);
    // Must be read before fesetenv(), which puts the caller's flags back and discards those raised
    // by this run.
    const bool pole = std::fetestexcept(FE_DIVBYZERO) != 0;
    std::fesetenv(&environment);
    // Tested ahead of the value because a pole can vanish from the result: in IEEE arithmetic 1/(1
    // + 1/x) at x = 0 is 1/inf = 0.0, which looks like a good answer, and only the flag tells.
    if (pole) throw notReal(kPole);
    if (std::isnan(value) && rootMissing) {
        // evaluate() has already released the lock by now, and finding and printing the root_of
        // node reads the tree again.
        GinacLock lock;
        throw notReal("no real root found for " + detail::shownExpression(firstRootOf(exOf(e))));
    }
    if (std::isnan(value)) throw notReal(kComplex);
    // With poles ruled out above, an infinity here means overflow, as with exp(1000).
    if (std::isinf(value)) throw notReal(kTooLarge);
    return value;
}

std::string cannot(const char* what) {
    return std::string("cannot ") + what;
}

}  // namespace

Expression::Expression() noexcept = default;

Expression::Expression(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

// Copying the tree's handle changes a reference count that is not atomic, hence the lock. A null
// source needs none and leaves this null too, which is the number 0.
Expression::Expression(const Expression& other) {
    if (!other.impl_) return;
    GinacLock lock;
    impl_ = std::make_unique<Impl>(*other.impl_);
}

// Only the pointer changes hands and no reference count is touched, so no lock is needed.
Expression::Expression(Expression&& other) noexcept : impl_(std::move(other.impl_)) {}

Expression& Expression::operator=(const Expression& other) {
    if (this == &other) return *this;
    // Covers both effects of the assignment: letting go of the old tree and taking a share in the
    // new one.
    GinacLock lock;
    if (!other.impl_)
        impl_.reset();
    else if (impl_)
        impl_->ex = other.impl_->ex;
    else
        impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

Expression& Expression::operator=(Expression&& other) noexcept {
    std::unique_ptr<Impl> old = std::move(impl_);
    impl_ = std::move(other.impl_);
    if (old) {
        GinacLock lock;
        // Reset by hand while the lock is held: `old` is declared outside this block, so its own
        // destructor would run after the lock is gone.
        old.reset();
    }
    return *this;
}

Expression::~Expression() {
    if (!impl_) return;
    GinacLock lock;
    // Members are destroyed after the destructor's body, when the local lock has already been
    // released, so the tree has to go here.
    impl_.reset();
}

std::string Expression::str() const {
    return translateForeign<ValueError>([] { return cannot("print the expression"); }, [&] {
        GinacLock lock;
        return detail::printExpression(exOf(*this));
    });
}

std::vector<std::string> Expression::freeSymbols() const {
    return translateForeign<ValueError>([] { return cannot("list the free symbols"); }, [&] {
        GinacLock lock;
        return detail::freeSymbolNames(exOf(*this));
    });
}

bool Expression::has(std::string_view name) const {
    return translateForeign<ValueError>([] { return cannot("look for a symbol"); }, [&] {
        GinacLock lock;
        // GiNaC tells symbols apart by identity, not by name, so the name must first be turned
        // into the one shared symbol. A null result answers false.
        const GiNaC::symbol* s = detail::findNamedSymbol(name);
        return s != nullptr && exOf(*this).has(*s);
    });
}

bool Expression::hasImplicitRoot() const {
    return translateForeign<ValueError>([] { return cannot("look for an implicit solution"); }, [&] {
        GinacLock lock;
        return detail::containsRootOf(exOf(*this));
    });
}

bool Expression::isEqual(const Expression& other) const {
    return translateForeign<ValueError>([] { return cannot("compare the expressions"); }, [&] {
        GinacLock lock;
        return exOf(*this).is_equal(exOf(other));
    });
}

Expression Expression::subs(const std::map<std::string, double>& values) const {
    return translateForeign<TypeError>([] { return cannot("substitute the values"); }, [&] {
        GinacLock lock;
        const GiNaC::ex& e = exOf(*this);
        GiNaC::exmap replacements;
        for (const auto& [name, value] : values) {
            const GiNaC::symbol* s = detail::findNamedSymbol(name);
            // Skipping comes before the finiteness check, so a NaN given for a name that does not
            // occur is no error: x + 1 with y = NaN stays x + 1.
            if (s == nullptr || !e.has(*s)) continue;
            if (!std::isfinite(value))
                throw TypeError("cannot substitute " + detail::printDouble(value) + " for " +
                                detail::quotedText(name) + ": the value is not a finite number");
            replacements[*s] = detail::toNumeric(value);
        }
        try {
            return wrap(detail::substitute(e, replacements));
        } catch (const GiNaC::pole_error&) {
            throw notReal(kPole);
        } catch (const detail::OutOfRange&) {
            throw notReal(kTooLarge);
        } catch (const cln::floating_point_overflow_exception&) {
            // Overflow can surface as OutOfRange or as CLN's own exception; both get the same
            // message.
            throw notReal(kTooLarge);
        } catch (const detail::NoValue&) {
            throw notReal(kComplex);
        }
    });
}

Expression Expression::subs(const std::map<std::string, Expression>& replacements) const {
    return translateForeign<ValueError>([] { return cannot("substitute the expressions"); }, [&] {
        GinacLock lock;
        GiNaC::exmap map;
        for (const auto& [name, value] : replacements) {
            if (const GiNaC::symbol* s = detail::findNamedSymbol(name)) map[*s] = exOf(value);
        }
        try {
            return wrap(detail::substitute(exOf(*this), map));
        } catch (const GiNaC::pole_error&) {
            // The error kind differs from the numeric overload, where a pole is a TypeError.
            throw ZeroDivisionError("division by zero");
        }
    });
}

double Expression::toDouble() const {
    // With no values to draw on, any free symbol makes this throw.
    return evaluate({});
}

double Expression::evaluate(const std::map<std::string, double>& values) const {
    return translateForeign<TypeError>([] { return cannot("convert expression to a real number"); }, [&] {
        // Declared outside the locked block so that the program and its row outlive the lock.
        std::optional<detail::Program> program;
        std::vector<double> row;
        {
            GinacLock lock;
            const GiNaC::ex& e = exOf(*this);
            std::vector<std::string> missing;
            std::vector<GiNaC::ex> parameters;
            // Parameters and row grow together, so row[i] is the value of parameters[i]. For x*y
            // with x = 2, y = 3, z = 7 they become {x, y} and {2, 3}; z is never looked at.
            for (const std::string& name : detail::freeSymbolNames(e)) {
                const auto it = values.find(name);
                if (it == values.end()) {
                    // Names are gathered rather than reported at once, so the message lists them
                    // all. A value that is not finite throws inside the loop and so takes
                    // precedence over missing ones.
                    missing.push_back(name);
                    continue;
                }
                if (!std::isfinite(it->second))
                    throw TypeError("cannot substitute " + detail::printDouble(it->second) + " for " +
                                    detail::quotedText(name) + ": the value is not a finite number");
                parameters.emplace_back(*detail::findNamedSymbol(name));
                row.push_back(it->second);
            }
            if (!missing.empty())
                throw notReal((missing.size() == 1 ? "free symbol " : "free symbols ") +
                              detail::quotedList(missing));
            program.emplace(detail::compileProgram(e, parameters));
        }
        // Runs without the lock, so a long evaluation does not hold up symbolic work in other
        // threads.
        return runChecked(*program, row, *this);
    });
}

Expression symbol(std::string_view name) {
    if (name.empty()) throw ValueError("a symbol needs a name");
    return translateForeign<ValueError>([] { return cannot("make a symbol"); }, [&] {
        GinacLock lock;
        return wrap(detail::namedSymbol(name));
    });
}

Expression number(double value) {
    // Checked before the conversion because CLN's numbers have no NaN or infinity.
    if (!std::isfinite(value)) throw ValueError("cannot make a number of " + detail::printDouble(value));
    return translateForeign<ValueError>([] { return cannot("make a number"); }, [&] {
        GinacLock lock;
        return wrap(detail::toNumeric(value));
    });
}

Expression integer(long long value) {
    return translateForeign<ValueError>([] { return cannot("make a number"); }, [&] {
        GinacLock lock;
        return wrap(GiNaC::numeric(static_cast<long>(value)));
    });
}

Expression operator+(const Expression& a, const Expression& b) {
    return translateForeign<ValueError>([] { return cannot("add"); }, [&] {
        GinacLock lock;
        return wrap(detail::plus(exOf(a), exOf(b)));
    });
}

Expression operator-(const Expression& a, const Expression& b) {
    return translateForeign<ValueError>([] { return cannot("subtract"); }, [&] {
        GinacLock lock;
        return wrap(detail::minus(exOf(a), exOf(b)));
    });
}

Expression operator*(const Expression& a, const Expression& b) {
    return translateForeign<ValueError>([] { return cannot("multiply"); }, [&] {
        GinacLock lock;
        return wrap(detail::times(exOf(a), exOf(b)));
    });
}

Expression operator/(const Expression& a, const Expression& b) {
    return translateForeign<ValueError>([] { return cannot("divide"); }, [&] {
        GinacLock lock;
        try {
            return wrap(detail::safeDivide(exOf(a), exOf(b)));
        } catch (const GiNaC::pole_error&) {
            // Turned into the more specific kind here, before translateForeign could report it as
            // a plain ValueError.
            throw ZeroDivisionError("division by zero");
        }
    });
}

Expression operator-(const Expression& a) {
    return translateForeign<ValueError>([] { return cannot("negate"); }, [&] {
        GinacLock lock;
        return wrap(-exOf(a));
    });
}

std::ostream& operator<<(std::ostream& os, const Expression& e) {
    // str() returns a finished text, so the lock is not held while the stream writes.
    return os << e.str();
}

}  // namespace vorla::symbolic
