#include <optional>
#include <set>
#include <string>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/inverter.h"
#include "vorla/symbolic/detail/quoting.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {

namespace {

/// Indices of the unknowns not yet solved that occur in `e`.
std::vector<std::size_t> unsolvedIn(const GiNaC::ex& e, const std::vector<GiNaC::ex>& symbols,
                                    const std::vector<std::optional<GiNaC::ex>>& solution) {
    std::vector<std::size_t> found;
    for (std::size_t j = 0; j < symbols.size(); ++j)
        if (!solution[j] && e.has(symbols[j])) found.push_back(j);
    return found;
}

/// True when `e` holds an implicit solution inside another: evaluating it would run a root
/// search at every step of another one, a few hundred times the cost of one search per level.
bool nestsImplicitRoots(const GiNaC::ex& e) {
    if (detail::isRootOf(e)) return detail::containsRootOf(e.op(0));
    for (std::size_t i = 0; i < e.nops(); ++i)
        if (nestsImplicitRoots(e.op(i))) return true;
    return false;
}

/// The error for a system that repeated inversion cannot finish.
[[noreturn]] void reportStuck(const std::vector<GiNaC::ex>& pending, const std::vector<GiNaC::ex>& symbols,
                              const std::vector<std::optional<GiNaC::ex>>& solution,
                              const std::vector<std::string>& unknowns) {
    std::vector<std::string> left, absent;
    for (std::size_t j = 0; j < symbols.size(); ++j) {
        if (solution[j]) continue;
        left.push_back(unknowns[j]);
        bool occurs = false;
        for (const GiNaC::ex& e : pending) occurs = occurs || e.has(symbols[j]);
        if (!occurs) absent.push_back(unknowns[j]);
    }
    const std::string what = "cannot solve for " + detail::quotedList(left);
    if (!absent.empty()) throw ValueError(what + ": no equation left contains " + detail::quotedList(absent));
    throw NotImplementedError(what + ": every equation left holds two or more of them");
}

/// Repeated inversion, as solve() describes it.
std::vector<Expression> solveInOrder(const std::vector<Expression>& equations,
                                     const std::vector<std::string>& unknowns) {
    detail::GinacLock lock;
    std::vector<GiNaC::ex> symbols;
    for (const std::string& name : unknowns) symbols.push_back(detail::namedSymbol(name));
    std::vector<GiNaC::ex> pending;
    for (const Expression& e : equations) pending.push_back(detail::exOf(e));
    std::vector<std::optional<GiNaC::ex>> solution(unknowns.size());

    for (std::size_t left = unknowns.size(); left > 0; --left) {
        std::size_t i = 0;
        std::vector<std::size_t> found;
        for (; i < pending.size(); ++i) {
            found = unsolvedIn(pending[i], symbols, solution);
            if (found.size() == 1) break;
        }
        if (i == pending.size()) reportStuck(pending, symbols, solution, unknowns);
        const std::size_t j = found.front();
        const auto& x = GiNaC::ex_to<GiNaC::symbol>(symbols[j]);
        try {
            solution[j] = detail::invertFor(pending[i], x, 0);
            if (nestsImplicitRoots(*solution[j]))
                throw NotImplementedError("cannot solve for " + detail::quotedText(unknowns[j]) +
                                          ": its numeric solution would need another numeric solution at every step");
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            for (GiNaC::ex& e : pending) e = detail::substitute(e, GiNaC::exmap{{x, *solution[j]}});
        } catch (const GiNaC::pole_error&) {
            throw ValueError("cannot solve for " + detail::quotedText(unknowns[j]) +
                             ": the system has no finite solution");
        } catch (const detail::OutOfRange&) {
            throw ValueError("cannot solve for " + detail::quotedText(unknowns[j]) +
                             ": the solution is beyond the doubles");
        } catch (const cln::floating_point_overflow_exception&) {
            throw ValueError("cannot solve for " + detail::quotedText(unknowns[j]) +
                             ": the solution is beyond the doubles");
        } catch (const detail::NoValue&) {
            throw ValueError("cannot solve for " + detail::quotedText(unknowns[j]) +
                             ": the system has no solution");
        }
    }

    std::vector<Expression> out;
    for (const auto& s : solution) out.push_back(detail::wrap(*s));
    return out;
}

}  // namespace

std::vector<Expression> solve(const std::vector<Expression>& equations,
                              const std::vector<std::string>& unknowns) {
    if (std::set<std::string>(unknowns.begin(), unknowns.end()).size() != unknowns.size())
        throw ValueError("cannot solve for " + detail::quotedList(unknowns) + ": an unknown is listed twice");
    return detail::translateForeign<ValueError>(
        [&] { return "cannot solve for " + detail::quotedList(unknowns); },
        [&] { return solveInOrder(equations, unknowns); });
}

}  // namespace vorla::symbolic
