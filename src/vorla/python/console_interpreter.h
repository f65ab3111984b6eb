#pragma once
// The xeus-python interpreter of the console. Internal to the kernel (includes pybind11, xeus).

#include <functional>
#include <string>
#include <vector>

#include <xeus-python/xinterpreter.hpp>

namespace vorla::python {

/// xeus-python's interpreter (an IPython shell) with two changes:
///  - The GIL is left as the runtime keeps it: the base class would release it in configure()
///    and take it back for good in its destructor; here nobody holds it between calls.
///  - An exception that escapes IPython's run_cell (a KeyboardInterrupt that lands in IPython's
///    own code rather than the cell's, say) becomes the error reply of the request, published
///    as an "error" message; the base class would leave the request without any reply. A C++
///    exception of the base class is reported the same way, as a RuntimeError.
class ConsoleInterpreter final : public xpyt::interpreter {
public:
    ConsoleInterpreter();

    /// The IPython shell. Hold the GIL to use it.
    pybind11::object shell() const { return m_ipython_shell; }

    /// Called when the code of an execute request has stopped running, whether it returned or
    /// failed, before the reply is made: a last chance to close the window in which an
    /// interrupt may strike (the kernel opens it when the user's code starts to run).
    void setAfterRun(std::function<void()> afterRun) { afterRun_ = std::move(afterRun); }

protected:
    nl::json execute_request_impl(int executionCounter, const std::string& code, bool silent,
                                  bool storeHistory, nl::json userExpressions, bool allowStdin) override;

private:
    nl::json escapedErrorReply(const pybind11::error_already_set& error, bool silent);
    nl::json errorReply(std::string ename, std::string evalue, std::vector<std::string> traceback,
                        bool silent);

    std::function<void()> afterRun_;
};

}  // namespace vorla::python
