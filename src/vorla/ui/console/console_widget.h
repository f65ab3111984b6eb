#pragma once
// The rich console widget of the console framework.

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "vorla/ui/console/console_history.h"
#include "vorla/ui/console/frontend_client.h"

class QAction;
class QEventLoop;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;

namespace vorla::ui::console {

class CompletionPopup;
class ConsoleOutputView;
class KernelManager;

/// A Jupyter console: an output pane over an input area with an "In [n]:" prompt.
///
/// What the user sees: each executed source as "In [n]: ..." with its stream output in order,
/// "Out[n]: " results, text/plain and image/png displays (pictures inline) and errors with their
/// traceback as plain text. Only the output of this console's own requests is shown, also when
/// other consoles share the kernel.
///
/// Keys in the input: Enter runs the input when the kernel says it is complete, otherwise it
/// starts a new line with the kernel's indent (a blank last line completes a block); while the
/// kernel is busy Enter only starts a new line (type-ahead). Shift+Enter always starts a new
/// line, Ctrl+Enter always runs. Up on the first line and Down on the last walk this console's
/// history. Tab completes (the common prefix inline, the matches in a list), or indents when only
/// blanks precede the cursor. Ctrl+C copies a selection, or else interrupts this console's
/// running request, as does the interrupt action. exit() and quit() in console code emit
/// closeRequested; the console itself closes nothing.
///
/// A kernel in another process is connected to from the event loop: the console says
/// "Connecting to F…" and then whether it could; code run meanwhile waits for the kernel. That
/// kernel may die or restart: the console says so ("The kernel died: ...", "Kernel restarted"),
/// keeps its output, and refuses code (with a remark) while no kernel is there to run it; the
/// input the user typed stays, also a line half typed for input() when its kernel goes.
///
/// The kernel connection is set after construction by the console framework: setKernelClient
/// (owned) and, for the in-process kernel, setKernelManager (not owned; it outlives the widget).
///
/// A request of the in-process kernel runs inside execute(), or, when it waited, later from the
/// kernel manager's queue (and input() waits inside it), while the GUI's events go on; so delete a
/// console with deleteLater(): a deferred deletion that arrives meanwhile waits until the
/// console's running request has ended. Deleting it directly from inside its request is not
/// allowed.
class ConsoleWidget : public QWidget {
    Q_OBJECT

public:
    explicit ConsoleWidget(QWidget* parent = nullptr);
    ~ConsoleWidget() override;

    /// The in-process kernel's manager, or nullptr for a console of a kernel in another process.
    KernelManager* kernel_manager() const { return kernelManager_; }
    void setKernelManager(KernelManager* manager) { kernelManager_ = manager; }

    /// The client through which this console talks to its kernel (owned), or nullptr.
    FrontendClient* kernel_client() const { return client_.get(); }
    /// Takes `client`, shows its kernel's output from now on and reads the next prompt number.
    void setKernelClient(std::unique_ptr<FrontendClient> client);

    /// Runs `source` in the console's kernel. No source: the text of the input area, which is
    /// then cleared. `hidden`: a silent request; it is neither echoed nor shown, nor counted, nor
    /// kept in the history. `interactive`: a source that the kernel finds incomplete is not run
    /// but left in the input area with a new line and the kernel's indent, for the user to
    /// finish. A request made while the kernel is busy waits and runs after the running one and
    /// the others before it, in the order of the calls (KernelManager). Throws
    /// vorla::RuntimeError when the console has no kernel or its kernel is gone, dead or
    /// restarting (the input area then keeps the text). Returns the id of the request handed
    /// over (requestEnded tells when it has ended), or 0 when none was: an interactive source
    /// that the kernel found incomplete.
    virtual FrontendClient::RequestId execute(const std::optional<QString>& source = std::nullopt,
                                              bool hidden = false, bool interactive = false);
    /// Whether request `id` of this console (an id execute returned) has not ended yet.
    bool isPending(FrontendClient::RequestId id) const { return client_ && client_->pending(id); }

    /// Interrupts this console's running request (the interrupt action does the same).
    void interruptKernel();
    QAction* interruptAction() const { return interruptAction_; }

    /// Offers completions for the input at its cursor (what Tab does).
    void complete();

    /// Empties the output pane.
    void clearOutput();

    /// Whether one of this console's execute requests runs or waits.
    bool isExecuting() const { return client_ && client_->executing(); }
    /// The number of the next "In [n]:" prompt.
    int promptNumber() const { return promptNumber_; }

    QString outputText() const;
    QString inputText() const;
    /// Replaces the input (the cursor goes to its end).
    void setInputText(const QString& text);

    const ConsoleHistory& history() const { return history_; }
    ConsoleOutputView* outputView() const { return output_; }
    QPlainTextEdit* inputEdit() const { return input_; }
    CompletionPopup* completionPopup() const { return popup_; }
    QLabel* promptLabel() const { return promptLabel_; }

Q_SIGNALS:
    /// exit() or quit() ran in this console; emitted from the event loop after the request.
    void closeRequested(bool keepKernel);
    /// One of this console's execute requests has returned, with its execution count and status
    /// ("ok", "error", "aborted").
    void executeFinished(int executionCount, const QString& status, bool hidden);
    /// Request `request` of this console (the id execute returned) has ended: it returned with
    /// any status (after its executeFinished), or it waited and could not be handed to the
    /// kernel. Requests still waiting when the console is deleted end without it.
    void requestEnded(quint64 request);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Postpones its own deferred deletion while a request of this console is on the call stack.
    bool event(QEvent* event) override;

private:
    bool handleKey(QKeyEvent* key);
    void handleEnter(bool force);
    void walkHistory(bool back);
    void insertCompletion(const QString& match);
    void showIopub(const nlohmann::json& message, MessageOrigin origin);
    void showReply(const nlohmann::json& reply, bool silent);
    void readPromptNumber();
    std::string readLine(const std::string& prompt, bool password);
    void updatePrompt();
    void updateActions();
    void leaveCall();
    /// Whether a request of this console is on the call stack: inside execute() or input(), or
    /// run by the client from the kernel manager's queue.
    bool requestOnStack() const { return callDepth_ > 0 || (client_ && client_->runningOnStack()); }
    void deleteIfPostponed();

    KernelManager* kernelManager_ = nullptr;  // not owned: it outlives the console
    std::unique_ptr<FrontendClient> client_;
    ConsoleOutputView* output_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QLabel* promptLabel_ = nullptr;
    CompletionPopup* popup_ = nullptr;
    QAction* interruptAction_ = nullptr;
    ConsoleHistory history_;
    int promptNumber_ = 1;
    int completionStart_ = 0;  // UTF-16 range of the input that a chosen completion replaces
    int completionEnd_ = 0;
    int callDepth_ = 0;  // requests of this console on the call stack
    bool deleteWhenIdle_ = false;
    bool settingInput_ = false;
    QEventLoop* inputLoop_ = nullptr;  // while input() waits for a line
    // How the wait of input() ended (the exit code of inputLoop_).
    static constexpr int kInputEntered = 0;
    static constexpr int kInputInterrupted = 1;  // the line is empty
    static constexpr int kInputKernelGone = 2;   // no line is sent; what was typed stays
};

}  // namespace vorla::ui::console
