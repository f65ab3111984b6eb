#pragma once
// The console widget of the application.

#include <optional>
#include <string>

#include <QString>

#include "vorla/core/ordered_map.h"
#include "vorla/core/value.h"
#include "vorla/python/namespace_value.h"
#include "vorla/ui/console/console_widget.h"

namespace vorla::ui::widgets {

/// Variables pushed into a console, by name, in the order their names were first pushed.
using ConsoleVariables = OrderedMap<std::string, python::NamespaceValue>;

/// The console of the application: the framework's rich console widget on the in-process kernel,
/// which announces every execution with `executed` and makes named values variables of the
/// console namespace with `push`.
///
/// The application connects the query tab's contextAwaited to push and its codeAwaited to
/// execute; both signals come from a worker thread, so Qt delivers them queued, in the order
/// emitted, and the pushed variables are in the namespace before the script runs.
class Cosmane : public console::ConsoleWidget {
    Q_OBJECT

public:
    /// Builds the console; the framework then sets its kernel manager and client.
    /// variables() is empty.
    explicit Cosmane(QWidget* parent = nullptr);

    /// Hands the request to the framework's execute (source, hidden and interactive unchanged)
    /// and then emits executed(true), once per call. With the in-process kernel idle the code has
    /// run, output shown, when executed is emitted; a request made while the kernel is busy has
    /// been queued (it runs after the running one and those queued before it) and executed is
    /// emitted at once all the same (requestEnded tells when that request has ended). A failure
    /// of the framework's execute (no kernel, kernel shut down) propagates, and executed is not
    /// emitted. Returns what the framework's execute returned.
    console::FrontendClient::RequestId execute(const std::optional<QString>& source = std::nullopt,
                                               bool hidden = false, bool interactive = false) override;

    /// Pushes the merge of `context` and `variables` into the console namespace: the entries of
    /// `context` in their order, then each of `variables` in its order; a name given both ways
    /// takes the value from `variables` at the place of its `context` entry (a name repeated in
    /// one list keeps its last value at its first place). The merge is handed to the kernel's
    /// push (an empty one too), then recorded in variables(): new names appended, known names
    /// given the new value. The callers' lists are not changed.
    ///
    /// Failures change neither the namespace nor variables(): a value of a C++ type that has no
    /// registered converter is a vorla::TypeError, a console without an in-process kernel (one
    /// connected to a kernel in another process) a vorla::RuntimeError. While executions of the
    /// kernel wait in its queue, the push waits behind them, so that it keeps its place among
    /// them; a failure is then shown in the console instead.
    void push(const python::NamespaceVariables& context = {},
              const python::NamespaceVariables& variables = {});
    /// push() of a JSON-like context: a map (each entry a variable) or null (none). Any other
    /// value is refused with vorla::TypeError before anything is pushed.
    void push(const Value& context, const python::NamespaceVariables& variables = {});

    /// Every variable pushed so far, each with the last value pushed under its name.
    const ConsoleVariables& variables() const { return variables_; }

Q_SIGNALS:
    /// Emitted by every execute call, always with true, once the request has been handed over.
    void executed(bool handed);

private:
    void pushMerged(const ConsoleVariables& merged);

    ConsoleVariables variables_;
};

}  // namespace vorla::ui::widgets
