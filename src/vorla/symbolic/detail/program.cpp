#include "vorla/symbolic/detail/program.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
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
        default:
            for (std::size_t i = 0; i < m; ++i) a[i] = powNaN(a[i], b[i]);
            return;
    }
}

/// Stack effect of an instruction: values popped and pushed.
std::pair<std::size_t, std::size_t> stackEffect(const Instruction& in) {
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

}  // namespace

double applyOp(Op op, double x) {
    return apply(Instruction{op}, x);
}

Program::Program(std::vector<Instruction> code, std::size_t inputCount, std::vector<Program> roots)
    : code_(std::move(code)), inputCount_(inputCount), roots_(std::move(roots)) {
    std::size_t depth = 0;
    for (const Instruction& in : code_) {
        const auto [pop, push] = stackEffect(in);
        if (pop > depth || (in.op == Op::Var && static_cast<std::size_t>(in.arg) >= inputCount_) ||
            (in.op == Op::Root && static_cast<std::size_t>(in.arg) >= roots_.size()) ||
            ((in.op == Op::Add || in.op == Op::Mul) && in.arg < 1))
            throw std::logic_error("malformed numeric program");
        depth = depth - pop + push;
        depth_ = std::max(depth_, depth);
    }
    if (depth != 1) throw std::logic_error("malformed numeric program");
}

double Program::runOne(const double* row) const {
    std::vector<double> stack(depth_);
    return runOne(row, stack.data(), nullptr);
}

double Program::runOne(const double* row, bool& rootMissing) const {
    std::vector<double> stack(depth_);
    rootMissing = false;
    return runOne(row, stack.data(), &rootMissing);
}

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
                const std::size_t first = sp - static_cast<std::size_t>(in.arg);
                double acc = stack[first];
                for (std::size_t k = first + 1; k < sp; ++k)
                    acc = in.op == Op::Add ? acc + stack[k] : acc * stack[k];
                stack[first] = acc;
                sp = first + 1;
                break;
            }
            case Op::Div:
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

double Program::solveRoot(std::int32_t index, const double* row) const {
    const Program& body = roots_[static_cast<std::size_t>(index)];
    std::vector<double> extended(row, row + inputCount_);
    extended.push_back(0.0);
    std::vector<double> stack(body.depth_);
    // The search evaluates g at poles and outside its domain on purpose; the flags that raises
    // say nothing about the value found.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const double root = findRoot([&](double t) {
        extended.back() = t;
        return body.runOne(extended.data(), stack.data(), nullptr);
    });
    std::fesetenv(&environment);
    return root;
}

void Program::run(std::span<const Input> inputs, double* out, std::size_t n) const {
    std::vector<double> registers(depth_ * kBlock);
    for (std::size_t base = 0; base < n; base += kBlock) {
        const std::size_t m = std::min(kBlock, n - base);
        runBlock(inputs, base, m, registers.data());
        std::copy(registers.begin(), registers.begin() + static_cast<std::ptrdiff_t>(m), out + base);
    }
}

void Program::runBlock(std::span<const Input> inputs, std::size_t base, std::size_t m,
                       double* registers) const {
    std::size_t sp = 0;  // registers in use; register k holds elements base..base+m-1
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

void Program::solveRoots(std::int32_t index, std::span<const Input> inputs, std::size_t base, std::size_t m,
                         double* out) const {
    std::vector<double> row(inputCount_);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < inputCount_; ++j) row[j] = inputs[j].data[(base + i) * inputs[j].stride];
        out[i] = solveRoot(index, row.data());
    }
}

}  // namespace vorla::symbolic::detail
