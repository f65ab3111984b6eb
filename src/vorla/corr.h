#pragma once
// Bootstrap estimate of the correlation matrix of the columns of a data matrix.

#include <cstdint>

#include <Eigen/Core>

namespace vorla {

/// What the estimate had to do beyond averaging.
struct CorrBootstrapReport {
    bool repaired = false;         ///< the mean matrix was not positive definite and was repaired
    double minEigenvalue = 0;      ///< smallest eigenvalue of the mean matrix before any repair
    std::int64_t usedResamples = 0;  ///< resamples averaged (those with a constant column are skipped)
};

/// The mean of the Pearson correlation matrices of `bootstraps` resamples of the rows of
/// `X` (n observations x p variables), drawn with replacement.
///
/// The result is square (p x p) in the column order of `X`, has a unit diagonal and is
/// positive definite: a mean that is not (collinear columns) is replaced by the nearest
/// correlation matrix whose eigenvalues are at least 1e-8 (Higham 2002), and `report`
/// says so. The random stream is seeded from the content of `X`, and resamples are summed
/// in resample order, so the same `X` gives a bit-identical result on every run and for
/// any number of threads (`threads` 0 means one per hardware thread).
///
/// The calling thread's run (vorla/core/work_context.h) is asked between chunks of resamples
/// whether it must stop: vorla::Cancelled then, as soon as every thread has left its chunk.
///
/// A ValueError when X has fewer than two rows, no columns, a non-finite value, a
/// constant column, or `bootstraps` < 1.
Eigen::MatrixXd corr_bootstrap(const Eigen::MatrixXd& X, std::int64_t bootstraps,
                               CorrBootstrapReport* report = nullptr, unsigned threads = 0);

/// The nearest correlation matrix to symmetric `A` in the Frobenius norm with all
/// eigenvalues at least `minEigenvalue` (alternating projections with Dykstra's
/// correction, Higham 2002, IMA J. Numer. Anal. 22(3)).
Eigen::MatrixXd nearestCorrelation(const Eigen::MatrixXd& A, double minEigenvalue = 1e-8);

}  // namespace vorla
