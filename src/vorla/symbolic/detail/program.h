#pragma once
// Internal to vorla/symbolic: the compiled form of an expression, a stack program over doubles
// evaluated a block of elements at a time. It holds no symbolic state, so it runs without the
// GiNaC lock and may be shared between threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vorla/symbolic/detail/root_finder.h"

namespace vorla::symbolic::detail {

enum class Op : std::uint8_t {
    Const,  // push constant
    Var,    // push input `arg`
    Add,    // pop `arg` values, push their sum (left to right)
    Mul,    // pop `arg` values, push their product (left to right)
    Div,    // pop b, pop a, push a / b
    Pow,    // pop b, pop a, push a^b
    AddC,   // top += constant
    MulC,   // top *= constant
    PowC,   // top = top^constant
    Neg,
    Inv,
    Sq,
    Cube,
    Sqrt,
    RSqrt,
    Log,
    Log10,
    Exp,
    Sin,
    Cos,
    Tan,
    Asin,
    Acos,
    Atan,
    Sinh,
    Cosh,
    Tanh,
    Asinh,
    Acosh,
    Atanh,
    Abs,
    Sign,
    Root,  // push the root in t of sub-program `arg`, called with the inputs and then t
};

/// Applies a one-operand function instruction (Log, Exp, Sin, Abs, ...) to one number, as
/// programs do.
double applyOp(Op op, double x);

struct Instruction {
    Op op;
    std::int32_t arg = 0;
    double constant = 0.0;
};

/// One input of a run: element i is data[i * stride]; a stride of 0 repeats one number.
struct Input {
    const double* data;
    std::size_t stride;
};

class Program {
public:
    /// `roots` are the sub-programs of the Root instructions; each takes inputCount + 1 inputs.
    /// Throws std::logic_error when the code does not leave exactly one value on the stack.
    Program(std::vector<Instruction> code, std::size_t inputCount, std::vector<Program> roots);

    std::size_t inputCount() const { return inputCount_; }

    /// Evaluates elements 0..n-1 into out[0..n-1]; `inputs` holds inputCount entries.
    void run(std::span<const Input> inputs, double* out, std::size_t n) const;

    /// Evaluates one element; `row` holds inputCount values.
    double runOne(const double* row) const;

    /// The same, and tells whether an implicit root came out NaN. The floating-point
    /// exception flags the root searches raise are not left behind: the flags after the call
    /// are those of the program's own arithmetic.
    double runOne(const double* row, bool& rootMissing) const;

    /// One element with a bound on the rounding error of its value, by a first-order running
    /// error analysis: each arithmetic operation rounds by at most half a unit in the last
    /// place, each library function by at most two units, and the errors of the operands carry
    /// over through the operation's slope (an infinite bound where an operand's error reaches a
    /// pole or an edge of the domain). Inputs and constants count as exact. Tells the root
    /// search whether the sign of a value means anything.
    Estimate runBounded(const double* row) const;

private:
    double runOne(const double* row, double* stack, bool* rootMissing) const;
    Estimate runBounded(const double* row, Estimate* stack) const;
    void runBlock(std::span<const Input> inputs, std::size_t base, std::size_t m, double* registers) const;
    void solveRoots(std::int32_t index, std::span<const Input> inputs, std::size_t base, std::size_t m,
                    double* out) const;
    double solveRoot(std::int32_t index, const double* row) const;

    std::vector<Instruction> code_;
    std::size_t inputCount_;
    std::size_t depth_ = 0;
    std::vector<Program> roots_;
};

}  // namespace vorla::symbolic::detail
