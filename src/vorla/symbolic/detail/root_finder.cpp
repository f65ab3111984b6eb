#include "vorla/symbolic/detail/root_finder.h"

#include <boost/math/tools/toms748_solve.hpp>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vorla::symbolic::detail {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uintmax_t kMaxIterations = 200;
// Bisection steps toward a domain edge: enough to pass the 11 bits of the exponent and the 53
// of the mantissa.
constexpr int kEdgeSteps = 128;
// Nested poles a bracket is split at, at most.
constexpr int kPoleSplits = 4;

struct Point {
    double t;
    double g;
    bool known = true;  ///< its sign (and a zero) is more than rounding noise
};

bool finite(double v) {
    return std::isfinite(v);
}

bool signChange(const Point& a, const Point& b) {
    return std::signbit(a.g) != std::signbit(b.g);
}

// The first magnitude scanned octave by octave.
const double kFine = std::ldexp(1.0, -40);

/// The magnitudes of the scan, ascending.
const std::vector<double>& magnitudes() {
    static const std::vector<double> scan = [] {
        std::vector<double> m;
        for (int k : {-1074, -1022, -896, -768, -512, -256, -128, -64}) m.push_back(std::ldexp(1.0, k));
        for (int k = -40; k <= 64; ++k) m.push_back(std::ldexp(1.0, k));
        for (int k : {96, 128, 256, 512, 768, 1023}) m.push_back(std::ldexp(1.0, k));
        m.push_back(DBL_MAX);
        return m;
    }();
    return scan;
}

/// True when a and b have one sign and differ by more than a factor of 4.
bool spansOctaves(double a, double b) {
    if (a == 0.0 || b == 0.0 || std::signbit(a) != std::signbit(b)) return false;
    const double ratio = std::fabs(b / a);
    return ratio > 4.0 || ratio < 0.25;
}

/// A point between a and b: the geometric mean where they span octaves (so that a walk crosses
/// exponents quickly), the middle otherwise.
double between(double a, double b) {
    if (spansOctaves(a, b)) return std::copysign(std::sqrt(std::fabs(a)) * std::sqrt(std::fabs(b)), a);
    return a / 2 + b / 2;
}

class Search {
public:
    Search(const std::function<double(double)>& g, const std::function<Estimate(double)>* bounded)
        : g_(g), bounded_(bounded) {}

    double run() {
        const Point origin = at(0.0);
        if (origin.g == 0.0 && origin.known) return 0.0;
        // Where the sign at 0 is rounding noise, the sides start without a point to compare
        // with; their first points of known sign are compared with each other instead.
        const bool originUnknown = finite(origin.g) && !origin.known;
        Side sides[2];
        for (Side& s : sides) s.start(origin, originUnknown);
        // Where g is finite at 0 and at ±2^-40 with one sign, the coarse points in between
        // cannot show a sign change: that side starts at 2^-40.
        const Point fine[2] = {at(kFine), at(-kFine)};
        bool skipTiny[2];
        for (int side = 0; side < 2; ++side)
            skipTiny[side] = !originUnknown && finite(origin.g) && finite(fine[side].g) && fine[side].known &&
                             fine[side].g != 0.0 && !signChange(origin, fine[side]);
        bool crossed = !originUnknown;
        for (const double m : magnitudes()) {
            for (int side = 0; side < 2; ++side) {
                if (m < kFine && skipTiny[side]) continue;
                const double t = side == 0 ? m : -m;
                const double root = step(sides[side], m == kFine ? fine[side] : at(t));
                if (!std::isnan(root)) return root;
            }
            if (!crossed && sides[0].started && sides[1].started) {
                crossed = true;
                const Point& right = sides[0].last;
                const Point& left = sides[1].last;
                if (finite(right.g) && finite(left.g) && signChange(left, right)) {
                    if (origin.g == 0.0) return 0.0;  // a root within rounding, where g is 0 as computed
                    const double root = refine(left, right, kPoleSplits);
                    if (!std::isnan(root)) return root;
                }
            }
        }
        return kNaN;
    }

private:
    // The scan front of one side: the last finite point of the piece of the domain the scan
    // is in, or the last non-finite point when the scan is in a gap. A side that starts from a
    // value of unknown sign at 0 has no such point until it meets one.
    struct Side {
        Point last{0.0, kNaN};
        bool inGap = true;
        bool started = true;

        void start(const Point& origin, bool originUnknown) {
            last = origin;
            inGap = !finite(origin.g);
            started = !originUnknown;
        }
    };

    /// g at t, with whether its sign is known (always, without a bound on the error).
    Point at(double t) const {
        if (bounded_ == nullptr) return {t, g_(t)};
        const Estimate e = (*bounded_)(t);
        const bool known = std::fabs(e.value) > e.error || (e.value == 0.0 && e.error == 0.0);
        return {t, e.value, known};
    }

    double step(Side& side, const Point& here) {
        if (finite(here.g) && !here.known) return kNaN;  // rounding hides its sign: passed over
        if (here.g == 0.0) return here.t;
        double root = kNaN;
        if (!side.started) {
            side.started = true;
        } else if (!finite(here.g)) {
            if (!side.inGap) root = approachEdge(side.last, here.t);
        } else if (side.inGap) {
            // Back from here to the far edge of the gap: a root may lie on the way.
            Point edge = here;
            root = approachEdge(edge, side.last.t);
        } else if (signChange(side.last, here)) {
            root = refine(side.last, here, kPoleSplits);
        }
        side.last = here;
        side.inGap = !finite(here.g);
        return root;
    }

    /// Walks by bisection from the finite point `a` toward the non-finite point `b`, checking
    /// each finite point for a sign change since the last; returns a root found, else NaN. A
    /// point whose sign is unknown bounds the walk as a non-finite one does.
    double approachEdge(Point a, double b) {
        for (int i = 0; i < kEdgeSteps; ++i) {
            const double t = between(a.t, b);
            if (t == a.t || t == b) break;
            const Point p = at(t);
            if (!finite(p.g) || !p.known) {
                b = t;
                continue;
            }
            if (p.g == 0.0) return t;
            if (signChange(a, p)) {
                const double root = refine(a, p, kPoleSplits);
                if (!std::isnan(root)) return root;
            }
            a = p;
        }
        return kNaN;
    }

    /// The root in a bracket with a sign change, by TOMS748: Alefeld, Potra & Shi (1995),
    /// "Algorithm 748: Enclosing zeros of continuous functions", ACM TOMS 21(3), 327-344. When
    /// the bracket closes on a pole instead (|g| at the end larger than at both ends), the
    /// pieces on either side of the pole are searched, the one nearer `inner` first.
    double refine(const Point& inner, const Point& outer, int splits) {
        Point a = inner, b = outer;
        if (a.t > b.t) std::swap(a, b);
        // A bracket over many octaves is first narrowed by geometric bisection (TOMS748 would
        // crawl through it by interpolation in t).
        while (spansOctaves(a.t, b.t)) {
            const double m = between(a.t, b.t);
            const Point p{m, g_(m)};
            if (!finite(p.g)) break;
            if (p.g == 0.0) return m;
            (signChange(a, p) ? b : a) = p;
        }
        double lo = 0, hi = 0;
        try {
            std::uintmax_t iterations = kMaxIterations;
            const auto bracket = boost::math::tools::toms748_solve(
                g_, a.t, b.t, a.g, b.g, boost::math::tools::eps_tolerance<double>(), iterations);
            lo = bracket.first;
            hi = bracket.second;
        } catch (const std::exception&) {
            return kNaN;  // Boost refuses a bracket with NaN inside
        }
        const Point plo{lo, g_(lo)}, phi{hi, g_(hi)};
        const Point& best = std::fabs(plo.g) <= std::fabs(phi.g) ? plo : phi;
        if (finite(best.g) && std::fabs(best.g) <= std::min(std::fabs(a.g), std::fabs(b.g))) return best.t;
        if (splits == 0) return kNaN;
        const bool innerIsLow = inner.t <= outer.t;
        const Point& nearInner = innerIsLow ? plo : phi;
        const Point& nearOuter = innerIsLow ? phi : plo;
        for (const auto& [end, near] : {std::pair{inner, nearInner}, std::pair{outer, nearOuter}}) {
            if (!finite(near.g) || near.t == end.t || !signChange(end, near)) continue;
            const double root = refine(end, near, splits - 1);
            if (!std::isnan(root)) return root;
        }
        return kNaN;
    }

    const std::function<double(double)>& g_;
    const std::function<Estimate(double)>* bounded_;
};

}  // namespace

double findRoot(const std::function<double(double)>& g) {
    return Search(g, nullptr).run();
}

double findRoot(const std::function<double(double)>& g, const std::function<Estimate(double)>& bounded) {
    return Search(g, &bounded).run();
}

}  // namespace vorla::symbolic::detail
