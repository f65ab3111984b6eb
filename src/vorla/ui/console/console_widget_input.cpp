// The input side of ConsoleWidget: keys, history, completion and input() of console code.
#include <QEventLoop>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>

#include "vorla/core/errors.h"
#include "vorla/ui/console/completion_popup.h"
#include "vorla/ui/console/console_output.h"
#include "vorla/ui/console/console_widget.h"

namespace vorla::ui::console {
namespace {

// Counts the code points left of a UTF-16 offset, for the position sent to the kernel: in "😀x"
// offset 3 gives 2, as the emoji takes two units.
int toCodePoints(const QString& text, int utf16) {
    return static_cast<int>(text.left(utf16).toUcs4().size());
}

// Jupyter counts cursor positions in Unicode code points, QString in UTF-16 units.
int toUtf16(const QString& text, int codePoints) {
    // Walks whole characters, so the result never splits a surrogate pair: for "😀x" and 2 code
    // points, units goes 0, 2, 3. A count beyond the text stops at its end, and a negative one
    // gives 0.
    int units = 0;
    for (int seen = 0; seen < codePoints && units < text.size(); ++seen) {
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    }
    return units;
}

// Shortens the first word against each of the others, so "print" and "private" leave "pri". An
// empty list gives an empty string.
QString commonPrefix(const QStringList& words) {
    if (words.isEmpty()) return {};
    QString prefix = words.first();
    for (const QString& word : words) {
        qsizetype n = 0;
        while (n < prefix.size() && n < word.size() && prefix.at(n) == word.at(n)) ++n;
        prefix.truncate(n);
    }
    return prefix;
}

bool isEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

// Returns true when the key is used up here and false when the editor should handle it. The order
// of the checks matters: an open completion list takes its keys first, then a waiting input()
// takes Enter, and only then does Enter mean running code.
bool ConsoleWidget::handleKey(QKeyEvent* key) {
    // Keypad keys carry this modifier, and so do the arrow keys on macOS; left in, it would fail
    // the NoModifier comparisons below.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (popup_->isVisible()) {
        switch (key->key()) {
            case Qt::Key_Up:
                popup_->moveSelection(-1);
                return true;
            case Qt::Key_Down:
                popup_->moveSelection(1);
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                popup_->acceptCurrent();
                return true;
            case Qt::Key_Escape:
                popup_->hide();
                return true;
            default:
                popup_->hide();  // typing on ends the choice; the key goes to the input
                break;
        }
    }
    // Only ends the wait: the text stays in the input area, where readLine() picks it up once its
    // loop has returned. Modifiers make no difference here.
    if (inputLoop_ && isEnter(key)) {
        inputLoop_->exit(kInputEntered);
        return true;
    }
    if (isEnter(key)) {
        // Shift is tested before Ctrl, so Ctrl+Shift+Enter starts a new line and runs nothing.
        if (mods & Qt::ShiftModifier) {
            input_->textCursor().insertText(QStringLiteral("\n"));
        } else {
            handleEnter(mods & Qt::ControlModifier);
        }
        return true;
    }
    if (key->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        const QTextCursor cursor = input_->textCursor();
        // Only the current line up to the cursor counts: after "x = " Tab completes, while at the
        // start of a line or within its indent it inserts four spaces.
        const QString before = cursor.block().text().left(cursor.positionInBlock());
        if (before.trimmed().isEmpty()) {
            input_->textCursor().insertText(QStringLiteral("    "));
        } else {
            complete();
        }
        return true;
    }
    // On any other line the key falls through to the editor, which moves the cursor. Lines are
    // text blocks here, so a long wrapped line counts as one.
    if (key->key() == Qt::Key_Up && mods == Qt::NoModifier && input_->textCursor().blockNumber() == 0) {
        walkHistory(true);
        return true;
    }
    if (key->key() == Qt::Key_Down && mods == Qt::NoModifier &&
        input_->textCursor().blockNumber() == input_->document()->blockCount() - 1) {
        walkHistory(false);
        return true;
    }
    // A selection in the input wins over one in the output; only when neither exists does the
    // shortcut interrupt.
    if (key->matches(QKeySequence::Copy)) {
        if (input_->textCursor().hasSelection()) return false;  // the editor copies
        if (output_->textCursor().hasSelection()) {
            output_->copy();
        } else {
            interruptKernel();
        }
        return true;
    }
    return false;
}

// `force` (Ctrl+Enter) skips the completeness check and also hands code over while the kernel is
// busy, where it waits its turn.
void ConsoleWidget::handleEnter(bool force) {
    if (!client_) return;
    // Code for a kernel that cannot take it is refused; the input stays for later.
    switch (client_->kernelState()) {
        case KernelState::NotConnected:
            output_->appendNotice(tr("No kernel is connected: the code was not run."));
            return;
        case KernelState::Dead:
            output_->appendNotice(tr("The kernel has died: the code was not run."));
            return;
        case KernelState::Restarting:
            output_->appendNotice(tr("The kernel is restarting: the code was not run."));
            return;
        case KernelState::Connecting:  // busy: the code waits for the kernel
        case KernelState::Alive:
            break;
    }
    // No question can reach a busy kernel: Enter then only starts a line (type-ahead).
    if (client_->busy() && !force) {
        input_->textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    // Runs from a key event, and exceptions must not travel through Qt's event delivery, so a
    // refusal by execute() ends here as a notice.
    try {
        execute(std::nullopt, false, /*interactive=*/!force);
    } catch (const Error& e) {
        output_->appendNotice(tr("The code was not run: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The current text is passed along only when going back. Without an entry in that direction, input
// and cursor stay as they are.
void ConsoleWidget::walkHistory(bool back) {
    const std::optional<QString> entry = back ? history_.previous(input_->toPlainText()) : history_.next();
    if (!entry) return;
    // Stays set for the whole replacement, because setPlainText() emits its change signals before
    // it returns.
    settingInput_ = true;
    input_->setPlainText(*entry);
    // Going back puts the cursor on the first line, so that Up goes on walking; going forward,
    // on the last.
    input_->moveCursor(back ? QTextCursor::Start : QTextCursor::End);
    if (back) input_->moveCursor(QTextCursor::EndOfLine);
    settingInput_ = false;
}

void ConsoleWidget::complete() {
    if (!client_ || client_->busy()) return;
    // The request and the range of the reply both refer to this snapshot of the text, so every
    // conversion of positions uses it too.
    const QString text = input_->toPlainText();
    const int cursor = input_->textCursor().position();
    nlohmann::json reply;
    try {
        reply = client_->complete(text.toStdString(), toCodePoints(text, cursor));
    } catch (const Error&) {
        return;  // no completion from a kernel that cannot answer now
    }
    QStringList matches;
    for (const nlohmann::json& match : reply.value("matches", nlohmann::json::array())) {
        if (match.is_string()) matches << QString::fromStdString(match.get<std::string>());
    }
    // Done before counting, so that a match reported twice is inserted directly instead of opening
    // a list.
    matches.removeDuplicates();
    if (matches.isEmpty()) return;
    // Without a range in the reply, both ends fall back to the cursor, and a match is inserted
    // there without replacing anything.
    completionStart_ = toUtf16(text, reply.value("cursor_start", toCodePoints(text, cursor)));
    completionEnd_ = toUtf16(text, reply.value("cursor_end", toCodePoints(text, cursor)));
    if (matches.size() == 1) {
        insertCompletion(matches.first());
        return;
    }
    const QString typed = text.mid(completionStart_, completionEnd_ - completionStart_);
    const QString prefix = commonPrefix(matches);
    // Extends the input only if the prefix continues what was typed: "pr" with "print" and
    // "private" becomes "pri". A prefix that differs from the typed text, for instance in case,
    // changes nothing until the user chooses.
    if (prefix.size() > typed.size() && prefix.startsWith(typed)) {
        QTextCursor edit = input_->textCursor();
        edit.setPosition(completionStart_);
        edit.setPosition(completionEnd_, QTextCursor::KeepAnchor);
        edit.insertText(prefix);
        input_->setTextCursor(edit);
        // The range must grow with the inserted prefix ("pri" moves the end from 2 to 3), or a
        // match chosen later would leave the extra letters behind it.
        completionEnd_ = completionStart_ + static_cast<int>(prefix.size());
    }
    const QRect at = input_->cursorRect();
    popup_->showMatches(matches, input_->viewport()->mapTo(this, at.topLeft()));
}

void ConsoleWidget::insertCompletion(const QString& match) {
    QTextCursor edit = input_->textCursor();
    const int length = static_cast<int>(input_->toPlainText().size());
    // The range was stored when the list was made; clamping keeps it inside the text if that has
    // become shorter, since QTextCursor ignores positions beyond the end.
    edit.setPosition(std::min(completionStart_, length));
    edit.setPosition(std::min(completionEnd_, length), QTextCursor::KeepAnchor);
    edit.insertText(match);
    input_->setTextCursor(edit);
}

// Serves input() by blocking its caller in a nested event loop while the GUI goes on. The input
// area is lent to the answer and the user's draft is put back afterwards. Passwords use a modal
// dialog instead, so they are not echoed to the output; cancelling it gives an empty line.
std::string ConsoleWidget::readLine(const std::string& prompt, bool password) {
    const QString shownPrompt = QString::fromStdString(prompt);
    if (password) {
        bool ok = false;
        const QString value =
            QInputDialog::getText(this, tr("Input"), shownPrompt, QLineEdit::Password, {}, &ok);
        return ok ? value.toStdString() : std::string();
    }
    output_->appendText(shownPrompt, OutputStyle::Stdout);
    const QString draft = input_->toPlainText();
    setInputText(QString());
    promptLabel_->setText(tr("Input:"));
    input_->setFocus();
    QPointer<ConsoleWidget> self(this);
    QEventLoop loop;
    inputLoop_ = &loop;
    // Makes requestOnStack() true during the wait, so a deferred deletion of the console is
    // postponed; leaveCall() is its counterpart after the loop.
    ++callDepth_;
    const int end = loop.exec();
    // The widget may have been destroyed during the loop, so no member may be touched before this
    // check.
    if (!self) return {};
    inputLoop_ = nullptr;
    leaveCall();
    if (end == kInputKernelGone) {
        // As with code the kernel cannot take, the text stays, after the draft it had replaced.
        const QString typed = input_->toPlainText();
        // The newline goes in only between two non-empty parts: "a = 1" and "yes" become two
        // lines, while a lone part stays unchanged.
        setInputText(draft.isEmpty() || typed.isEmpty() ? draft + typed
                                                        : draft + QStringLiteral("\n") + typed);
        updatePrompt();
        return {};
    }
    // An interrupted wait yields an empty line even if something had been typed.
    const QString line = end == kInputEntered ? input_->toPlainText() : QString();
    output_->appendText(line + QStringLiteral("\n"), OutputStyle::Input);
    setInputText(draft);
    updatePrompt();
    return line.toStdString();
}

}  // namespace vorla::ui::console
