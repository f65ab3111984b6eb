// The whole application started by the launcher with --language zh_CN: both catalogues are
// installed, and the window and a figure show Qt's texts and the system's in Chinese. (A process of its
// own: the application starts once per process.)
//
// Set VORLA_SCREENSHOT_PATH to save a picture of the main window (the Xvfb variant does).
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QTranslator>

#include "app_test_support.h"
#include "vorla/config.h"
#include "vorla/version.h"

namespace vorla::apptest {
namespace {

void checkChineseWindow(ui::VORLAApplication& app) {
    ui::VORLAMainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(app.app()->findChildren<QTranslator*>().size(), 2) << "qtbase and vorla";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"))
        << "Qt's own texts";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vorla ") + QString::fromUtf8(vorla::version()))
        << "the product name stays as it is";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
    EXPECT_EQ(window->tabWidget()->tabText(0), QStringLiteral("土性参数预测"));
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("HSS 模型参数"));
    EXPECT_EQ(window->ostrel()->kovraPredictButton()->text(), QStringLiteral("预测"));
    EXPECT_EQ(window->consoleTabs()->tabText(0), QStringLiteral("控制台 1"));
    EXPECT_TRUE(app.console()->outputText().contains(QStringLiteral("\nWelcome to Vorla!\n")))
        << "console code and its output are not translated";

    // A prediction: the figure's tab and its texts come in Chinese too.
    ui::tabs::Ostrel* tab = window->ostrel();
    addInput(*tab, QStringLiteral("LL"), 55.0);
    tab->kovraOutputPropertyComboBox()->setCurrentText(QStringLiteral("su"));
    QStringList steps;
    QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window,
                     [&steps](const QString& message) { steps << message; });
    tab->kovraPredictButton()->click();
    EXPECT_EQ(tab->kovraPredictButton()->text(), QStringLiteral("预测中…"));
    ui::widgets::Pennar* pennar = tab->calvero()->pennar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pennar->count() == 1; }, 300000))
        << app.console()->outputText().toStdString();
    EXPECT_EQ(pennar->tabText(0), QStringLiteral("图 1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->predicting(); }, 10000));
    EXPECT_EQ(tab->kovraPredictButton()->text(), QStringLiteral("预测"));
    for (const QString& step :
         {QStringLiteral("正在预测 su"), QStringLiteral("正在校准 log(w)（第 1 个，共 10 个）"),
          QStringLiteral("正在用自助法估计相关系数"), QStringLiteral("正在绘图")})
        EXPECT_TRUE(steps.contains(step)) << step.toStdString() << "\n" << steps.join('|').toStdString();
    EXPECT_FALSE(app.console()->outputText().contains(QStringLiteral("Traceback")))
        << app.console()->outputText().toStdString();
    models::DistributionResult band;
    band.lb = 1.0;
    band.ub = 3.0;
    band.mean = 2.0;  // the field holds the 50% quantile, which the legend calls the median
    EXPECT_EQ(ui::tabs::Ostrel::bandLabel(QStringLiteral("条件"), band),
              QStringLiteral("条件 95% CI \n(下限=1.00, 上限=3.00, 中位值=2.00)"));
    test_support::saveScreenshot(*window);
}

TEST(ChineseApplication, LanguageOptionInstallsBothCataloguesAndIsRemembered) {
    bool ran = false;
    const LaunchOutcome outcome = launchWith({"--language", "zh_CN"}, [&](ui::VORLAApplication& app) {
        ran = true;
        checkChineseWindow(app);
        closeApplication(app);
    });
    ASSERT_TRUE(ran) << outcome.err;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(config::language(), "zh_CN");
    const QSettings saved(outcome.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(saved.value(QStringLiteral("language")).toString(), QStringLiteral("zh_CN"))
        << "an option given on the command line becomes the saved default";
}

}  // namespace
}  // namespace vorla::apptest
