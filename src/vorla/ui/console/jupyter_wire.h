#pragma once
// Jupyter messages on the wire (messaging protocol 5.3): the frames of one message and their
// HMAC signature. Pure C++, no Qt and no ZeroMQ.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorla/core/errors.h"

namespace vorla::ui::console {

/// The version of the messaging protocol written into the headers of the consoles' requests.
inline constexpr const char* kProtocolVersion = "5.3";

/// A received message that a console must not use: its signature does not match, or its frames
/// are not a Jupyter message. what() says which.
class MessageRefused : public ValueError {
public:
    explicit MessageRefused(const std::string& what, bool badSignature = false)
        : ValueError(what), badSignature_(badSignature) {}
    /// Whether the signature did not match (rather than the frames being malformed).
    bool badSignature() const noexcept { return badSignature_; }

private:
    bool badSignature_;
};

/// Signs and checks messages with the key of a kernel's connection file.
///
/// The signature of a message is the lower-case hex HMAC (RFC 2104) of its four JSON frames,
/// header, parent_header, metadata and content, concatenated in that order. The connection
/// file's scheme names the hash: "hmac-" and a hash algorithm under its Python hashlib name
/// ("hmac-sha256", the default, "hmac-sha512", "hmac-sha3_256", "hmac-blake2b", "hmac-md5",
/// ...), which OpenSSL's digest lookup resolves. An empty key means that the kernel does not
/// sign: the signature is the empty text and any signature is accepted, as the Jupyter protocol
/// says.
class MessageSigner {
public:
    /// Throws vorla::ValueError for a scheme that supports() refuses (a kernel that signs
    /// otherwise cannot be talked to safely).
    explicit MessageSigner(std::string key, const std::string& scheme = "hmac-sha256");

    /// Whether `scheme` is "hmac-" followed by a digest that OpenSSL knows and that has a fixed
    /// size (the extendable-output SHAKE functions have none).
    static bool supports(const std::string& scheme);

    bool signs() const { return !key_.empty(); }

    /// The signature of the four frames; "" without a key.
    std::string sign(std::string_view header, std::string_view parentHeader, std::string_view metadata,
                     std::string_view content) const;

    /// Whether `signature` is the signature of the four frames (compared in constant time).
    bool verify(std::string_view signature, std::string_view header, std::string_view parentHeader,
                std::string_view metadata, std::string_view content) const;

private:
    struct Digest;
    std::string key_;
    std::shared_ptr<const Digest> digest_;  // shared: signers are copied, the digest is not
};

/// A new message header: msg_id (a fresh UUID), session, username, date (UTC, ISO 8601),
/// msg_type and version.
nlohmann::json makeHeader(const std::string& msgType, const std::string& session,
                          const std::string& username = "vorla");

/// Fields of a received message ({"header", "parent_header", ...}); "" where missing.
std::string messageType(const nlohmann::json& message);    ///< header.msg_type
std::string senderSession(const nlohmann::json& message);  ///< header.session
std::string parentId(const nlohmann::json& message);       ///< parent_header.msg_id
std::string parentSession(const nlohmann::json& message);  ///< parent_header.session

/// The frames of `message` ({"header", "parent_header", "metadata", "content"}; a missing part is
/// an empty object) as a client sends them: the delimiter "<IDS|MSG>", the signature, then the
/// four JSON frames.
std::vector<std::string> serializeMessage(const nlohmann::json& message, const MessageSigner& signer);

/// The message carried by `frames` (any routing identities, the delimiter, the signature, the
/// four JSON frames, then buffers, which are dropped) as {"header", "parent_header", "metadata",
/// "content"}. Throws MessageRefused when the delimiter is missing, the signature does not match
/// (checked before any JSON is parsed) or a frame is not a JSON object.
nlohmann::json deserializeMessage(const std::vector<std::string>& frames, const MessageSigner& signer);

/// The routing identities that precede the delimiter (what a kernel's ROUTER socket sees).
std::vector<std::string> messageIdentities(const std::vector<std::string>& frames);

}  // namespace vorla::ui::console
