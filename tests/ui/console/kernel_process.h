#pragma once
// Real Jupyter kernels for the tests of the remote client, each in a process of its own, started
// from a connection file that the test writes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "vorla/ui/console/connection_file.h"

namespace vorla::ui::console::testing {

/// `count` free TCP ports of the loopback interface (bound once by ZeroMQ, then released), none
/// of them returned before in this process or held by another process that called this.
std::vector<int> freePorts(int count);

/// A connection on free loopback ports, signed with `key` under `scheme` ("" key: unsigned).
ConnectionInfo loopbackConnection(const std::string& key, const std::string& scheme = "hmac-sha256");

/// A kernel process started as `program arguments... <connection file>`, with the connection
/// file and a directory for the kernel's own files in a temporary directory. Its standard output
/// is dropped, its errors go to the test's. It is killed when the object goes.
class KernelProcess {
public:
    KernelProcess(QString program, QStringList arguments, ConnectionInfo info);
    ~KernelProcess();
    KernelProcess(const KernelProcess&) = delete;
    KernelProcess& operator=(const KernelProcess&) = delete;

    /// Starts the kernel (again, on the same connection file); false when it cannot start.
    bool start();
    /// Waits for the process to end by itself; false when it still runs after `timeout`.
    bool waitForExit(std::chrono::milliseconds timeout);
    /// Ends the process with SIGKILL, as a crash would, and waits for it.
    void kill();
    bool running() const { return process_.state() != QProcess::NotRunning; }

    /// What a client reads from the connection file (its source is the file).
    const ConnectionInfo& connection() const { return info_; }

private:
    QTemporaryDir dir_;
    QString program_;
    QStringList arguments_;
    ConnectionInfo info_;
    QProcess process_;
};

/// Whether Debian's ipykernel (python3-ipykernel) can be started by /usr/bin/python3.
bool ipykernelInstalled();

/// An ipykernel on `info` (not started yet).
std::unique_ptr<KernelProcess> ipykernel(const ConnectionInfo& info);

}  // namespace vorla::ui::console::testing
