/*
 * Evaluates compiled numeric programs, lists of instructions for a small stack machine. The
 * constructor walks the code once to validate it and to find the deepest stack, and the evaluators
 * rely on that and index their stacks unchecked. The same instructions run in three ways: over one
 * row of inputs, over one row with an error bound carried beside each value, and over many rows in
 * blocks. A Root instruction solves a nested program for its last input, calling both single-row
 * evaluators on that body from within the search. The three evaluators therefore have to agree on
 * operand order and on the formula of each operation.
 */
#include "vorla/symbolic/detail/program.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "vorla/symbolic/detail/root_finder.h"

namespace vorla::symbolic::detail {

namespace {

// Elements per block: the registers of a block stay in the first-level cache, and each
// instruction runs as one tight loop that the compiler vectorises.
constexpr std::size_t kBlock = 256;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// std::pow(1, NaN) and std::pow(NaN, 0) are 1; a missing value must stay missing.
inline double powNaN(double a, double b) {
    return std::isnan(a) || std::isnan(b) ? kNaN : std::pow(a, b);
}

/// Applies a one-operand instruction to one value.
inline double apply(const Instruction& in, double x) {
    // The single-row and bounded evaluators both get their values here, so a bound refers to the
    // very number runOne() computes. Operations that need a second operand or push a value of
    // their own end in the default and give NaN.
    switch (in.op) {
        case Op::AddC:
            return x + in.constant;
        case Op::MulC:
            return x * in.constant;
        case Op::PowC:
            return powNaN(x, in.constant);
        case Op::Neg:
            return -x;
        case Op::Inv:
            return 1.0 / x;
        case Op::Sq:
            return x * x;
        case Op::Cube:
            return x * x * x;
        case Op::Sqrt:
            return std::sqrt(x);
        case Op::RSqrt:
            return 1.0 / std::sqrt(x);
        case Op::Log:
            return std::log(x);
        case Op::Log10:
            return std::log10(x);
        case Op::Exp:
            return std::exp(x);
        case Op::Sin:
            return std::sin(x);
        case Op::Cos:
            return std::cos(x);
        case Op::Tan:
            return std::tan(x);
        case Op::Asin:
            return std::asin(x);
        case Op::Acos:
            return std::acos(x);
        case Op::Atan:
            return std::atan(x);
        case Op::Sinh:
            return std::sinh(x);
        case Op::Cosh:
            return std::cosh(x);
        case Op::Tanh:
            return std::tanh(x);
        case Op::Asinh:
            return std::asinh(x);
        case Op::Acosh:
            return std::acosh(x);
        case Op::Atanh:
            return std::atanh(x);
        case Op::Abs:
            return std::fabs(x);
        case Op::Sign:
            return x > 0 ? 1.0 : x < 0 ? -1.0 : x;  // 0 and NaN as they are
        default:
            return kNaN;
    }
}

/// Applies a one-operand instruction to m values in place. The common operations get their
/// own loops so that they vectorise; the rest go through apply().
void applyBlock(const Instruction& in, double* x, std::size_t m) {
    // Each loop has to use the same formula as its case in apply(); otherwise run() and runOne()
    // would disagree on the same row.
    switch (in.op) {
        case Op::AddC:
            for (std::size_t i = 0; i < m; ++i) x[i] += in.constant;
            return;
        case Op::MulC:
            for (std::size_t i = 0; i < m; ++i) x[i] *= in.constant;
            return;
        case Op::Neg:
            for (std::size_t i = 0; i < m; ++i) x[i] = -x[i];
            return;
        case Op::Inv:
            for (std::size_t i = 0; i < m; ++i) x[i] = 1.0 / x[i];
            return;
        case Op::Sq:
            for (std::size_t i = 0; i < m; ++i) x[i] *= x[i];
            return;
        case Op::Sqrt:
            for (std::size_t i = 0; i < m; ++i) x[i] = std::sqrt(x[i]);
            return;
        case Op::Log:
            for (std::size_t i = 0; i < m; ++i) x[i] = std::log(x[i]);
            return;
        case Op::Exp:
            for (std::size_t i = 0; i < m; ++i) x[i] = std::exp(x[i]);
            return;
        default:
            for (std::size_t i = 0; i < m; ++i) x[i] = apply(in, x[i]);
            return;
    }
}

/// Copies elements base..base+m-1 of an input.
void loadInput(const Input& input, std::size_t base, std::size_t m, double* r) {
    // Stride 0 stands for one value shared by all rows, so base plays no part and data[0] fills
    // the block. Otherwise the stride counts doubles: with stride 3 and base 256 the copy starts
    // at data[768] and goes on with data[771].
    if (input.stride == 0) {
        std::fill(r, r + m, input.data[0]);
        return;
    }
    const double* src = input.data + base * input.stride;
    for (std::size_t i = 0; i < m; ++i) r[i] = src[i * input.stride];
}

/// a[i] = a[i] op b[i] for a two-operand instruction.
void combine(Op op, double* a, const double* b, std::size_t m) {
    switch (op) {
        case Op::Add:
            for (std::size_t i = 0; i < m; ++i) a[i] += b[i];
            return;
        case Op::Mul:
            for (std::size_t i = 0; i < m; ++i) a[i] *= b[i];
            return;
        case Op::Div:
            for (std::size_t i = 0; i < m; ++i) a[i] /= b[i];
            return;
        // Reached for Pow, the one other operation runBlock() passes here.
        default:
            for (std::size_t i = 0; i < m; ++i) a[i] = powNaN(a[i], b[i]);
            return;
    }
}

/// Stack effect of an instruction: values popped and pushed.
std::pair<std::size_t, std::size_t> stackEffect(const Instruction& in) {
    // For Add and Mul, arg is the number of operands, so an Add with arg 3 pops three values and
    // pushes one. The constructor derives the stack depth from these pairs, so they must match
    // what the evaluators do with sp.
    switch (in.op) {
        case Op::Const:
        case Op::Var:
        case Op::Root:
            return {0, 1};
        case Op::Add:
        case Op::Mul:
            return {static_cast<std::size_t>(in.arg), 1};
        case Op::Div:
        case Op::Pow:
            return {2, 1};
        default:
            return {1, 1};
    }
}

// As an error, infinity means that no bound is known.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Bounds on the rounding of one step, relative to its value: an IEEE operation is correctly
// rounded; the library's functions are within a unit or two in the last place.
constexpr double kRounding = DBL_EPSILON / 2;
constexpr double kFunctionRounding = 2 * DBL_EPSILON;

/// e * slope, 0 where e is 0 whatever the slope, never NaN.
inline double carried(double e, double slope) {
    // The early return keeps an exact operand exact even at an infinite slope, where 0 * inf would
    // be NaN. An infinite error times a zero slope is NaN too, and that becomes infinity.
    if (e == 0.0) return 0.0;
    const double out = e * std::fabs(slope);
    return std::isnan(out) ? kInf : out;
}

/// The error an operand's error `e` at x leaves in the one-operand instruction's value v
/// (first order; infinite where x +- e reaches a pole or an edge of the domain).
double carriedError(const Instruction& in, double x, double e, double v) {
    // Exact operands skip the range tests below. For Asin at exactly 1 the test ax + e < 1 fails
    // and would give infinity, although the value is finite and only its own rounding matters.
    if (e == 0.0) return 0.0;
    const double ax = std::fabs(x);
    switch (in.op) {
        case Op::AddC:
        case Op::Neg:
        case Op::Abs:
        case Op::Sin:
        case Op::Cos:
        case Op::Atan:
        case Op::Tanh:
        case Op::Asinh:
            return e;  // slope at most 1
        case Op::MulC:
            return carried(e, in.constant);
        // Looking at the two ends is not enough when the range holds 0 and the exponent is
        // negative. With x = 0.1, e = 0.2 and exponent -1 the ends give -10 and 3.33, both finite,
        // yet there is a pole between them; the ax <= e test catches that.
        case Op::PowC: {
            // The wider change of the two ends of x's range (a power is monotonic on each side of 0).
            const double below = std::fabs(powNaN(x - e, in.constant) - v);
            const double above = std::fabs(powNaN(x + e, in.constant) - v);
            return std::isnan(below) || std::isnan(above) || (ax <= e && in.constant < 0)
                       ? kInf
                       : std::max(below, above);
        }
        case Op::Inv:
            // The change at the end nearer to 0, where 1/x is steepest: x = 2 and e = 1 give 1 /
            // (2 * 1) = 0.5, which is 1/1 - 1/2. If the range touches 0 there is no bound.
            return ax > e ? e / (ax * (ax - e)) : kInf;
        case Op::Sq:
            // This is (|x| + e)^2 - x^2, the change at the end farther from 0: x = 3 and e = 1
            // give 7 = 16 - 9. Cube expands (|x| + e)^3 - |x|^3 in the same way.
            return e * (2 * ax + e);
        case Op::Cube:
            return e * (3 * ax * ax + 3 * ax * e + e * e);
        case Op::Sqrt:
            // The slope is taken at the lower end, where the root is steepest. Once the range
            // reaches 0 that slope is unbounded, so the root of the upper end serves instead: x =
            // 0 and e = 0.04 give 0.2. A range wholly below 0 gives NaN, which runBounded() turns
            // into infinity.
            return x > e ? e / (2 * std::sqrt(x - e)) : std::sqrt(x + e);
        case Op::RSqrt:
            return x > e ? e / (2 * (x - e) * std::sqrt(x - e)) : kInf;
        case Op::Log:
            // A negative x passes this test because ax is its magnitude, but its logarithm is NaN,
            // so ownRounding() gives NaN and runBounded() still ends with an infinite error.
            return ax > e ? e / (ax - e) : kInf;
        case Op::Log10:
            return ax > e ? e / ((ax - e) * std::numbers::ln10) : kInf;
        case Op::Exp:
            // exp(x + e) - exp(x) equals v * (exp(e) - 1); expm1 keeps its digits when e is tiny,
            // where exp(e) - 1 would cancel to 0.
            return std::fabs(v) * std::expm1(e);
        case Op::Tan:
            return carried(e, 1 + v * v);
        case Op::Asin:
        case Op::Acos:
            // The slope at the end nearest to 1 or -1, the steepest in the range: x = 0.5 and e =
            // 0.1 give 0.1 / sqrt(1 - 0.36) = 0.125.
            return ax + e < 1 ? e / std::sqrt(1 - (ax + e) * (ax + e)) : kInf;
        case Op::Sinh:
            return carried(e, std::cosh(ax + e));
        case Op::Cosh:
            return carried(e, std::sinh(ax + e));
        case Op::Acosh:
            return x - e > 1 ? e / std::sqrt((x - e) * (x - e) - 1) : kInf;
        case Op::Atanh:
            return ax + e < 1 ? e / (1 - (ax + e) * (ax + e)) : kInf;
        case Op::Sign:
            // While the range stays clear of 0 the sign cannot change; otherwise it may jump from
            // -1 to 1, a change of 2.
            return ax > e ? 0.0 : 2.0;
        default:
            return kInf;
    }
}

/// The rounding the one-operand instruction itself adds to its value v.
double ownRounding(const Instruction& in, double v) {
    // Negation, absolute value and sign are exact. Cube multiplies twice and RSqrt takes a root
    // and then divides, so these count two roundings.
    switch (in.op) {
        case Op::Neg:
        case Op::Abs:
        case Op::Sign:
            return 0.0;
        case Op::AddC:
        case Op::MulC:
        case Op::Inv:
        case Op::Sq:
        case Op::Sqrt:
            return kRounding * std::fabs(v);
        case Op::Cube:
        case Op::RSqrt:
            return 2 * kRounding * std::fabs(v);
        default:
            return kFunctionRounding * std::fabs(v);
    }
}

/// a^b with the errors of both operands: the widest change over the corners of their ranges.
Estimate boundedPow(const Estimate& a, const Estimate& b) {
    const double v = powNaN(a.value, b.value);
    double error = kFunctionRounding * std::fabs(v);
    // With exact operands only the power's own rounding remains. For a = 2 with error 0.1 and b =
    // 3 exact, the corners are 1.9^3 = 6.859 and 2.1^3 = 9.261 against v = 8, so the error is
    // 1.261 plus rounding. A NaN corner, such as a negative base with a fractional exponent,
    // leaves no bound.
    if (a.error != 0.0 || b.error != 0.0) {
        for (const double da : {-a.error, a.error})
            for (const double db : {-b.error, b.error}) {
                const double corner = std::fabs(powNaN(a.value + da, b.value + db) - v);
                error =
                    std::max(error, std::isnan(corner) ? kInf : corner + kFunctionRounding * std::fabs(v));
            }
    }
    return {v, error};
}

}  // namespace

// Only the operation is given, so AddC, MulC and PowC would work with the instruction's default
// constant, and operations that are not one-operand give NaN.
double applyOp(Op op, double x) {
    return apply(Instruction{op}, x);
}

// Simulates the stack heights without computing anything. For x + 2*y coded as Var, Const, Var,
// Mul 2, Add 2 the heights are 1, 2, 3, 2, 1, so depth_ becomes 3. Malformed code throws
// std::logic_error.
Program::Program(std::vector<Instruction> code, std::size_t inputCount, std::vector<Program> roots)
    : code_(std::move(code)), inputCount_(inputCount), roots_(std::move(roots)) {
    std::size_t depth = 0;
    for (const Instruction& in : code_) {
        const auto [pop, push] = stackEffect(in);
        // A negative index turns huge in the cast and fails the range test. An Add or Mul with arg
        // 0 would pass the pop test, yet the evaluators would read a slot above the top of the
        // stack, hence the check for at least one operand.
        if (pop > depth || (in.op == Op::Var && static_cast<std::size_t>(in.arg) >= inputCount_) ||
            (in.op == Op::Root && static_cast<std::size_t>(in.arg) >= roots_.size()) ||
            ((in.op == Op::Add || in.op == Op::Mul) && in.arg < 1))
            throw std::logic_error("malformed numeric program");
        // Subtracting first cannot wrap around, as pop <= depth was checked above.
        depth = depth - pop + push;
        depth_ = std::max(depth_, depth);
    }
    // Exactly one value may remain; the evaluators return it from slot 0.
    if (depth != 1) throw std::logic_error("malformed numeric program");
}

double Program::runOne(const double* row) const {
    std::vector<double> stack(depth_);
    return runOne(row, stack.data(), nullptr);
}

// Tells a NaN that comes from an unsolved root from one that arithmetic makes, such as the
// logarithm of a negative number. Roots nested in a root's body run without the flag and do not
// set it themselves.
double Program::runOne(const double* row, bool& rootMissing) const {
    std::vector<double> stack(depth_);
    rootMissing = false;
    return runOne(row, stack.data(), &rootMissing);
}

// The caller provides room for depth_ values, which lets solveRoot() use one buffer for a whole
// search. A null rootMissing means that nobody asks.
double Program::runOne(const double* row, double* stack, bool* rootMissing) const {
    std::size_t sp = 0;  // number of values on the stack
    for (const Instruction& in : code_) {
        switch (in.op) {
            case Op::Const:
                stack[sp++] = in.constant;
                break;
            case Op::Var:
                stack[sp++] = row[in.arg];
                break;
            case Op::Root:
                stack[sp] = solveRoot(in.arg, row);
                if (rootMissing != nullptr && std::isnan(stack[sp])) *rootMissing = true;
                ++sp;
                break;
            case Op::Add:
            case Op::Mul: {
                // The operands lie in push order and are folded left to right, as in runBlock(),
                // since another order could round differently. With sp = 5 and arg = 3 they are
                // slots 2 to 4; the result goes to slot 2 and sp becomes 3.
                const std::size_t first = sp - static_cast<std::size_t>(in.arg);
                double acc = stack[first];
                for (std::size_t k = first + 1; k < sp; ++k)
                    acc = in.op == Op::Add ? acc + stack[k] : acc * stack[k];
                stack[first] = acc;
                sp = first + 1;
                break;
            }
            case Op::Div:
                // The right operand is on top: pushing 6, then 2, and dividing gives 3.
                --sp;
                stack[sp - 1] /= stack[sp];
                break;
            case Op::Pow:
                --sp;
                stack[sp - 1] = powNaN(stack[sp - 1], stack[sp]);
                break;
            default:
                stack[sp - 1] = apply(in, stack[sp - 1]);
                break;
        }
    }
    return stack[0];
}

// Inputs and constants count as exact; errors arise from the rounding of each step and from roots,
// and grow through the steps that follow.
Estimate Program::runBounded(const double* row) const {
    std::vector<Estimate> stack(depth_);
    return runBounded(row, stack.data());
}

Estimate Program::runBounded(const double* row, Estimate* stack) const {
    std::size_t sp = 0;  // number of values on the stack
    for (const Instruction& in : code_) {
        switch (in.op) {
            case Op::Const:
                stack[sp++] = {in.constant, 0.0};
                break;
            case Op::Var:
                stack[sp++] = {row[in.arg], 0.0};
                break;
            case Op::Root: {
                const double v = solveRoot(in.arg, row);
                // The root is taken as accurate to the rounding of a library function; no error
                // found inside its body is carried out here.
                stack[sp++] = {v, kFunctionRounding * std::fabs(v)};
                break;
            }
            case Op::Add:
            case Op::Mul: {
                const std::size_t first = sp - static_cast<std::size_t>(in.arg);
                Estimate acc = stack[first];
                for (std::size_t k = first + 1; k < sp; ++k) {
                    const Estimate& b = stack[k];
                    if (in.op == Op::Add) {
                        acc.value += b.value;
                        acc.error += b.error;
                    } else {
                        // The error comes before the value because it needs the old acc.value. For
                        // 2 with error 0.1 times 3 with error 0.2 it is 0.3 + 0.4 + 0.02 = 0.72,
                        // just the distance from 6 to 2.1 * 3.2 = 6.72.
                        acc.error =
                            carried(acc.error, b.value) + carried(b.error, acc.value) + acc.error * b.error;
                        acc.value *= b.value;
                    }
                    acc.error += kRounding * std::fabs(acc.value);
                }
                stack[first] = acc;
                sp = first + 1;
                break;
            }
            case Op::Div: {
                --sp;
                const Estimate a = stack[sp - 1], b = stack[sp];
                const double v = a.value / b.value;
                // The quotient moves by at most (a.error + b.error * |v|) / (|b| - b.error). For 6
                // with error 0.1 over 2 with error 0.5 that is 1.6 / 1.5 = 1.067, and indeed 6.1 /
                // 1.5 is 4.067 against 3. Without room the divisor may be 0, so there is no bound,
                // unless both operands are exact.
                const double spread = a.error + carried(b.error, v);
                const double room = std::fabs(b.value) - b.error;
                stack[sp - 1] = {v, (spread == 0.0 ? 0.0
                                     : room > 0    ? spread / room
                                                   : kInf) +
                                        kRounding * std::fabs(v)};
                break;
            }
            case Op::Pow:
                --sp;
                stack[sp - 1] = boundedPow(stack[sp - 1], stack[sp]);
                break;
            default: {
                const Estimate x = stack[sp - 1];
                const double v = apply(in, x.value);
                stack[sp - 1] = {v, carriedError(in, x.value, x.error, v) + ownRounding(in, v)};
                break;
            }
        }
        // Every comparison with NaN is false, so a NaN error could slip through later range tests;
        // infinity states plainly that nothing is known.
        if (std::isnan(stack[sp - 1].error)) stack[sp - 1].error = kInf;
    }
    return stack[0];
}

// The body sees the outer row followed by the unknown, so its input inputCount_ is the variable
// being solved for. A NaN result is what runOne() reports as a missing root.
double Program::solveRoot(std::int32_t index, const double* row) const {
    const Program& body = roots_[static_cast<std::size_t>(index)];
    // Both callbacks below write their trial point into the last slot of this copy and reuse the
    // two stacks, so a search allocates these buffers only once.
    std::vector<double> extended(row, row + inputCount_);
    extended.push_back(0.0);
    std::vector<double> stack(body.depth_);
    std::vector<Estimate> bounds(body.depth_);
    // The search evaluates g at poles and outside its domain on purpose; the flags that raises
    // say nothing about the value found.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const double root = findRoot(
        [&](double t) {
            extended.back() = t;
            return body.runOne(extended.data(), stack.data(), nullptr);
        },
        [&](double t) {
            extended.back() = t;
            return body.runBounded(extended.data(), bounds.data());
        });
    // Restoring the saved environment drops the flags raised during the search; feupdateenv would
    // raise them again for the caller.
    std::fesetenv(&environment);
    return root;
}

// Works through the rows in blocks of at most kBlock: n = 600 gives blocks of 256, 256 and 88. The
// registers are allocated once and overwritten by each block.
void Program::run(std::span<const Input> inputs, double* out, std::size_t n) const {
    std::vector<double> registers(depth_ * kBlock);
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t m = std::min(kBlock, n - base);
        runBlock(inputs, base, m, registers.data());
        // The single value left on the stack is register 0, at the start of the buffer.
        std::copy(registers.begin(), registers.begin() + static_cast<std::ptrdiff_t>(m), out + base);
    }
}

void Program::runBlock(std::span<const Input> inputs, std::size_t base, std::size_t m,
                       double* registers) const {
    std::size_t sp = 0;  // registers in use; register k holds elements base..base+m-1
    // Registers lie kBlock apart even when the last block is shorter, so register 2 starts at
    // offset 512 whatever m is.
    auto reg = [&](std::size_t k) { return registers + k * kBlock; };
    for (const Instruction& in : code_) {
        switch (in.op) {
            case Op::Const:
                std::fill(reg(sp), reg(sp) + m, in.constant);
                ++sp;
                break;
            case Op::Var:
                loadInput(inputs[static_cast<std::size_t>(in.arg)], base, m, reg(sp++));
                break;
            case Op::Root:
                solveRoots(in.arg, inputs, base, m, reg(sp++));
                break;
            case Op::Add:
            case Op::Mul: {
                const std::size_t first = sp - static_cast<std::size_t>(in.arg);
                for (std::size_t k = first + 1; k < sp; ++k) combine(in.op, reg(first), reg(k), m);
                sp = first + 1;
                break;
            }
            case Op::Div:
            case Op::Pow:
                --sp;
                combine(in.op, reg(sp - 1), reg(sp), m);
                break;
            default:
                applyBlock(in, reg(sp - 1), m);
                break;
        }
    }
}

// A root search follows its own path for each row, so this step leaves the block form and solves
// row by row.
void Program::solveRoots(std::int32_t index, std::span<const Input> inputs, std::size_t base, std::size_t m,
                         double* out) const {
    std::vector<double> row(inputCount_);
    for (std::size_t i = 0; i < m; ++i) {
        // Gathers one value from each input; stride 0 picks data[0] for every row, in agreement
        // with loadInput(). With base 256, i = 3 and stride 2 the element is data[518].
        for (std::size_t j = 0; j < inputCount_; ++j) row[j] = inputs[j].data[(base + i) * inputs[j].stride];
        out[i] = solveRoot(index, row.data());
    }
}

}  // namespace vorla::symbolic::detail
