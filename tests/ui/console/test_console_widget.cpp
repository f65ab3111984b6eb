// The framework's console widget on the in-process kernel, driven through its keys as a user
// would: prompts, output, errors, multi-line input, history, completion, interrupt, pictures,
// input(), exit(), and consoles sharing the kernel.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include "console_environment.h"
#include "vorla/ui/console/completion_popup.h"
#include "vorla/ui/console/console_output.h"

namespace vorla::ui::console {
namespace {

using testing::evaluate;
using testing::makeConsole;
using testing::run;
using testing::waitUntil;

// A cell that keeps the kernel busy for about 0.3 s in small sleeps, so that the busy tick runs.
constexpr const char* kSlowCell = "import time\nfor _ in range(30):\n    time.sleep(0.01)\n";

class ConsoleWidgetTest : public ::testing::Test {
protected:
    std::unique_ptr<ConsoleWidget> console = makeConsole<ConsoleWidget>();

    QPlainTextEdit* input() const { return console->inputEdit(); }
    void type(const QString& text) const { QTest::keyClicks(input(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(input(), key, modifiers);
    }
    QString out() const { return console->outputText(); }
};

TEST_F(ConsoleWidgetTest, ShowsPromptsStreamsAndResults) {
    const int n = console->promptNumber();
    EXPECT_EQ(console->promptLabel()->text(), QStringLiteral("In [%1]:").arg(n));
    console->execute(QStringLiteral("print(1)"));
    EXPECT_EQ(out(), QStringLiteral("In [%1]: print(1)\n1\n").arg(n));
    console->execute(QStringLiteral("1+1"));
    EXPECT_EQ(out(), QStringLiteral("In [%1]: print(1)\n1\nIn [%2]: 1+1\nOut[%2]: 2\n").arg(n).arg(n + 1));
    EXPECT_EQ(console->promptNumber(), n + 2);
    EXPECT_EQ(console->promptLabel()->text(), QStringLiteral("In [%1]:").arg(n + 2));
}

TEST_F(ConsoleWidgetTest, KeepsTheOrderOfStdoutAndStderrAndAlignsContinuationLines) {
    const int n = console->promptNumber();
    console->execute(
        QStringLiteral("import sys\nprint('out1')\nprint('err', file=sys.stderr)\nprint('out2')"));
    const QString prompt = QStringLiteral("In [%1]: ").arg(n);
    const QString more = QString(prompt.size() - 5, QLatin1Char(' ')) + QStringLiteral("...: ");
    EXPECT_EQ(out(), prompt + "import sys\n" + more + "print('out1')\n" + more +
                         "print('err', file=sys.stderr)\n" + more + "print('out2')\nout1\nerr\nout2\n");
}

TEST_F(ConsoleWidgetTest, ShowsErrorsWithTheirPlainTracebackAndClassName) {
    nlohmann::json reply;
    QObject::connect(console->kernel_client(), &FrontendClient::executeReplied,
                     [&](const nlohmann::json& content, bool) { reply = content; });
    console->execute(QStringLiteral("undefined_name + 1"));
    EXPECT_EQ(reply.value("ename", ""), "NameError");
    EXPECT_TRUE(out().contains(QStringLiteral("Traceback (most recent call last)"))) << out().toStdString();
    EXPECT_TRUE(out().contains(QStringLiteral("----> 1 undefined_name + 1")));
    EXPECT_TRUE(out().endsWith(QStringLiteral("NameError: name 'undefined_name' is not defined\n")));
    EXPECT_FALSE(out().contains(QChar(0x1b))) << "no colour codes";
}

TEST_F(ConsoleWidgetTest, EnterRunsOnlyCompleteInput) {
    type(QStringLiteral("for i in range(3):"));
    press(Qt::Key_Return);
    EXPECT_EQ(console->inputText(), QStringLiteral("for i in range(3):\n    "));
    type(QStringLiteral("print(i * 10)"));
    press(Qt::Key_Return);
    EXPECT_EQ(console->inputText(), QStringLiteral("for i in range(3):\n    print(i * 10)\n    "));
    EXPECT_TRUE(out().isEmpty()) << "nothing ran yet";
    press(Qt::Key_Return);  // a blank last line ends the block
    EXPECT_EQ(console->inputText(), QString());
    EXPECT_TRUE(out().endsWith(QStringLiteral("0\n10\n20\n"))) << out().toStdString();
}

// The input grows with a multi-line cell and shrinks once it has run: the output pane shrinks and
// grows with it, and must keep its end in view all the same.
TEST_F(ConsoleWidgetTest, TheOutputFollowsItsEndAfterAMultiLineCell) {
    ConsoleOutputView* view = console->outputView();
    QScrollBar* bar = view->verticalScrollBar();
    // The end is in view when the last line of the output lies inside the viewport.
    const auto endInView = [&] {
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        const QRect line = view->cursorRect(end);
        return bar->value() == bar->maximum() && line.bottom() <= view->viewport()->height() &&
               line.top() >= 0;
    };
    console->execute(QStringLiteral("for n in range(60):\n    print('line', n)"));
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && endInView(); })) << "a full pane, at its end";

    struct Cell {
        const char* name;
        QStringList lines;  // typed one by one, each followed by Enter
        QString lastOutput;
    };
    const Cell cells[] = {
        {"multi-line", {"for i in range(2):", "print(i)", ""}, "0\n1\n"},
        {"single-line after it", {"print('single')"}, "single\n"},
        {"multi-line again", {"if True:", "print('block')", ""}, "block\n"},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        for (const QString& line : cell.lines) {
            type(line);
            press(Qt::Key_Return);
            // As between a user's keys: the layout gives the grown input its room.
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(out().endsWith(cell.lastOutput)) << out().toStdString();
        EXPECT_TRUE(waitUntil(endInView, 5000)) << "scrolled to " << bar->value() << " of " << bar->maximum();
    }

    bar->setValue(0);  // the user reads further up: the view stays there
    type(QStringLiteral("print('below')"));
    press(Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(out().endsWith(QStringLiteral("below\n")));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ConsoleWidgetTest, ShiftEnterStartsALineAndCtrlEnterRuns) {
    type(QStringLiteral("x_shift = 5"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(console->inputText(), QStringLiteral("x_shift = 5\n"));
    EXPECT_EQ(evaluate("'x_shift' in globals()"), "False");
    press(Qt::Key_Return);
    EXPECT_EQ(evaluate("x_shift"), "5");

    QString status;
    QObject::connect(console.get(), &ConsoleWidget::executeFinished, [&](int, const QString& s, bool hidden) {
        if (!hidden) status = s;
    });
    type(QStringLiteral("for j in range(2):"));
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(status, QStringLiteral("error")) << "an incomplete block run by force is a syntax error";
    EXPECT_EQ(console->inputText(), QString());
}

TEST_F(ConsoleWidgetTest, UpAndDownWalkThisConsolesHistory) {
    type(QStringLiteral("hist_a = 1"));
    press(Qt::Key_Return);
    type(QStringLiteral("hist_b = 2"));
    press(Qt::Key_Return);
    type(QStringLiteral("draft"));
    press(Qt::Key_Up);
    EXPECT_EQ(console->inputText(), QStringLiteral("hist_b = 2"));
    press(Qt::Key_Up);
    EXPECT_EQ(console->inputText(), QStringLiteral("hist_a = 1"));
    press(Qt::Key_Up);
    EXPECT_EQ(console->inputText(), QStringLiteral("hist_a = 1"));
    press(Qt::Key_Down);
    EXPECT_EQ(console->inputText(), QStringLiteral("hist_b = 2"));
    press(Qt::Key_Down);
    EXPECT_EQ(console->inputText(), QStringLiteral("draft"));

    // Up moves within a multi-line input before it reaches the history.
    console->setInputText(QStringLiteral("line1\nline2"));
    press(Qt::Key_Up);
    EXPECT_EQ(console->inputText(), QStringLiteral("line1\nline2"));
    press(Qt::Key_Up);
    EXPECT_EQ(console->inputText(), QStringLiteral("hist_b = 2"));

    auto other = makeConsole<ConsoleWidget>();
    other->setInputText(QStringLiteral("mine"));
    QTest::keyClick(other->inputEdit(), Qt::Key_Up);
    EXPECT_EQ(other->inputText(), QStringLiteral("mine")) << "each console has its own history";
}

TEST_F(ConsoleWidgetTest, TabCompletesTheCommonPrefixAndOffersTheMatches) {
    ASSERT_EQ(run("completion_target_alpha = 1\ncompletion_target_beta = 2"), "ok");
    type(QStringLiteral("completion_tar"));
    press(Qt::Key_Tab);
    EXPECT_EQ(console->inputText(), QStringLiteral("completion_target_"));
    CompletionPopup* popup = console->completionPopup();
    ASSERT_TRUE(popup->isVisible());
    const QStringList matches = popup->matches();
    EXPECT_TRUE(matches.contains(QStringLiteral("completion_target_alpha")))
        << matches.join(' ').toStdString();
    EXPECT_TRUE(matches.contains(QStringLiteral("completion_target_beta")));
    press(Qt::Key_Down);
    const QString chosen = popup->currentItem()->text();
    press(Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(console->inputText(), chosen);
    EXPECT_TRUE(out().isEmpty()) << "choosing a completion runs nothing";

    console->setInputText(QStringLiteral("x = completion_target_al"));
    press(Qt::Key_Tab);
    EXPECT_EQ(console->inputText(), QStringLiteral("x = completion_target_alpha"));
    EXPECT_FALSE(popup->isVisible());

    console->setInputText(QStringLiteral("if True:\n"));
    press(Qt::Key_Tab);
    EXPECT_EQ(console->inputText(), QStringLiteral("if True:\n    ")) << "Tab after blanks indents";
}

TEST_F(ConsoleWidgetTest, CtrlCCopiesASelectionAndOtherwiseInterrupts) {
    type(QStringLiteral("copy me"));
    bool enabledWhileRunning = false;
    QTimer::singleShot(200, console.get(), [&] {
        input()->selectAll();
        press(Qt::Key_C, Qt::ControlModifier);
    });
    QTimer::singleShot(600, console.get(), [&] {
        enabledWhileRunning = console->interruptAction()->isEnabled();
        input()->moveCursor(QTextCursor::End);
        press(Qt::Key_C, Qt::ControlModifier);
    });
    console->execute(QStringLiteral("import time\nt0 = time.time()\nwhile True:\n    pass"));
    EXPECT_TRUE(out().contains(QStringLiteral("KeyboardInterrupt"))) << out().toStdString();
    EXPECT_GE(std::stod(evaluate("time.time() - t0")), 0.5) << "the copy did not interrupt";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
    EXPECT_TRUE(enabledWhileRunning);
    EXPECT_FALSE(console->interruptAction()->isEnabled());
    EXPECT_EQ(evaluate("6 * 7"), "42") << "the kernel goes on";
}

TEST_F(ConsoleWidgetTest, TheInterruptActionStopsARunningLoop) {
    QTimer::singleShot(200, console.get(), [&] { console->interruptAction()->trigger(); });
    console->execute(QStringLiteral("while True:\n    pass"));
    EXPECT_TRUE(out().endsWith(QStringLiteral("KeyboardInterrupt: \n"))) << out().toStdString();
}

TEST_F(ConsoleWidgetTest, ShowsPngPicturesInline) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(2, 1, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QString data = QString::fromLatin1(png.toBase64());
    console->execute(QStringLiteral("import base64\nfrom IPython.display import display, Image\n"
                                    "picture = Image(data=base64.b64decode('%1'), format='png')\n"
                                    "display(picture)\npicture")
                         .arg(data));
    ASSERT_EQ(console->outputView()->imageCount(), 2) << "the display and the result";
    for (int i = 0; i < 2; ++i) {
        const QImage shown = console->outputView()->image(i).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.size(), QSize(3, 2));
        EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(shown.pixel(2, 1), qRgb(0, 0, 255));
        EXPECT_EQ(shown.pixel(1, 0), qRgb(255, 255, 255));
    }
    EXPECT_FALSE(out().contains(QStringLiteral("IPython.core.display.Image object")))
        << "the picture, not its text";
}

TEST_F(ConsoleWidgetTest, ShowsWhatPythonThreadsPrintAlsoAfterTheRequest) {
    console->execute(
        QStringLiteral("import threading, time\n"
                       "inside = threading.Thread(target=lambda: print('during'))\n"
                       "inside.start()\n"
                       "inside.join()\n"
                       "later = threading.Thread(target=lambda: (time.sleep(0.2), print('after')))\n"
                       "later.start()"));
    EXPECT_TRUE(out().endsWith(QStringLiteral("during\n"))) << out().toStdString();
    ASSERT_TRUE(waitUntil([&] { return out().endsWith(QStringLiteral("after\n")); })) << out().toStdString();
    run("later.join()");
}

TEST_F(ConsoleWidgetTest, InputReadsALineTypedInTheConsole) {
    QTimer::singleShot(200, console.get(), [&] {
        type(QStringLiteral("42"));
        press(Qt::Key_Return);
    });
    console->setInputText(QStringLiteral("unfinished draft"));
    console->execute(QStringLiteral("answer = input('value? ')\nprint('got', answer)"));
    EXPECT_TRUE(out().endsWith(QStringLiteral("value? 42\ngot 42\n"))) << out().toStdString();
    EXPECT_EQ(console->inputText(), QStringLiteral("unfinished draft"));
}

TEST_F(ConsoleWidgetTest, ExitAsksTheHostToCloseAndClosesNothing) {
    QSignalSpy close(console.get(), &ConsoleWidget::closeRequested);
    console->execute(QStringLiteral("exit()"));
    EXPECT_EQ(close.count(), 0) << "emitted from the event loop, after the request";
    ASSERT_TRUE(waitUntil([&] { return close.count() == 1; }));
    EXPECT_FALSE(close.at(0).at(0).toBool());
    EXPECT_TRUE(console->isVisible());
    console->execute(QStringLiteral("quit(keep_kernel=True)"));
    ASSERT_TRUE(waitUntil([&] { return close.count() == 2; }));
    EXPECT_TRUE(close.at(1).at(0).toBool());
    console->execute(QStringLiteral("'still here'"));
    EXPECT_TRUE(out().endsWith(QStringLiteral("'still here'\n")));
}

TEST_F(ConsoleWidgetTest, ADeferredDeletionWaitsForTheConsolesOwnRequest) {
    QPointer<ConsoleWidget> alive(console.release());
    QTimer::singleShot(100, alive, [alive] { alive->deleteLater(); });
    alive->execute(QString::fromUtf8(kSlowCell) + QStringLiteral("finished_run = True"));
    EXPECT_EQ(evaluate("finished_run"), "True");
    ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }));
}

// The busy tick processes events while the cell's own code runs, but not while Qt has called
// the cell back from inside an event: there it would re-enter what Qt was in the middle of.
TEST_F(ConsoleWidgetTest, TheBusyTickProcessesNoEventsInsideAnEventHandlerTheCellCausedByQt) {
    ASSERT_GT(testing::manager().busyTickInterval().count(), 0);
    console->execute(testing::eventInsideHandlerCell());
    EXPECT_EQ(evaluate("tick_log"), "['handler', 'event', 'cell']") << out().toStdString();
}

// The queue does not depend on who holds the kernel: a request queued while a request of
// another client (not made through the manager) runs, runs when that one ends.
TEST_F(ConsoleWidgetTest, ARequestQueuedBehindAnotherClientsRequestRunsWhenThatEnds) {
    QTimer::singleShot(0, console.get(), [&] { console->execute(QStringLiteral("queued_ran = True")); });
    ASSERT_EQ(run(kSlowCell), "ok");
    EXPECT_TRUE(testing::manager().hasQueuedRequests()) << "the console's request waited";
    EXPECT_TRUE(waitUntil([&] { return !testing::manager().hasQueuedRequests(); }));
    EXPECT_EQ(evaluate("queued_ran"), "True");
}

// Each request tells when it has ended, by the id its execute returned: one run inside execute
// has ended when execute returns; queued ones end in their turn, each right after its own reply,
// whatever its status.
TEST_F(ConsoleWidgetTest, EachRequestEndsByItsIdRightAfterItsOwnReply) {
    std::vector<FrontendClient::RequestId> ended;
    std::vector<std::string> log;
    QObject::connect(
        console.get(), &ConsoleWidget::executeFinished, console.get(),
        [&](int, const QString& status, bool) { log.push_back("finished " + status.toStdString()); });
    QObject::connect(console.get(), &ConsoleWidget::requestEnded, console.get(), [&](quint64 id) {
        ended.push_back(id);
        log.emplace_back("ended");
    });

    const FrontendClient::RequestId now = console->execute(QStringLiteral("ran_now = 1"));
    EXPECT_NE(now, 0u);
    EXPECT_FALSE(console->isPending(now));
    EXPECT_EQ(ended, std::vector<FrontendClient::RequestId>{now});

    FrontendClient::RequestId failing = 0;
    FrontendClient::RequestId last = 0;
    QTimer::singleShot(0, console.get(), [&] {
        failing = console->execute(QStringLiteral("raise ValueError('queued')"));
        last = console->execute(QStringLiteral("queued_last = 2"));
    });
    const FrontendClient::RequestId running = console->execute(QString::fromUtf8(kSlowCell));
    EXPECT_FALSE(console->isPending(running));
    ASSERT_TRUE(console->isPending(failing) && console->isPending(last)) << "both waited";
    EXPECT_TRUE(waitUntil([&] { return !console->isPending(last); }));
    EXPECT_EQ(ended, (std::vector<FrontendClient::RequestId>{now, running, failing, last}));
    EXPECT_EQ(log, (std::vector<std::string>{"finished ok", "ended", "finished ok", "ended", "finished error",
                                             "ended", "finished ok", "ended"}));
}

// A request that waited runs later from the manager's queue, outside its console's execute, and
// processes events on the busy tick all the same: a deferred deletion of its console (its tab
// closed meanwhile) waits until that request has ended, which it does once, by its id.
TEST_F(ConsoleWidgetTest, ADeferredDeletionWaitsForTheConsolesRequestThatRunsFromTheQueue) {
    const QString slowCell = QString::fromUtf8(kSlowCell);
    ASSERT_EQ(run("queued_finished = False"), "ok");
    QPointer<ConsoleWidget> other(makeConsole<ConsoleWidget>().release());
    // The deletion is asked for from an event delivered once the waiting request has started.
    QObject::connect(other->kernel_client(), &FrontendClient::iopubReceived, other,
                     [other](const nlohmann::json& message, MessageOrigin origin) {
                         if (origin == MessageOrigin::Own &&
                             message.value("/header/msg_type"_json_pointer, std::string()) == "execute_input")
                             QTimer::singleShot(0, other, [other] { other->deleteLater(); });
                     });
    std::vector<FrontendClient::RequestId> ended;
    QObject::connect(other, &ConsoleWidget::requestEnded, other, [&](quint64 id) { ended.push_back(id); });
    FrontendClient::RequestId request = 0;
    QTimer::singleShot(
        0, other, [&] { request = other->execute(slowCell + QStringLiteral("queued_finished = True")); });

    console->execute(slowCell);
    ASSERT_TRUE(other && request != 0 && other->isPending(request)) << "the other console's request waited";
    ASSERT_TRUE(waitUntil([&] { return other.isNull(); }));
    EXPECT_EQ(evaluate("queued_finished"), "True") << "the request ran to its end";
    EXPECT_EQ(ended, std::vector<FrontendClient::RequestId>{request});
}

// A console deleted while its request waits runs none of it, and the queue goes on without it.
TEST_F(ConsoleWidgetTest, AConsoleDeletedWhileItsRequestWaitsRunsNoneOfIt) {
    ASSERT_EQ(run("deleted_ran = False"), "ok");
    QPointer<ConsoleWidget> other(makeConsole<ConsoleWidget>().release());
    FrontendClient::RequestId after = 0;
    QTimer::singleShot(0, other, [&] {
        other->execute(QStringLiteral("deleted_ran = True"));
        after = console->execute(QStringLiteral("after_deleted = 1"));
        other->deleteLater();
    });
    console->execute(QString::fromUtf8(kSlowCell));
    EXPECT_TRUE(other.isNull()) << "deleted while the kernel was busy";
    ASSERT_TRUE(console->isPending(after));
    ASSERT_TRUE(waitUntil([&] { return !console->isPending(after); }));
    EXPECT_EQ(evaluate("deleted_ran"), "False");
    EXPECT_EQ(evaluate("after_deleted"), "1");
}

TEST(ConsolesSharingTheKernel, EachShowsItsOwnRequestsAndTheyShareVariables) {
    auto a = makeConsole<ConsoleWidget>();
    auto b = makeConsole<ConsoleWidget>();
    a->execute(QStringLiteral("shared_v = 41"));
    b->execute(QStringLiteral("shared_v + 1"));
    EXPECT_TRUE(b->outputText().endsWith(QStringLiteral("]: 42\n"))) << b->outputText().toStdString();
    EXPECT_FALSE(b->outputText().contains(QStringLiteral("shared_v = 41")));
    EXPECT_FALSE(a->outputText().contains(QStringLiteral("shared_v + 1")));
    EXPECT_FALSE(a->outputText().contains(QStringLiteral("42")));
    EXPECT_EQ(a->promptNumber(), b->promptNumber()) << "the prompt follows the shared count";
}

TEST(ConsolesSharingTheKernel, ANewConsolePromptsWithTheNextCount) {
    auto a = makeConsole<ConsoleWidget>();
    a->execute(QStringLiteral("pass"));
    a->execute(QStringLiteral("pass"));
    auto b = makeConsole<ConsoleWidget>();
    EXPECT_EQ(b->promptNumber(), a->promptNumber());
}

}  // namespace
}  // namespace vorla::ui::console
