#pragma once
// Internal to vorla/symbolic: the functions an expression may call. One table says, for each
// name, how GiNaC builds the node, which instruction of the compiled evaluator computes it and
// which function undoes it.

#include <string>
#include <string_view>

#include "vorla/symbolic/detail/ginac_bridge.h"
#include "vorla/symbolic/detail/program.h"

namespace vorla::symbolic::detail {

struct FunctionInfo {
    std::string name;  ///< as GiNaC names the node and as it prints
    Op op;             ///< its instruction in a numeric program
    GiNaC::ex (*build)(const GiNaC::ex&);
    std::string inverse;  ///< the function that undoes it; empty where none does
};

/// The function of this name, or nullptr. Names are the printed ones: "log", not "ln".
const FunctionInfo* findFunction(std::string_view name);

}  // namespace vorla::symbolic::detail
