#include "vorla/ui/widgets/glyvar.h"

#include <pybind11/embed.h>

#include <exception>
#include <string>
#include <string_view>

#include <QImage>
#include <QMessageBox>
#include <QSizePolicy>

#include "vorla/core/errors.h"
#include "vorla/python/error_translation.h"
#include "vorla/python/gil.h"

namespace py = pybind11;
using vorla::python::callPython;

namespace vorla::ui::widgets {
namespace {

py::module_ renderer() {
    return py::module_::import("vorla.ui.widgets.glyvar");
}

// Python's repr() of a text: the warning shows an error as Python would, Kind('message').
QString pythonTextRepr(const QString& text) {
    const QChar quote = text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'';
    QString out(quote);
    for (const QChar c : text) {
        if (c == u'\\' || c == quote) {
            out += u'\\';
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + quote;
}

QString describe(const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    const char* kind = error ? error->kindName() : "Exception";
    const auto* keyError = dynamic_cast<const KeyError*>(&e);
    const std::string message = keyError ? keyError->key() : std::string(e.what());
    return QString::fromUtf8(kind) + u'(' + pythonTextRepr(QString::fromStdString(message)) + u')';
}

}  // namespace

Glyvar::Glyvar(const QString& TeX, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags), TeX_(TeX) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    update();
}

void Glyvar::setTeX(const QString& TeX) {
    TeX_ = TeX;
    update();
}

void Glyvar::update() {
    try {
        setPixmap(TeX2QPixmap(TeX_));
        setAlignment(Qt::AlignCenter);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Warning"), describe(e));
    }
}

void Glyvar::useMathFontSet() {
    callPython([] { renderer(); });
}

QPixmap Glyvar::TeX2QPixmap(const QString& mathTeX, double fontsize) {
    const QImage image = callPython([&] {
        const py::tuple rendered = renderer().attr("render_rgba")(mathTeX.toStdString(), fontsize);
        const auto bytes = rendered[0].cast<std::string_view>();
        const py::tuple size = rendered[1];
        // Red, green, blue, alpha bytes, rows from the top. The conversion makes an image of
        // its own, which outlives the Python buffer.
        return QImage(reinterpret_cast<const uchar*>(bytes.data()), size[0].cast<int>(), size[1].cast<int>(),
                      QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_ARGB32);
    });
    return QPixmap::fromImage(image);
}

QByteArray Glyvar::TeX2svg(const QString& formula, double fontsize, double dpi) {
    return callPython([&] {
        const auto svg =
            renderer().attr("render_svg")(formula.toStdString(), fontsize, dpi).cast<std::string_view>();
        return QByteArray(svg.data(), static_cast<qsizetype>(svg.size()));
    });
}

}  // namespace vorla::ui::widgets
