/*
 * Converts between a message held as one JSON object and the list of text frames that carries it,
 * and signs or checks those frames. On the way out, serializeMessage() dumps the four parts to
 * text, signs that text and puts both behind the delimiter. On the way in, deserializeMessage()
 * locates the delimiter, has the signer check the received text and then parses it. The HMAC
 * covers bytes, not JSON values, so both directions sign or verify the exact strings that travel;
 * dumping a parsed part again could change spacing or key order and break the match.
 */
#include "vorla/ui/console/jupyter_wire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vorla::ui::console {
namespace {

constexpr std::string_view kDelimiter = "<IDS|MSG>";

// Writes the high half of each byte first, so 0x4f becomes "4f". The lower-case digits matter:
// verify() compares signatures as text.
std::string toHex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0f]);
    }
    return hex;
}

// A version 4 UUID (RFC 4122, section 4.4) from OpenSSL's random generator.
std::string newUuid() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 on success only. Going on after a failure could leave the zeroed array
    // as the id, the same for each message, and replies are matched to requests by id.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw RuntimeError("no random bytes for a message id");
    }
    // The high four bits become the version, 4: 0xb7 turns into 0x47.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    // The top two bits become the variant, binary 10: 0xff turns into 0xbf and 0x12 into 0x92.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    const std::string hex = toHex(bytes.data(), bytes.size());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) +
           "-" + hex.substr(20);
}

std::string utcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Keeps the part below one second, taken from the same `now` as `seconds` so that the two
    // belong together.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // Starts at the terminator that strftime wrote. With a four-digit year that is offset 19, and
    // 42 microseconds add ".000042Z", so 28 of the 40 bytes are used, terminator included.
    std::snprintf(text + n, sizeof text - n, ".%06lldZ", static_cast<long long>(micros));
    return text;
}

nlohmann::json parseObject(const std::string& frame, const char* what) {
    // With exceptions off, a syntax error gives a discarded value, which is not an object either;
    // broken JSON and valid JSON such as "[]" thus end in the same refusal.
    nlohmann::json value = nlohmann::json::parse(frame, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) throw MessageRefused(std::string("the ") + what + " frame is not a JSON object");
    return value;
}

std::string dumpPart(const nlohmann::json& message, const char* key) {
    auto it = message.find(key);
    // A null part is sent as an empty object too, because parseObject() at a receiver refuses
    // "null".
    if (it == message.end() || it->is_null()) return "{}";
    // Compact output on one line. Invalid UTF-8, which console code may contain, is replaced by
    // U+FFFD; the default handler would throw.
    return it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The OpenSSL digest that signs under `scheme`, or nullptr. Schemes name hashlib's algorithms:
// OpenSSL writes "sha3-256" for hashlib's sha3_256 and sizes BLAKE2 in its name.
EVP_MD* fetchDigest(const std::string& scheme) {
    constexpr std::string_view prefix = "hmac-";
    // The size test also refuses a bare "hmac-", which names no algorithm.
    if (scheme.size() <= prefix.size() || scheme.compare(0, prefix.size(), prefix) != 0) return nullptr;
    std::string name = scheme.substr(prefix.size());
    for (char& c : name) c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "blake2b") name = "BLAKE2B-512";
    if (name == "blake2s") name = "BLAKE2S-256";
    // The fetch hands over a reference that must be freed once: here for an extendable-output
    // digest, otherwise by the caller.
    EVP_MD* md = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
    if (md && (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF)) {
        EVP_MD_free(md);
        return nullptr;
    }
    return md;
}

}  // namespace

// Owner of the fetched digest, freed with the last signer that shares it.
struct MessageSigner::Digest {
    EVP_MD* md = nullptr;
    ~Digest() { EVP_MD_free(md); }
};

MessageSigner::MessageSigner(std::string key, const std::string& scheme) : key_(std::move(key)) {
    auto digest = std::make_shared<Digest>();
    digest->md = fetchDigest(scheme);
    if (!digest->md) {
        throw ValueError("unsupported signature scheme \"" + scheme +
                         "\": it must be \"hmac-\" and a hash algorithm, such as hmac-sha256");
    }
    digest_ = std::move(digest);
}

bool MessageSigner::supports(const std::string& scheme) {
    EVP_MD* md = fetchDigest(scheme);
    // Freeing a null digest does nothing, so both outcomes can take this path.
    EVP_MD_free(md);
    return md != nullptr;
}

std::string MessageSigner::sign(std::string_view header, std::string_view parentHeader,
                                std::string_view metadata, std::string_view content) const {
    if (key_.empty()) return {};
    std::string data;
    data.reserve(header.size() + parentHeader.size() + metadata.size() + content.size());
    data.append(header).append(parentHeader).append(metadata).append(content);
    // Room for the largest digest; `size` receives the real length, for example 32 bytes for
    // SHA-256, which makes 64 hex digits.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(digest_->md, key_.data(), static_cast<int>(key_.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &size)) {
        throw RuntimeError("the HMAC of a message could not be computed");
    }
    return toHex(mac, size);
}

bool MessageSigner::verify(std::string_view signature, std::string_view header, std::string_view parentHeader,
                           std::string_view metadata, std::string_view content) const {
    if (key_.empty()) return true;
    // Recomputes the signature from the received text. The sizes are compared first because
    // CRYPTO_memcmp reads expected.size() bytes from both sides.
    const std::string expected = sign(header, parentHeader, metadata, content);
    // Constant time, so that the time of a refusal tells nothing about the right signature.
    return signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

nlohmann::json makeHeader(const std::string& msgType, const std::string& session,
                          const std::string& username) {
    return {{"msg_id", newUuid()}, {"session", session},  {"username", username},
            {"date", utcNow()},    {"msg_type", msgType}, {"version", kProtocolVersion}};
}

namespace {

// Looks up without throwing: a missing part, a part that is no object and a value that is no
// string all give "".
std::string field(const nlohmann::json& message, const char* part, const char* name) {
    auto it = message.find(part);
    if (it == message.end() || !it->is_object()) return {};
    auto value = it->find(name);
    return value != it->end() && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

std::string messageType(const nlohmann::json& message) {
    return field(message, "header", "msg_type");
}

std::string senderSession(const nlohmann::json& message) {
    return field(message, "header", "session");
}

std::string parentId(const nlohmann::json& message) {
    return field(message, "parent_header", "msg_id");
}

std::string parentSession(const nlohmann::json& message) {
    return field(message, "parent_header", "session");
}

std::vector<std::string> serializeMessage(const nlohmann::json& message, const MessageSigner& signer) {
    std::string header = dumpPart(message, "header");
    std::string parent = dumpPart(message, "parent_header");
    std::string metadata = dumpPart(message, "metadata");
    std::string content = dumpPart(message, "content");
    // Must precede the moves below, which empty the strings it signs.
    std::string signature = signer.sign(header, parent, metadata, content);
    return {std::string(kDelimiter), std::move(signature), std::move(header),
            std::move(parent),       std::move(metadata),  std::move(content)};
}

std::vector<std::string> messageIdentities(const std::vector<std::string>& frames) {
    std::vector<std::string> identities;
    for (const std::string& frame : frames) {
        if (frame == kDelimiter) return identities;
        identities.push_back(frame);
    }
    // Without a delimiter nothing marks where identities end, so the frames collected so far are
    // discarded.
    return {};
}

nlohmann::json deserializeMessage(const std::vector<std::string>& frames, const MessageSigner& signer) {
    std::size_t delimiter = 0;
    while (delimiter < frames.size() && frames[delimiter] != kDelimiter) ++delimiter;
    if (delimiter == frames.size()) throw MessageRefused("no \"<IDS|MSG>\" delimiter");
    // Six counts the delimiter, the signature and the four JSON frames: with one identity in
    // front, `delimiter` is 1 and at least 7 frames are needed.
    if (frames.size() < delimiter + 6) throw MessageRefused("too few frames");
    const std::string& signature = frames[delimiter + 1];
    const std::string& header = frames[delimiter + 2];
    const std::string& parent = frames[delimiter + 3];
    const std::string& metadata = frames[delimiter + 4];
    const std::string& content = frames[delimiter + 5];
    if (!signer.verify(signature, header, parent, metadata, content)) {
        throw MessageRefused("the signature does not match", /*badSignature=*/true);
    }
    // Each part of the result is an object, so callers may index "header" or "content" without
    // checking that it exists.
    return {{"header", parseObject(header, "header")},
            {"parent_header", parseObject(parent, "parent_header")},
            {"metadata", parseObject(metadata, "metadata")},
            {"content", parseObject(content, "content")}};
}

}  // namespace vorla::ui::console
