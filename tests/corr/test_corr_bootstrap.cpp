#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <stop_token>
#include <thread>

#include <Eigen/Eigenvalues>

#include "vorla/core/errors.h"
#include "vorla/core/work_context.h"
#include "vorla/corr.h"

namespace vorla {
namespace {

// n draws of three correlated normal variables (rho12 = 0.8, rho13 = -0.3, rho23 = 0).
Eigen::MatrixXd sample(int n, unsigned seed) {
    Eigen::Matrix3d C;
    C << 1, 0.8, -0.3, 0.8, 1, 0, -0.3, 0, 1;
    const Eigen::Matrix3d L = C.llt().matrixL();
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Eigen::MatrixXd X(n, 3);
    for (int i = 0; i < n; ++i) {
        Eigen::Vector3d z(normal(rng), normal(rng), normal(rng));
        X.row(i) = (L * z).transpose();
    }
    return X;
}

Eigen::MatrixXd pearson(const Eigen::MatrixXd& X) {
    const Eigen::MatrixXd c = X.rowwise() - X.colwise().mean();
    Eigen::MatrixXd cov = c.transpose() * c;
    const Eigen::VectorXd inv = cov.diagonal().cwiseSqrt().cwiseInverse();
    return inv.asDiagonal() * cov * inv.asDiagonal();
}

TEST(CorrBootstrap, EstimatesTheCorrelationAsACorrelationMatrix) {
    const Eigen::MatrixXd X = sample(2000, 1);
    CorrBootstrapReport report;
    const Eigen::MatrixXd C = corr_bootstrap(X, 300, &report);
    ASSERT_EQ(C.rows(), 3);
    ASSERT_EQ(C.cols(), 3);
    EXPECT_TRUE(C.isApprox(C.transpose(), 0));
    EXPECT_TRUE((C.diagonal().array() == 1.0).all());
    // The bootstrap mean of r sits within a few standard errors (about 0.01 here) of r.
    EXPECT_LT((C - pearson(X)).cwiseAbs().maxCoeff(), 0.01);
    EXPECT_FALSE(report.repaired);
    EXPECT_EQ(report.usedResamples, 300);
    EXPECT_GT(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(C).eigenvalues()(0), 0);
}

TEST(CorrBootstrap, SameDataSameBitsWhateverTheThreads) {
    const Eigen::MatrixXd X = sample(500, 2);
    const Eigen::MatrixXd one = corr_bootstrap(X, 100, nullptr, 1);
    const Eigen::MatrixXd four = corr_bootstrap(X, 100, nullptr, 4);
    const Eigen::MatrixXd again = corr_bootstrap(Eigen::MatrixXd(X), 100, nullptr, 3);
    EXPECT_EQ(one, four);
    EXPECT_EQ(one, again);
    Eigen::MatrixXd other = X;
    other(0, 0) += 1e-9;  // other content, other resamples
    EXPECT_NE(corr_bootstrap(other, 100, nullptr, 1), one);
}

// The calling thread's run asked to stop: before the first chunk, or while the helper threads
// are at work on far more resamples than they would finish in the test's time.
TEST(CorrBootstrap, StopsBetweenChunksWhenItsRunIsAskedToStop) {
    const Eigen::MatrixXd X = sample(500, 3);
    for (unsigned threads : {1u, 4u}) {
        std::stop_source before;
        before.request_stop();
        const WorkContext stopped{before.get_token(), {}};
        const ScopedWorkContext scope(stopped);
        EXPECT_THROW(corr_bootstrap(X, 100, nullptr, threads), Cancelled) << threads;
    }
    std::stop_source during;
    const WorkContext running{during.get_token(), {}};
    const ScopedWorkContext scope(running);
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        during.request_stop();
    });
    EXPECT_THROW(corr_bootstrap(X, 400000, nullptr, 4), Cancelled);
}

TEST(CorrBootstrap, CollinearColumnsAreRepairedToPositiveDefinite) {
    Eigen::MatrixXd X = sample(300, 3);
    X.col(2) = 2 * X.col(0);  // the same variable twice: every resample correlates them exactly
    CorrBootstrapReport report;
    const Eigen::MatrixXd C = corr_bootstrap(X, 50, &report);
    EXPECT_TRUE(report.repaired);
    EXPECT_LT(report.minEigenvalue, 1e-8);
    EXPECT_GE(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(C).eigenvalues()(0), 1e-8 * (1 - 1e-6));
    EXPECT_NEAR((C.diagonal().array() - 1).abs().maxCoeff(), 0, 1e-14);
    EXPECT_TRUE(C.llt().info() == Eigen::Success);
}

// Three rows: a resample (27 equally likely ones) that draws one row three times has a
// constant column and is skipped, so the bootstrap mean is the mean over the other 24.
TEST(CorrBootstrap, AveragesOverTheResamplesUsedNotThoseDrawn) {
    Eigen::MatrixXd X(3, 3);
    X << 0, 1, 1,  //
        1, 2, 0,   //
        2, 0, 3;
    // The exact expectation and spread of every entry, by enumerating all resamples.
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d sumSquares = Eigen::Matrix3d::Zero();
    int usable = 0;
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            for (int c = 0; c < 3; ++c) {
                Eigen::Matrix3d R;
                R << X.row(a), X.row(b), X.row(c);
                if (a == b && b == c) continue;  // every column constant; other draws vary in all
                const Eigen::Matrix3d r = pearson(R);
                sum += r;
                sumSquares += r.cwiseProduct(r);
                ++usable;
            }
        }
    }
    ASSERT_EQ(usable, 24);
    const Eigen::Matrix3d exact = sum / usable;
    const Eigen::Matrix3d spread = (sumSquares / usable - exact.cwiseProduct(exact)).cwiseMax(0).cwiseSqrt();

    constexpr std::int64_t drawn = 100000;
    CorrBootstrapReport report;
    const Eigen::MatrixXd C = corr_bootstrap(X, drawn, &report);
    ASSERT_FALSE(report.repaired);
    // About 1 in 9 draws is skipped: within five binomial standard deviations of that.
    const double skipped = static_cast<double>(drawn - report.usedResamples);
    EXPECT_NEAR(skipped, drawn / 9.0, 5 * std::sqrt(drawn * (1.0 / 9) * (8.0 / 9)));
    // Each entry is the mean of `usedResamples` independent draws: within five standard
    // errors of the exact value. Dividing by the draws instead would shrink every
    // off-diagonal entry by a ninth, three times that margin or more.
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "entry " << j << ", " << k);
            const double margin =
                5 * spread(j, k) / std::sqrt(static_cast<double>(report.usedResamples)) + 1e-12;
            EXPECT_NEAR(C(j, k), exact(j, k), margin);
        }
    }
}

TEST(CorrBootstrap, ResultIsSymmetricBitForBit) {
    // Samples whose averaged matrix is asymmetric in its last bits before it is symmetrised.
    const struct {
        int n;
        unsigned seed;
        std::int64_t bootstraps;
    } cases[] = {{20, 4, 50}, {50, 1, 100}, {300, 2, 10}, {500, 3, 50}};
    for (const auto& c : cases) {
        const Eigen::MatrixXd C = corr_bootstrap(sample(c.n, c.seed), c.bootstraps);
        EXPECT_TRUE(C == Eigen::MatrixXd(C.transpose())) << "n " << c.n << ", seed " << c.seed;
    }
}

TEST(CorrBootstrap, RefusesDataWithoutACorrelation) {
    Eigen::MatrixXd oneRow(1, 2);
    oneRow << 1, 2;
    Eigen::MatrixXd constant = sample(10, 4);
    constant.col(1).setConstant(3);
    Eigen::MatrixXd missing = sample(10, 5);
    missing(3, 0) = std::nan("");
    for (const Eigen::MatrixXd& X : {oneRow, constant, missing}) EXPECT_THROW(corr_bootstrap(X, 10), ValueError);
    EXPECT_THROW(corr_bootstrap(sample(10, 6), 0), ValueError);
}

TEST(NearestCorrelation, HighamsExample) {
    // Higham (2002), IMA J. Numer. Anal. 22(3), section 4: the nearest correlation matrix.
    Eigen::Matrix3d A;
    A << 1, 1, 0, 1, 1, 1, 0, 1, 1;
    const Eigen::MatrixXd X = nearestCorrelation(A, 0.0);
    Eigen::Matrix3d expected;
    expected << 1, 0.7607, 0.1573, 0.7607, 1, 0.7607, 0.1573, 0.7607, 1;
    EXPECT_LT((X - expected).cwiseAbs().maxCoeff(), 1e-4);
}

TEST(NearestCorrelation, ResultIsSymmetricBitForBit) {
    // Not positive semidefinite: the projections leave an asymmetry in the last bits.
    Eigen::Matrix4d A;
    A << 1, 0.9, 0.7, -0.2,  //
        0.9, 1, 0.9, 0.3,    //
        0.7, 0.9, 1, 0.95,   //
        -0.2, 0.3, 0.95, 1;
    const Eigen::MatrixXd X = nearestCorrelation(A);
    EXPECT_TRUE(X == Eigen::MatrixXd(X.transpose())) << X - X.transpose();
    EXPECT_GE(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(X).eigenvalues()(0), 1e-8 * (1 - 1e-6));
}

}  // namespace
}  // namespace vorla
