#include "vorla/models/johnson/sorted_sample.h"

#include <algorithm>
#include <cmath>

#include "vorla/models/johnson.h"
#include "vorla/models/johnson/percentile_fit.h"
#include "vorla/models/johnson/transforms.h"
#include "vorla/stats/percentile.h"

namespace vorla::models::johnson_detail {

bool isSortedWithoutNaN(std::span<const double> column) noexcept {
    if (column.empty()) return true;
    if (std::isnan(column[0])) return false;
    // A NaN makes its comparison false, so this one test finds both disorder and NaN.
    for (std::size_t i = 1; i < column.size(); ++i) {
        if (!(column[i - 1] <= column[i])) return false;
    }
    return true;
}

SortedSample::SortedSample(std::span<const double> column) {
    if (isSortedWithoutNaN(column)) {
        values_ = column;
    } else {
        owned_ = stats::sortedWithoutNaN(column);
        values_ = owned_;
    }
}

// For aX > 0 the transform is increasing, so the scores of a sorted sample come out sorted, with
// NaN only at the ends (values beyond the support). The library's functions are not promised to
// be monotone to the last bit, so the order is checked and, only if broken, restored: the result
// is the same sorted multiset for any order of the same values.
std::vector<double> sortedScores(std::span<const double> sorted, double z, double tolerance) {
    const JohnsonParameters p = fitSorted(sorted, z, tolerance);
    std::vector<double> out(sorted.size());
    scores({familyOf(p.type), p.aX, p.bX, p.aY, p.bY}, sorted, out);
    std::erase_if(out, [](double x) { return std::isnan(x); });
    if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vorla::models::johnson_detail
