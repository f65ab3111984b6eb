#include "vorla/models/optimize/lbfgsb/lbfgsb_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "vorla/core/errors.h"
#include "vorla/core/number_text.h"
#include "vorla/models/optimize/lbfgsb/finite_difference.h"
#include "vorla/models/optimize/lbfgsb/setulb.h"

namespace vorla::models::optimize::lbfgsb {

namespace {

constexpr std::size_t kTextLength = 60;  // CHARACTER*60 task and csave of setulb

// Bound codes of setulb: 0 none, 1 lower only, 2 both, 3 upper only.
int boundCode(const Bound& b) {
    const bool hasLower = std::isfinite(b.lower), hasUpper = std::isfinite(b.upper);
    if (hasLower && hasUpper) return 2;
    if (hasLower) return 1;
    return hasUpper ? 3 : 0;
}

// The problem in setulb's arrays, with the start point clipped into the bounds.
struct Problem {
    std::vector<double> x, lower, upper;
    std::vector<int> nbd;
};

Problem makeProblem(std::vector<double> x0, const std::vector<Bound>& bounds) {
    if (x0.empty()) throw ValueError("x0 must have at least one entry");
    const std::size_t n = x0.size();
    if (!bounds.empty() && bounds.size() != n)
        throw ValueError("length of x0 != length of bounds: " + std::to_string(n) +
                         " != " + std::to_string(bounds.size()));
    Problem p{std::move(x0), std::vector<double>(n), std::vector<double>(n), std::vector<int>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const Bound b = bounds.empty() ? Bound{} : bounds[i];
        if (std::isnan(b.lower) || std::isnan(b.upper)) throw ValueError("LBFGSB - a bound is NaN.");
        if (b.lower > b.upper)
            throw ValueError("LBFGSB - one of the lower bounds is greater than an upper bound.");
        p.lower[i] = b.lower;
        p.upper[i] = b.upper;
        p.nbd[i] = boundCode(b);
        p.x[i] = std::clamp(p.x[i], b.lower, b.upper);
        if (!std::isfinite(p.x[i])) throw ValueError("x0[" + std::to_string(i) + "] must be finite");
    }
    return p;
}

// The Fortran text buffers: blank-padded, never NUL-terminated.
struct Text {
    std::array<char, kTextLength> chars{};
    Text() { chars.fill(' '); }
    void set(std::string_view text) {
        chars.fill(' ');
        std::memcpy(chars.data(), text.data(), std::min(text.size(), kTextLength));
    }
    bool startsWith(std::string_view prefix) const {
        return std::string_view(chars.data(), kTextLength).substr(0, prefix.size()) == prefix;
    }
    std::string trimmed() const {
        std::string text(chars.data(), kTextLength);
        text.erase(text.find_last_not_of(std::string_view(" \0", 2)) + 1);
        return text;
    }
};

// setulb's working storage; the whole state of a run lives here, none in the library.
struct Workspace {
    // Sizes of L-BFGS-B 3.0: wa 2mn + 5n + 11m^2 + 8m, iwa 3n.
    Workspace(std::size_t n, std::size_t m) : wa(2 * m * n + 5 * n + 11 * m * m + 8 * m), iwa(3 * n) {}
    std::vector<double> wa;
    std::vector<int> iwa;
    std::array<int, 4> lsave{};
    std::array<int, 44> isave{};
    std::array<double, 29> dsave{};
    Text task, csave;
};

}  // namespace

void Options::validate() const {
    if (m < 1) throw ValueError("m must be at least 1, got " + std::to_string(m));
    if (!(factr >= 0.0)) throw ValueError("factr must not be negative, got " + fixedText(factr, 6));
    if (!(pgtol >= 0.0)) throw ValueError("pgtol must not be negative, got " + fixedText(pgtol, 6));
    if (!(eps > 0.0 && std::isfinite(eps)))
        throw ValueError("eps must be a positive number, got " + fixedText(eps, 6));
    if (maxiter < 1) throw ValueError("maxiter must be at least 1, got " + std::to_string(maxiter));
    if (maxfun < 1) throw ValueError("maxfun must be at least 1, got " + std::to_string(maxfun));
}

Result minimize(const Objective& fun, std::vector<double> x0, const std::vector<Bound>& bounds,
                const Options& options) {
    options.validate();
    Problem p = makeProblem(std::move(x0), bounds);
    const int n = static_cast<int>(p.x.size()), iprint = -1;
    Workspace w(p.x.size(), static_cast<std::size_t>(options.m));
    w.task.set("START");
    Result result;
    auto counted = [&](std::span<const double> point) {
        ++result.nfev;
        return fun(point);
    };
    double f = 0.0;
    std::vector<double> g(p.x.size(), 0.0);
    // The loop of scipy.optimize._lbfgsb_py._minimize_lbfgsb: evaluate on "FG", count iterations and
    // check the limits on "NEW_X", stop on anything else. Objective exceptions leave through here,
    // never through a Fortran frame.
    for (;;) {
        setulb_(&n, &options.m, p.x.data(), p.lower.data(), p.upper.data(), p.nbd.data(), &f, g.data(),
                &options.factr, &options.pgtol, w.wa.data(), w.iwa.data(), w.task.chars.data(), &iprint,
                w.csave.chars.data(), w.lsave.data(), w.isave.data(), w.dsave.data(), kTextLength,
                kTextLength);
        if (w.task.startsWith("FG")) {
            f = counted(p.x);
            g = forwardDifferenceGradient(counted, p.x, f, options.eps, p.lower, p.upper);
            ++result.njev;
        } else if (w.task.startsWith("NEW_X")) {
            ++result.nit;
            if (result.nit >= options.maxiter) {
                w.task.set("STOP: TOTAL NO. of ITERATIONS REACHED LIMIT");
                break;
            }
            if (result.nfev > options.maxfun) {
                w.task.set("STOP: TOTAL NO. of f AND g EVALUATIONS EXCEEDS LIMIT");
                break;
            }
        } else {
            break;
        }
    }
    result.message = w.task.trimmed();
    const bool limited = result.nfev > options.maxfun || result.nit >= options.maxiter;
    result.status = w.task.startsWith("CONV") ? 0 : limited ? 1 : 2;
    result.success = result.status == 0;
    result.x = std::move(p.x);
    result.fun = f;
    result.jac = std::move(g);
    return result;
}

}  // namespace vorla::models::optimize::lbfgsb
