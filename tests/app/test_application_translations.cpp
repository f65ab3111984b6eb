// The application's translation hook for languages with both catalogues, with Qt's alone and
// with neither, and the splash screen's width. No Python: only init_qt_app runs.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTranslator>

#include "vorla/config.h"
#include "vorla/database/database_file.h"
#include "vorla/ui/application.h"

namespace vorla::ui {
namespace {

// The application with its translation hook callable on its own.
class TranslationProbe : public VORLAApplication {
public:
    using VORLAApplication::init_qt_app;
    using VORLAApplication::VORLAApplication;
};

TEST(ApplicationTranslations, InstallsTheCataloguesThatExistForTheLanguage) {
    struct Case {
        std::string language;
        int installed;
        QString qtText;     // QPlatformTheme's "Cancel"
        QString vorlaText;  // the query tab's "Predict"
    };
    const Case cases[] = {
        {"zh_CN", 2, QStringLiteral("取消"), QStringLiteral("预测")},
        {"de_DE", 1, QStringLiteral("Abbrechen"), QStringLiteral("Predict")},  // Qt's catalogue only
        {"sv_SE", 0, QStringLiteral("Cancel"), QStringLiteral("Predict")},     // neither
    };
    const auto model = models::makeModel(std::make_shared<VORLAIO>(loadDefaultDatabase()));
    for (const Case& c : cases) {
        config::setLanguage(c.language);
        {
            TranslationProbe probe(model);
            probe.init_qt_app();
            ASSERT_EQ(probe.app(), qApp) << "the framework takes the running QApplication";
            EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), c.installed) << c.language;
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.qtText) << c.language;
            EXPECT_EQ(QCoreApplication::translate("vorla::ui::tabs::Ostrel", "Predict"), c.vorlaText)
                << c.language;
        }
        // The translators belong to the QApplication, which outlives the probe here.
        qDeleteAll(qApp->findChildren<QTranslator*>());
    }
    config::setLanguage("");
}

TEST(ApplicationTranslations, RefusesToBeMadeWithoutAModel) {
    EXPECT_THROW(VORLAApplication(nullptr), ValueError);
}

TEST(ApplicationSplash, IsFourThirdsOfTheWindowRoundedDown) {
    struct Case {
        int window, splash;
    };
    for (const Case c : {Case{1000, 1333}, Case{600, 800}, Case{1, 1}, Case{2, 2}, Case{0, 0}})
        EXPECT_EQ(VORLAApplication::splashWidth(c.window), c.splash) << c.window;
}

}  // namespace
}  // namespace vorla::ui
