#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Eigenvalues>

#include "vorla/core/errors.h"
#include "vorla/core/dataframe.h"
#include "vorla/core/work_context.h"
#include "vorla/corr.h"

namespace vorla {

namespace {

// Resamples are summed in fixed chunks, chunk sums in chunk order: the partition does
// not depend on the thread count, so neither does the rounding.
constexpr std::int64_t kChunk = 8;

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Uniform integer in [0, n) without modulo bias (Lemire 2019, ACM TOMACS 29(1)); unlike
// std::uniform_int_distribution its output is the same with every standard library.
__extension__ typedef unsigned __int128 uint128;

std::uint64_t uniformIndex(std::mt19937_64& rng, std::uint64_t n) {
    uint128 m = static_cast<uint128>(rng()) * n;
    auto low = static_cast<std::uint64_t>(m);
    if (low < n) {
        const std::uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            m = static_cast<uint128>(rng()) * n;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<std::uint64_t>(m >> 64);
}

// The per-row terms whose weighted sums give a resample's covariance: the centred values
// x_j, then the products x_j*x_k for j <= k. A resample's sums over its drawn rows are then
// one row of counts times this matrix, and a chunk of resamples is one matrix product.
Eigen::MatrixXd rowTerms(const Eigen::MatrixXd& Xc) {
    const Eigen::Index p = Xc.cols();
    Eigen::MatrixXd terms(Xc.rows(), p + p * (p + 1) / 2);
    terms.leftCols(p) = Xc;
    Eigen::Index t = p;
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index k = j; k < p; ++k) terms.col(t++) = Xc.col(j).cwiseProduct(Xc.col(k));
    return terms;
}

// Correlation matrix from one row of summed terms over n drawn rows; false when a column is
// constant in the resample.
bool correlationFromSums(const Eigen::Ref<const Eigen::RowVectorXd>& sums, Eigen::Index p, double n,
                         Eigen::MatrixXd& out) {
    const Eigen::VectorXd mean = sums.head(p).transpose() / n;
    Eigen::Index t = p;
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index k = j; k < p; ++k) {
            out(j, k) = out(k, j) = sums(t++) / n - mean(j) * mean(k);
        }
    }
    const Eigen::VectorXd sd = out.diagonal().cwiseMax(0.0).cwiseSqrt();
    if ((sd.array() <= 1e-12 * (1.0 + mean.array().abs())).any()) return false;
    const Eigen::VectorXd inv = sd.cwiseInverse();
    out = inv.asDiagonal() * out * inv.asDiagonal();
    out.diagonal().setOnes();
    return true;
}

// (A + A^T) / 2 as a new matrix: assigned to A itself, the lazy expression would read entries
// of A it had already overwritten, and the result would not be symmetric.
Eigen::MatrixXd symmetricPart(const Eigen::MatrixXd& A) {
    return (A + A.transpose()) / 2;
}

void checkInput(const Eigen::MatrixXd& X, std::int64_t bootstraps) {
    if (bootstraps < 1) throw ValueError("corr_bootstrap: bootstraps must be at least 1, got " + std::to_string(bootstraps));
    if (X.cols() < 1) throw ValueError("corr_bootstrap: the data have no columns");
    if (X.rows() < 2) throw ValueError("corr_bootstrap: at least two observations are needed, got " + std::to_string(X.rows()));
    if (!X.allFinite()) throw ValueError("corr_bootstrap: the data hold a missing or infinite value");
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        if (X.col(j).maxCoeff() == X.col(j).minCoeff())
            throw ValueError("corr_bootstrap: column " + std::to_string(j) + " is constant, so its correlation is undefined");
    }
}

}  // namespace

Eigen::MatrixXd corr_bootstrap(const Eigen::MatrixXd& X, std::int64_t bootstraps, CorrBootstrapReport* report,
                               unsigned threads) {
    checkInput(X, bootstraps);
    const Eigen::Index n = X.rows();
    const Eigen::Index p = X.cols();
    // Centring first keeps the one-pass covariance free of cancellation.
    const Eigen::MatrixXd Xc = X.rowwise() - X.colwise().mean();
    const std::uint64_t seed = hashkey(X).low;

    // The calling thread's run may be asked to stop; the helper threads below have no run of
    // their own, so they check its token between chunks.
    const std::stop_token stop = currentStopToken();
    std::atomic<bool> stopped{false};
    const std::int64_t chunks = (bootstraps + kChunk - 1) / kChunk;
    std::vector<Eigen::MatrixXd> chunkSums(static_cast<std::size_t>(chunks), Eigen::MatrixXd::Zero(p, p));
    std::vector<std::int64_t> chunkUsed(static_cast<std::size_t>(chunks), 0);
    std::atomic<std::int64_t> next{0};

    const Eigen::MatrixXd terms = rowTerms(Xc);
    auto work = [&] {
        Eigen::MatrixXd counts(kChunk, n);
        Eigen::MatrixXd sums(kChunk, terms.cols());
        Eigen::MatrixXd corr(p, p);
        for (std::int64_t c; (c = next.fetch_add(1)) < chunks;) {
            if (stop.stop_requested()) {
                stopped = true;
                return;
            }
            const std::int64_t first = c * kChunk;
            const std::int64_t size = std::min(bootstraps, first + kChunk) - first;
            counts.setZero();
            for (std::int64_t r = 0; r < size; ++r) {
                std::mt19937_64 rng(splitmix64(seed ^ splitmix64(static_cast<std::uint64_t>(first + r))));
                for (Eigen::Index i = 0; i < n; ++i)
                    counts(r, static_cast<Eigen::Index>(uniformIndex(rng, static_cast<std::uint64_t>(n)))) += 1;
            }
            sums.noalias() = counts * terms;
            for (std::int64_t r = 0; r < size; ++r) {
                // A resample that repeats one value of a column has no correlation: skipped.
                if (!correlationFromSums(sums.row(r), p, static_cast<double>(n), corr)) continue;
                chunkSums[static_cast<std::size_t>(c)] += corr;
                ++chunkUsed[static_cast<std::size_t>(c)];
            }
        }
    };
    unsigned nThreads = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    nThreads = static_cast<unsigned>(std::min<std::int64_t>(nThreads, chunks));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < nThreads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (stopped) throw Cancelled();

    Eigen::MatrixXd mean = Eigen::MatrixXd::Zero(p, p);
    std::int64_t used = 0;
    for (std::int64_t c = 0; c < chunks; ++c) {
        mean += chunkSums[static_cast<std::size_t>(c)];
        used += chunkUsed[static_cast<std::size_t>(c)];
    }
    if (used == 0) throw ValueError("corr_bootstrap: every resample had a constant column");
    mean /= static_cast<double>(used);
    mean = symmetricPart(mean);
    mean.diagonal().setOnes();

    const double minEigen = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(mean, Eigen::EigenvaluesOnly).eigenvalues()(0);
    if (report) {
        report->minEigenvalue = minEigen;
        report->usedResamples = used;
        report->repaired = false;
    }
    constexpr double kMinEigenvalue = 1e-8;
    if (minEigen < kMinEigenvalue) {
        mean = nearestCorrelation(mean, kMinEigenvalue);
        if (report) report->repaired = true;
    }
    return mean;
}

Eigen::MatrixXd nearestCorrelation(const Eigen::MatrixXd& A, double minEigenvalue) {
    const Eigen::Index p = A.rows();
    Eigen::MatrixXd Y = symmetricPart(A);
    Eigen::MatrixXd dS = Eigen::MatrixXd::Zero(p, p);
    Eigen::MatrixXd X = Y;
    for (int iteration = 0; iteration < 1000; ++iteration) {
        const Eigen::MatrixXd R = Y - dS;
        // Projection onto the matrices with eigenvalues >= minEigenvalue.
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(R);
        const Eigen::VectorXd lambda = es.eigenvalues().cwiseMax(minEigenvalue);
        X = es.eigenvectors() * lambda.asDiagonal() * es.eigenvectors().transpose();
        dS = X - R;
        // Projection onto the matrices with unit diagonal.
        const Eigen::MatrixXd previous = Y;
        Y = X;
        Y.diagonal().setOnes();
        if ((Y - previous).norm() <= 1e-12 * std::max(1.0, Y.norm()) && (Y - X).norm() <= 1e-10 * Y.norm()) break;
    }
    // Resetting the diagonal can push the smallest eigenvalue a hair below the floor;
    // shrinking towards the identity restores it and keeps the unit diagonal.
    Y = symmetricPart(Y);
    const double low = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(Y, Eigen::EigenvaluesOnly).eigenvalues()(0);
    if (low < minEigenvalue) {
        const double t = (minEigenvalue - low) / (1.0 - low);
        Y = (1 - t) * Y + t * Eigen::MatrixXd::Identity(p, p);
    }
    return Y;
}

}  // namespace vorla
