#include "vorla/symbolic/detail/functions.h"

#include <map>

namespace vorla::symbolic::detail {

namespace {

using E = const GiNaC::ex&;

const std::map<std::string, FunctionInfo, std::less<>>& table() {
    static const std::map<std::string, FunctionInfo, std::less<>> functions = [] {
        std::map<std::string, FunctionInfo, std::less<>> t;
        auto add = [&t](FunctionInfo f) { t.emplace(f.name, std::move(f)); };
        add({"log", Op::Log, [](E a) -> GiNaC::ex { return GiNaC::log(a); }, "exp"});
        add({"exp", Op::Exp, [](E a) -> GiNaC::ex { return GiNaC::exp(a); }, "log"});
        add({"log10", Op::Log10, [](E a) -> GiNaC::ex { return log10(a); }, ""});
        add({"abs", Op::Abs, [](E a) -> GiNaC::ex { return real_abs(a); }, ""});
        add({"sign", Op::Sign, [](E a) -> GiNaC::ex { return sign(a); }, ""});
        add({"sin", Op::Sin, [](E a) -> GiNaC::ex { return GiNaC::sin(a); }, "asin"});
        add({"cos", Op::Cos, [](E a) -> GiNaC::ex { return GiNaC::cos(a); }, "acos"});
        add({"tan", Op::Tan, [](E a) -> GiNaC::ex { return GiNaC::tan(a); }, "atan"});
        add({"asin", Op::Asin, [](E a) -> GiNaC::ex { return GiNaC::asin(a); }, "sin"});
        add({"acos", Op::Acos, [](E a) -> GiNaC::ex { return GiNaC::acos(a); }, "cos"});
        add({"atan", Op::Atan, [](E a) -> GiNaC::ex { return GiNaC::atan(a); }, "tan"});
        add({"sinh", Op::Sinh, [](E a) -> GiNaC::ex { return GiNaC::sinh(a); }, "asinh"});
        add({"cosh", Op::Cosh, [](E a) -> GiNaC::ex { return GiNaC::cosh(a); }, "acosh"});
        add({"tanh", Op::Tanh, [](E a) -> GiNaC::ex { return GiNaC::tanh(a); }, "atanh"});
        add({"asinh", Op::Asinh, [](E a) -> GiNaC::ex { return GiNaC::asinh(a); }, "sinh"});
        add({"acosh", Op::Acosh, [](E a) -> GiNaC::ex { return GiNaC::acosh(a); }, "cosh"});
        add({"atanh", Op::Atanh, [](E a) -> GiNaC::ex { return GiNaC::atanh(a); }, "tanh"});
        return t;
    }();
    return functions;
}

}  // namespace

const FunctionInfo* findFunction(std::string_view name) {
    const auto it = table().find(name);
    return it == table().end() ? nullptr : &it->second;
}

}  // namespace vorla::symbolic::detail
