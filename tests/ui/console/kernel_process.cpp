#include "kernel_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <zmq.hpp>

namespace vorla::ui::console::testing {

namespace {

/// Reserves `port` for this process against the other test processes on the machine: a port
/// released here can be drawn by another process before the kernel binds it. The reservation is
/// a lock on a file named after the port, held until this process ends.
bool reserveAcrossProcesses(int port) {
    const std::filesystem::path lock =
        std::filesystem::temp_directory_path() / ("vorla-test-port-" + std::to_string(port) + ".lock");
    const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open: the lock lasts as long as the process
}

}  // namespace

std::vector<int> freePorts(int count) {
    // A released port may be handed out again: each is given to one kernel of one process only.
    static std::set<int> given;
    zmq::context_t context;
    std::vector<zmq::socket_t> sockets;
    std::vector<int> ports;
    while (static_cast<int>(ports.size()) < count) {
        sockets.emplace_back(context, zmq::socket_type::router);
        sockets.back().set(zmq::sockopt::linger, 0);
        sockets.back().bind("tcp://127.0.0.1:*");
        const std::string endpoint = sockets.back().get(zmq::sockopt::last_endpoint);
        const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
        if (given.insert(port).second && reserveAcrossProcesses(port)) ports.push_back(port);
    }
    return ports;
}

ConnectionInfo loopbackConnection(const std::string& key, const std::string& scheme) {
    const std::vector<int> ports = freePorts(5);
    ConnectionInfo info;
    info.shellPort = ports[0];
    info.iopubPort = ports[1];
    info.stdinPort = ports[2];
    info.controlPort = ports[3];
    info.hbPort = ports[4];
    info.key = key;
    info.signatureScheme = scheme;
    return info;
}

KernelProcess::KernelProcess(QString program, QStringList arguments, ConnectionInfo info)
    : program_(std::move(program)), arguments_(std::move(arguments)), info_(std::move(info)) {
    info_.source = dir_.filePath(QStringLiteral("kernel.json")).toStdString();
    std::ofstream(info_.source) << info_.toJson().dump(2);
    arguments_ << QString::fromStdString(info_.source);
    // The kernel keeps its profile and runtime files in the temporary directory.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("IPYTHONDIR"), dir_.filePath(QStringLiteral("ipython")));
    environment.insert(QStringLiteral("JUPYTER_RUNTIME_DIR"), dir_.filePath(QStringLiteral("runtime")));
    // ipykernel's debugger would warn on every start that the standard library is frozen.
    environment.insert(QStringLiteral("PYDEVD_DISABLE_FILE_VALIDATION"), QStringLiteral("1"));
    process_.setProcessEnvironment(environment);
    // A test that is killed (by ctest's timeout, say) takes its kernels with it.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

KernelProcess::~KernelProcess() {
    kill();
}

bool KernelProcess::start() {
    process_.start(program_, arguments_);
    return process_.waitForStarted(30000);
}

bool KernelProcess::waitForExit(std::chrono::milliseconds timeout) {
    return !running() || process_.waitForFinished(static_cast<int>(timeout.count()));
}

void KernelProcess::kill() {
    if (!running()) return;
    process_.kill();
    process_.waitForFinished(30000);
}

bool ipykernelInstalled() {
    const int status = QProcess::execute(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-s"), QStringLiteral("-c"),
         QStringLiteral(
             "import importlib.util, sys\nsys.exit(importlib.util.find_spec('ipykernel') is None)")});
    return status == 0;
}

std::unique_ptr<KernelProcess> ipykernel(const ConnectionInfo& info) {
    return std::make_unique<KernelProcess>(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("ipykernel_launcher"),
                    QStringLiteral("-f")},
        info);
}

}  // namespace vorla::ui::console::testing
