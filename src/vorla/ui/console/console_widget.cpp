#include "vorla/ui/console/console_widget.h"

#include <QAction>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "vorla/core/errors.h"
#include "vorla/ui/console/completion_popup.h"
#include "vorla/ui/console/console_output.h"
#include "vorla/ui/console/kernel_manager.h"

namespace vorla::ui::console {
namespace {

// The kernel gives the indent of the next line as a text (protocol 5.x) or a count of blanks.
QString indentOf(const nlohmann::json& reply) {
    auto it = reply.find("indent");
    if (it == reply.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer()) return QString(std::max(0, it->get<int>()), QLatin1Char(' '));
    return {};
}

QString typeOf(const nlohmann::json& message) {
    return QString::fromStdString(message.value("/header/msg_type"_json_pointer, std::string()));
}

}  // namespace

ConsoleWidget::ConsoleWidget(QWidget* parent) : QWidget(parent) {
    output_ = new ConsoleOutputView(this);
    input_ = new QPlainTextEdit(this);
    input_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    input_->setTabChangesFocus(false);
    input_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    input_->installEventFilter(this);
    output_->installEventFilter(this);
    promptLabel_ = new QLabel(this);
    promptLabel_->setFont(input_->font());
    promptLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    popup_ = new CompletionPopup(this);
    connect(popup_, &CompletionPopup::chosen, this, &ConsoleWidget::insertCompletion);

    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->addWidget(promptLabel_);
    inputRow->addWidget(input_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(output_, 4);
    layout->addLayout(inputRow, 1);
    setFocusProxy(input_);

    // The input grows with its lines, up to about ten.
    connect(input_->document(), &QTextDocument::contentsChanged, this, [this] {
        const int lines = std::clamp(input_->document()->blockCount(), 1, 10);
        const int height = lines * input_->fontMetrics().lineSpacing() + 2 * input_->frameWidth() + 8;
        if (input_->height() != height || input_->minimumHeight() != height) input_->setFixedHeight(height);
        if (!settingInput_) history_.reset();
    });
    Q_EMIT input_->document()->contentsChanged();

    interruptAction_ = new QAction(tr("Interrupt"), this);
    interruptAction_->setToolTip(tr("Interrupt the code running in this console"));
    connect(interruptAction_, &QAction::triggered, this, &ConsoleWidget::interruptKernel);
    auto* clearAction = new QAction(tr("Clear"), this);
    connect(clearAction, &QAction::triggered, this, &ConsoleWidget::clearOutput);
    output_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(output_, &QWidget::customContextMenuRequested, this, [this, clearAction](const QPoint& at) {
        std::unique_ptr<QMenu> menu(output_->createStandardContextMenu(at));
        menu->addSeparator();
        menu->addAction(interruptAction_);
        menu->addAction(clearAction);
        menu->exec(output_->viewport()->mapToGlobal(at));
    });
    updatePrompt();
    updateActions();
}

ConsoleWidget::~ConsoleWidget() {
    if (inputLoop_) inputLoop_->exit(kInputInterrupted);
}

void ConsoleWidget::setKernelClient(std::unique_ptr<FrontendClient> client) {
    client_ = std::move(client);
    if (!client_) return;
    connect(client_.get(), &FrontendClient::iopubReceived, this, &ConsoleWidget::showIopub);
    connect(client_.get(), &FrontendClient::executeReplied, this, &ConsoleWidget::showReply);
    connect(client_.get(), &FrontendClient::requestEnded, this, &ConsoleWidget::requestEnded);
    // A request that waited ends outside execute(): a deletion postponed during it happens now.
    connect(client_.get(), &FrontendClient::requestEnded, this, &ConsoleWidget::deleteIfPostponed);
    connect(client_.get(), &FrontendClient::exitRequested, this, [this](bool keepKernel) {
        // Queued: the host may delete this console in its slot, and the request that asked is
        // still on the call stack.
        QMetaObject::invokeMethod(
            this, [this, keepKernel] { Q_EMIT closeRequested(keepKernel); }, Qt::QueuedConnection);
    });
    connect(client_.get(), &FrontendClient::messageRefused, this,
            [this](const QString& channel, const QString& why) {
                output_->appendNotice(tr("Refused a message on the %1 channel: %2").arg(channel, why));
            });
    connect(client_.get(), &FrontendClient::requestFailed, this, [this](const QString& why) {
        output_->appendNotice(tr("A waiting request could not run: %1").arg(why));
        updateActions();
    });
    connect(client_.get(), &FrontendClient::kernelDied, this, [this](const QString& reason) {
        output_->appendNotice(tr("The kernel died: %1.").arg(reason));
        if (inputLoop_) inputLoop_->exit(kInputKernelGone);  // nobody awaits the line any more
        updateActions();
    });
    connect(client_.get(), &FrontendClient::kernelConnected, this, [this] {
        output_->appendNotice(tr("Connected to %1.").arg(client_->kernelLocation()));
        readPromptNumber();
        updateActions();
    });
    connect(client_.get(), &FrontendClient::connectionFailed, this, [this](const QString& reason) {
        output_->appendNotice(tr("The console could not connect: %1.").arg(reason));
        updateActions();
    });
    connect(client_.get(), &FrontendClient::kernelReturned, this, [this](bool restarted) {
        if (!restarted) {
            output_->appendNotice(tr("The kernel answers again."));
            return;
        }
        output_->appendNotice(tr("Kernel restarted"));
        promptNumber_ = 1;
        updatePrompt();
        readPromptNumber();
    });
    client_->setInputHandler(
        [this](const std::string& prompt, bool password) { return readLine(prompt, password); });
    if (client_->kernelState() == KernelState::Connecting) {
        // Connecting goes on from the event loop; kernelConnected reads the prompt number.
        output_->appendNotice(tr("Connecting to %1…").arg(client_->kernelLocation()));
        return;
    }
    readPromptNumber();
}

void ConsoleWidget::readPromptNumber() {
    // A silent empty request answers with the kernel's execution count, which other consoles
    // may have advanced: the prompt shows the next one.
    if (client_->busy()) return;
    try {
        client_->execute(std::string(), /*silent=*/true, /*storeHistory=*/false);
    } catch (const Error&) {
        // A kernel that is gone keeps the prompt; its next request reports the failure.
    }
}

FrontendClient::RequestId ConsoleWidget::execute(const std::optional<QString>& source, bool hidden,
                                                 bool interactive) {
    if (!client_) throw RuntimeError("the console has no kernel");
    const bool fromInput = !source.has_value();
    QString code = fromInput ? input_->toPlainText() : *source;
    ++callDepth_;
    struct Leave {
        ConsoleWidget* widget;
        ~Leave() { widget->leaveCall(); }
    } leave{this};
    if (interactive && !client_->busy()) {
        nlohmann::json reply;
        try {
            reply = client_->isComplete(code.toStdString());
        } catch (const Error&) {
            reply = {{"status", "unknown"}};  // run it; the kernel reports what is wrong
        }
        if (reply.value("status", "") == "incomplete") {
            if (fromInput) {
                input_->textCursor().insertText(QStringLiteral("\n") + indentOf(reply));
            } else {
                setInputText(code + QStringLiteral("\n") + indentOf(reply));
            }
            return 0;
        }
    }
    if (fromInput) {
        settingInput_ = true;
        input_->clear();
        settingInput_ = false;
    }
    popup_->hide();
    FrontendClient::RequestId request = 0;
    try {
        request = client_->execute(code.toStdString(), hidden, !hidden);
    } catch (const Error&) {
        if (fromInput) setInputText(code);  // not run: the user keeps it
        throw;
    }
    if (!hidden) history_.add(code);
    updateActions();
    return request;
}

void ConsoleWidget::leaveCall() {
    --callDepth_;
    updateActions();
    deleteIfPostponed();
}

void ConsoleWidget::deleteIfPostponed() {
    if (deleteWhenIdle_ && !requestOnStack()) deleteLater();
}

void ConsoleWidget::showIopub(const nlohmann::json& message, MessageOrigin origin) {
    const QString type = typeOf(message);
    const nlohmann::json& content = message["content"];
    if (type == QLatin1String("execute_input")) {
        const int count = content.value("execution_count", 0);
        promptNumber_ = std::max(promptNumber_, count + 1);
        updatePrompt();
        if (origin == MessageOrigin::Own) {
            output_->appendInput(count, QString::fromStdString(content.value("code", "")));
        }
        return;
    }
    if (type == QLatin1String("status")) {
        updateActions();
        return;
    }
    if (origin != MessageOrigin::Own) return;
    if (type == QLatin1String("stream")) {
        const bool isErr = content.value("name", "stdout") == "stderr";
        output_->appendText(QString::fromStdString(content.value("text", "")),
                            isErr ? OutputStyle::Stderr : OutputStyle::Stdout);
    } else if (type == QLatin1String("execute_result")) {
        output_->appendResult(content.value("execution_count", 0),
                              content.value("data", nlohmann::json::object()));
    } else if (type == QLatin1String("display_data") || type == QLatin1String("update_display_data")) {
        output_->appendData(content.value("data", nlohmann::json::object()));
    } else if (type == QLatin1String("error")) {
        output_->appendError(content);
    }
}

void ConsoleWidget::showReply(const nlohmann::json& reply, bool silent) {
    // A request that ends because its kernel went away (a restart) while input() waits: the
    // kernel it was typed for awaits no line.
    if (inputLoop_ && client_->kernelState() != KernelState::Alive) inputLoop_->exit(kInputKernelGone);
    const int count = reply.value("execution_count", 0);
    // A silent request is not counted: its count is that of the last counted one.
    promptNumber_ = std::max(promptNumber_, count + 1);
    const QString status = QString::fromStdString(reply.value("status", ""));
    // A request that ends because its kernel died or restarted has been explained already.
    if (status == QLatin1String("aborted") && client_->kernelState() == KernelState::Alive) {
        output_->appendNotice(tr("The request was aborted."));
    }
    updatePrompt();
    updateActions();
    Q_EMIT executeFinished(count, status, silent);
}

void ConsoleWidget::updatePrompt() {
    if (inputLoop_) return;  // "Input:" stays while input() waits (other consoles may run code)
    promptLabel_->setText(QStringLiteral("In [%1]:").arg(promptNumber_));
}

void ConsoleWidget::updateActions() {
    interruptAction_->setEnabled(isExecuting());
}

void ConsoleWidget::interruptKernel() {
    if (inputLoop_) inputLoop_->exit(kInputInterrupted);  // the interrupt strikes once input() has returned
    if (client_ && client_->executing()) client_->interrupt();
}

void ConsoleWidget::clearOutput() {
    output_->clearOutput();
}

QString ConsoleWidget::outputText() const {
    return output_->toPlainText();
}

QString ConsoleWidget::inputText() const {
    return input_->toPlainText();
}

void ConsoleWidget::setInputText(const QString& text) {
    settingInput_ = true;
    input_->setPlainText(text);
    input_->moveCursor(QTextCursor::End);
    settingInput_ = false;
}

bool ConsoleWidget::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && requestOnStack()) {
        deleteWhenIdle_ = true;
        return true;
    }
    return QWidget::event(event);
}

bool ConsoleWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == input_ || watched == output_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == output_) {
            if (key->matches(QKeySequence::Copy) && !output_->textCursor().hasSelection()) {
                interruptKernel();
                return true;
            }
            return false;
        }
        return handleKey(key);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vorla::ui::console
