#pragma once
// Pictures of a window for the tests that run on a real X display (Xvfb), to look at by eye.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

namespace vorla::test_support {

/// Saves a picture of `window` to the file named by the environment variable `variable`, if
/// set, with `suffix` put before the file's extension ("-after" makes road.png road-after.png):
/// the screen's picture of it on a real display, else the widget's own rendering.
inline void saveScreenshot(QWidget& window, const char* variable = "VORLA_SCREENSHOT_PATH",
                           const char* suffix = "") {
    QByteArray path = qgetenv(variable);
    if (path.isEmpty()) return;
    if (*suffix) {
        const QFileInfo file(QString::fromLocal8Bit(path));
        path = file.dir()
                   .filePath(file.completeBaseName() + QString::fromUtf8(suffix) + QStringLiteral(".") +
                             file.suffix())
                   .toLocal8Bit();
    }
    QTest::qWait(500);  // let the figure canvases paint on a real display
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(path)).absolutePath());
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window.windowHandle())
        picture = window.windowHandle()->screen()->grabWindow(window.winId());
    if (picture.isNull()) picture = window.grab();
    EXPECT_TRUE(picture.save(QString::fromLocal8Bit(path))) << path.toStdString();
}

}  // namespace vorla::test_support
