#pragma once
// A Jupyter kernel's connection file: where its channels listen and how messages are signed.

#include <string>

#include <nlohmann/json.hpp>

namespace vorla::ui::console {

/// The contents of a connection file, e.g. kernel-1234.json in Jupyter's runtime directory.
struct ConnectionInfo {
    std::string transport = "tcp";  ///< "tcp" or "ipc"
    std::string ip = "127.0.0.1";   ///< address (tcp) or path prefix (ipc)
    int shellPort = 0;
    int iopubPort = 0;
    int stdinPort = 0;
    int controlPort = 0;
    int hbPort = 0;
    std::string key;                              ///< signing key; empty: the kernel does not sign
    std::string signatureScheme = "hmac-sha256";  ///< "hmac-" and a hashlib name (MessageSigner)
    std::string kernelName;                       ///< informative only
    std::string source;                           ///< the file it was read from, if any

    /// The ZeroMQ endpoint of `port`: "tcp://ip:port" or "ipc://ip-port".
    std::string endpoint(int port) const;

    /// Reads the JSON object of a connection file. Throws vorla::ValueError when the file cannot
    /// be read or is not JSON, a port is missing or not in 1..65535, or the transport is neither
    /// "tcp" nor "ipc". A missing key means an unsigned kernel; a missing scheme "hmac-sha256".
    static ConnectionInfo fromJson(const nlohmann::json& json);
    static ConnectionInfo fromFile(const std::string& path);

    /// The connection file's JSON object (for writing one).
    nlohmann::json toJson() const;
};

}  // namespace vorla::ui::console
