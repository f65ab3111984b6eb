#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorla/core/errors.h"
#include "vorla/symbolic/detail/folding.h"
#include "vorla/symbolic/detail/foreign_errors.h"
#include "vorla/symbolic/detail/inverter.h"
#include "vorla/symbolic/detail/quoting.h"
#include "vorla/symbolic/solve.h"

namespace vorla::symbolic {

namespace {

/// Indices of the unknowns that occur in `e`, in increasing order: one walk over `e`, whatever the
/// number of unknowns.
std::vector<std::size_t> unknownsIn(const GiNaC::ex& e,
                                    const std::map<GiNaC::ex, std::size_t, GiNaC::ex_is_less>& index) {
    std::vector<std::size_t> found;
    for (auto it = e.preorder_begin(); it != e.preorder_end(); ++it) {
        if (!GiNaC::is_a<GiNaC::symbol>(*it)) continue;
        if (const auto at = index.find(*it); at != index.end()) found.push_back(at->second);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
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

/// The error for a system that repeated inversion cannot finish; `holds[i]` are the unsolved
/// unknowns that the equation i holds.
[[noreturn]] void reportStuck(const std::set<std::size_t>& pending,
                              const std::vector<std::vector<std::size_t>>& holds,
                              const std::vector<std::optional<GiNaC::ex>>& solution,
                              const std::vector<std::string>& unknowns) {
    std::vector<bool> occurs(unknowns.size(), false);
    for (const std::size_t i : pending)
        for (const std::size_t j : holds[i]) occurs[j] = true;
    std::vector<std::string> left, absent;
    for (std::size_t j = 0; j < unknowns.size(); ++j) {
        if (solution[j]) continue;
        left.push_back(unknowns[j]);
        if (!occurs[j]) absent.push_back(unknowns[j]);
    }
    const std::string what = "cannot solve for " + detail::quotedList(left);
    if (!absent.empty()) throw ValueError(what + ": no equation left contains " + detail::quotedList(absent));
    throw NotImplementedError(what + ": every equation left holds two or more of them");
}

/// Repeated inversion, as solve() describes it. Each equation's unknowns are found once, and a
/// solution is substituted only where its unknown occurs, so that a system of n one-to-one
/// equations takes time in proportion to n. A solution holds no unknown (its equation held no
/// other unsolved one, and every solved one was substituted), so substituting it takes that
/// unknown out of an equation and brings none in.
std::vector<Expression> solveInOrder(const std::vector<Expression>& equations,
                                     const std::vector<std::string>& unknowns) {
    detail::GinacLock lock;
    std::vector<GiNaC::ex> symbols;
    std::map<GiNaC::ex, std::size_t, GiNaC::ex_is_less> index;
    for (const std::string& name : unknowns) {
        symbols.push_back(detail::namedSymbol(name));
        index.emplace(symbols.back(), symbols.size() - 1);
    }
    std::vector<GiNaC::ex> current;               // each equation with the solutions found so far substituted
    std::vector<std::vector<std::size_t>> holds;  // the unsolved unknowns each equation holds
    std::vector<std::vector<std::size_t>> heldBy(unknowns.size());  // the equations holding each unknown
    for (const Expression& e : equations) {
        current.push_back(detail::exOf(e));
        holds.push_back(unknownsIn(current.back(), index));
        for (const std::size_t j : holds.back()) heldBy[j].push_back(holds.size() - 1);
    }
    std::set<std::size_t> pending, single;  // equations not yet used; those of one unsolved unknown
    for (std::size_t i = 0; i < equations.size(); ++i) {
        pending.insert(i);
        if (holds[i].size() == 1) single.insert(i);
    }
    std::vector<std::optional<GiNaC::ex>> solution(unknowns.size());

    for (std::size_t left = unknowns.size(); left > 0; --left) {
        // The first equation left that holds exactly one unknown not yet solved.
        if (single.empty()) reportStuck(pending, holds, solution, unknowns);
        const std::size_t i = *single.begin();
        const std::size_t j = holds[i].front();
        const auto& x = GiNaC::ex_to<GiNaC::symbol>(symbols[j]);
        try {
            solution[j] = detail::invertFor(current[i], x, 0);
            if (nestsImplicitRoots(*solution[j]))
                throw NotImplementedError(
                    "cannot solve for " + detail::quotedText(unknowns[j]) +
                    ": its numeric solution would need another numeric solution at every step");
            pending.erase(i);
            single.erase(i);
            for (const std::size_t k : heldBy[j]) {
                if (!pending.contains(k)) continue;
                current[k] = detail::substitute(current[k], GiNaC::exmap{{x, *solution[j]}});
                // Substitution can cancel other unknowns too (0*y): what is left is looked at again.
                std::vector<std::size_t> still;
                for (const std::size_t u : holds[k])
                    if (u != j && current[k].has(symbols[u])) still.push_back(u);
                holds[k] = std::move(still);
                if (holds[k].size() == 1) {
                    single.insert(k);
                } else {
                    single.erase(k);
                }
            }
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
