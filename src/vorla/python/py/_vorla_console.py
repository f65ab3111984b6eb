"""Repairs of the embedded IPython shell of the application console.

setup() is called once, by the C++ kernel, right after the shell has been made.
"""

import io
import sys

from IPython.core.autocall import ExitAutocall


_hooks = []  # (event, callback) registered by setup(), for teardown()


def setup(shell, colors, on_pre_execute, on_run_code, on_post_execute):
    """`colors`: IPython's traceback colour scheme, "NoColor" for plain text. `on_pre_execute`
    and `on_post_execute` run at the start and at the end of every execution (IPython's events
    of those names); `on_run_code` each time the shell is about to run a statement of the
    user's code."""
    shell.run_line_magic("colors", colors)
    # IPython checks the signature of a callback, which a C++ function does not have.
    _hooks[:] = [("pre_execute", lambda: on_pre_execute()), ("post_execute", lambda: on_post_execute())]
    for event, callback in _hooks:
        shell.events.register(event, callback)
    _announce_user_code(shell, on_run_code)
    _report_error_class_names(type(shell))
    _route_exit_to_host(shell)
    sys.stdout = ConsoleStream(sys.stdout, sys.__stdout__)
    sys.stderr = ConsoleStream(sys.stderr, sys.__stderr__)


def teardown(shell):
    """Undoes what points at the C++ kernel, which is going away: its callbacks, the streams and
    the display hooks (xeus-python's call into the kernel)."""
    for event, callback in _hooks:
        shell.events.unregister(event, callback)
    _hooks.clear()
    shell.__dict__.pop("run_code", None)
    sys.stdout = sys.__stdout__
    sys.stderr = sys.__stderr__
    sys.displayhook = sys.__displayhook__
    shell.display_pub.publish_display_data = None
    shell.display_pub.clear_output = None
    shell.displayhook.publish_execution_result = None


def _announce_user_code(shell, on_run_code):
    # The host raises into the running code (an interrupt, a failing busy tick) only from here
    # on: what is raised here, or in the user's code, is reported as the cell's error, whereas
    # IPython's event callbacks swallow it.
    run_code = shell.run_code

    async def announced_run_code(code_obj, result=None, *, async_=False):
        on_run_code()
        return await run_code(code_obj, result, async_=async_)

    shell.run_code = announced_run_code


def _report_error_class_names(shell_class):
    # The shell stores str(type) as the error name, "<class 'NameError'>"; Jupyter
    # front ends expect the bare class name.
    def _showtraceback(self, etype, evalue, stb):
        self.last_error = [getattr(etype, "__name__", str(etype)), str(evalue), stb]

    shell_class._showtraceback = _showtraceback


def _route_exit_to_host(shell):
    # exit() and quit() call shell.ask_exit(). In a console that lives inside the application
    # they must not end the process: they leave the standard Jupyter "ask_exit" payload in the
    # execute reply, and the host decides what closing means (close that console, say).
    def ask_exit(keep_kernel=False):
        shell.exit_now = False
        shell.payload_manager.write_payload(
            {"source": "ask_exit", "keepkernel": bool(keep_kernel)}, single=True
        )

    shell.ask_exit = ask_exit
    shell.exiter = ConsoleExit(shell)
    shell.user_ns["exit"] = shell.user_ns["quit"] = shell.exiter


class ConsoleExit(ExitAutocall):
    """exit and quit of the console; exit(keep_kernel=True) as in Jupyter consoles."""

    def __call__(self, keep_kernel=False):
        self._ip.ask_exit(keep_kernel)


class ConsoleStream(io.TextIOBase):
    """sys.stdout / sys.stderr of the console.

    Text goes to the kernel's stream, which publishes it to the consoles. fileno() gives the
    process's own descriptor, as a terminal program would, for code that needs a real file
    (faulthandler, subprocess); what is written there does not appear in the console. With no
    such descriptor (a process started without one) fileno() raises io.UnsupportedOperation.
    """

    def __init__(self, target, original):
        super().__init__()
        self._target = target
        self._original = original

    @property
    def name(self):
        return "<" + getattr(self._target, "name", "console") + ">"

    @property
    def encoding(self):
        return "utf-8"

    @property
    def errors(self):
        return "strict"

    def writable(self):
        return True

    def isatty(self):
        return False

    def write(self, text):
        if not isinstance(text, str):
            raise TypeError(f"write() argument must be str, not {type(text).__name__}")
        if self.closed:
            raise ValueError("I/O operation on closed file.")
        if text:
            self._target.write(text)
        return len(text)

    def flush(self):
        self._target.flush()

    def fileno(self):
        if self._original is None:
            raise io.UnsupportedOperation("fileno")
        return self._original.fileno()
