#pragma once
// The output pane of a console: inputs with their prompts, streams, results, images, errors.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <nlohmann/json.hpp>

namespace vorla::ui::console {

/// How a piece of output looks.
enum class OutputStyle {
    Prompt,  ///< "In [n]: " and "Out[n]: "
    Input,   ///< the echoed source
    Stdout,
    Stderr,
    Result,
    Error,   ///< tracebacks
    Notice,  ///< the console's own remarks (refused messages, failures)
};

/// A read-only rich-text pane that only grows at its end, in the order things are appended. It
/// keeps the view at the bottom while the user has not scrolled up. Texts are shown as plain
/// text; ANSI colour sequences in them are removed.
class ConsoleOutputView : public QTextEdit {
    Q_OBJECT

public:
    explicit ConsoleOutputView(QWidget* parent = nullptr);

    /// Appends `text` as it is.
    void appendText(const QString& text, OutputStyle style);
    /// "In [count]: " and the first line of `code`; further lines after aligned "...: ".
    void appendInput(int count, const QString& code);
    /// "Out[count]: " and the bundle (see appendData); a multi-line text starts on its own line.
    void appendResult(int count, const nlohmann::json& data);
    /// A MIME bundle: the image/png picture when there is one (base64 PNG), else text/plain.
    /// A bundle with neither shows nothing.
    void appendData(const nlohmann::json& data);
    /// An error: its traceback lines, or "ename: evalue" when it has none.
    void appendError(const nlohmann::json& content);
    /// The console's own remark, on a line of its own.
    void appendNotice(const QString& text);
    /// A picture, on a line of its own, at its own size.
    void appendImage(const QImage& image);

    /// Starts a new line unless the output already ends with one.
    void ensureNewLine();

    /// The pictures shown so far (each is also kept in the document until it is cleared).
    int imageCount() const { return static_cast<int>(imageNames_.size()); }
    QImage image(int index) const;

    /// Empties the pane.
    void clearOutput();

private:
    void insert(const QString& text, OutputStyle style);

    // How far above the end the user may leave the view for it to follow the end still (pixels).
    static constexpr int kEndSlack = 4;
    bool atLineStart_ = true;
    bool followEnd_ = true;
    QStringList imageNames_;
    int imageSerial_ = 0;
};

/// `text` without ANSI escape sequences (colours, cursor moves).
QString stripAnsi(const QString& text);

}  // namespace vorla::ui::console
