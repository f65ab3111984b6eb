#include "vorla/ui/console/console_output.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace vorla::ui::console {
namespace {

QColor colourOf(OutputStyle style) {
    switch (style) {
        case OutputStyle::Prompt:
            return QColor(0x1f, 0x5f, 0xbf);
        case OutputStyle::Input:
            return QColor(0x20, 0x20, 0x20);
        case OutputStyle::Stderr:
            return QColor(0xb0, 0x00, 0x00);
        case OutputStyle::Error:
            return QColor(0xc0, 0x00, 0x00);
        case OutputStyle::Notice:
            return QColor(0x80, 0x80, 0x80);
        case OutputStyle::Result:
        case OutputStyle::Stdout:
            break;
    }
    return QColor(0x00, 0x00, 0x00);
}

QString textOf(const nlohmann::json& data, const char* mime) {
    auto it = data.find(mime);
    if (it == data.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Some kernels split long texts into a list of lines.
    QString joined;
    if (it->is_array()) {
        for (const nlohmann::json& line : *it) {
            if (line.is_string()) joined += QString::fromStdString(line.get<std::string>());
        }
    }
    return joined;
}

QImage pngOf(const nlohmann::json& data) {
    const QString base64 = textOf(data, "image/png");
    if (base64.isEmpty()) return {};
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG");
}

}  // namespace

QString stripAnsi(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9;?]*[ -/]*[@-~]|\x1b[@-Z\\\\-_]"));
    if (!text.contains(QChar(0x1b))) return text;
    QString cleaned = text;
    cleaned.remove(escape);
    return cleaned;
}

ConsoleOutputView::ConsoleOutputView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Whether the view follows the end is decided by where the user leaves it, not by where a
    // change of size leaves it: when the pane shrinks (the input below grows with a multi-line
    // cell) the range grows under an unchanged value, which is no scrolling up.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { followEnd_ = value >= bar->maximum() - kEndSlack; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followEnd_) bar->setValue(maximum);
    });
}

void ConsoleOutputView::insert(const QString& text, OutputStyle style) {
    if (text.isEmpty()) return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colourOf(style));
    if (style == OutputStyle::Notice) format.setFontItalic(true);
    cursor.insertText(text, format);
    atLineStart_ = text.endsWith(QLatin1Char('\n'));
    if (followEnd_) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConsoleOutputView::appendText(const QString& text, OutputStyle style) {
    insert(stripAnsi(text), style);
}

void ConsoleOutputView::ensureNewLine() {
    if (!atLineStart_) insert(QStringLiteral("\n"), OutputStyle::Stdout);
}

void ConsoleOutputView::appendInput(int count, const QString& code) {
    ensureNewLine();
    const QString prompt = QStringLiteral("In [%1]: ").arg(count);
    const QString continuation = QString(prompt.size() - 5, QLatin1Char(' ')) + QStringLiteral("...: ");
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        insert(i == 0 ? prompt : continuation, OutputStyle::Prompt);
        insert(lines[i] + QLatin1Char('\n'), OutputStyle::Input);
    }
}

void ConsoleOutputView::appendResult(int count, const nlohmann::json& data) {
    ensureNewLine();
    insert(QStringLiteral("Out[%1]: ").arg(count), OutputStyle::Prompt);
    const QImage picture = pngOf(data);
    if (!picture.isNull()) {
        appendImage(picture);
        return;
    }
    const QString text = stripAnsi(textOf(data, "text/plain"));
    if (text.contains(QLatin1Char('\n'))) insert(QStringLiteral("\n"), OutputStyle::Result);
    insert(text, OutputStyle::Result);
    ensureNewLine();
}

void ConsoleOutputView::appendData(const nlohmann::json& data) {
    const QImage picture = pngOf(data);
    if (!picture.isNull()) {
        appendImage(picture);
        return;
    }
    const QString text = stripAnsi(textOf(data, "text/plain"));
    if (text.isEmpty()) return;
    ensureNewLine();
    insert(text, OutputStyle::Result);
    ensureNewLine();
}

void ConsoleOutputView::appendError(const nlohmann::json& content) {
    ensureNewLine();
    QStringList lines;
    if (auto tb = content.find("traceback"); tb != content.end() && tb->is_array()) {
        for (const nlohmann::json& line : *tb) {
            if (line.is_string()) lines << stripAnsi(QString::fromStdString(line.get<std::string>()));
        }
    }
    if (lines.isEmpty()) {
        lines << QString::fromStdString(content.value("ename", "Error")) + QStringLiteral(": ") +
                     QString::fromStdString(content.value("evalue", ""));
    }
    insert(lines.join(QLatin1Char('\n')), OutputStyle::Error);
    ensureNewLine();
}

void ConsoleOutputView::appendNotice(const QString& text) {
    ensureNewLine();
    insert(text, OutputStyle::Notice);
    ensureNewLine();
}

void ConsoleOutputView::appendImage(const QImage& picture) {
    if (picture.isNull()) return;
    ensureNewLine();
    const QString name = QStringLiteral("console-image-%1").arg(++imageSerial_);
    document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    imageNames_ << name;
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
    atLineStart_ = false;
    ensureNewLine();
}

QImage ConsoleOutputView::image(int index) const {
    if (index < 0 || index >= imageNames_.size()) return {};
    return document()->resource(QTextDocument::ImageResource, QUrl(imageNames_.at(index))).value<QImage>();
}

void ConsoleOutputView::clearOutput() {
    clear();
    imageNames_.clear();
    atLineStart_ = true;
    followEnd_ = true;
}

}  // namespace vorla::ui::console
