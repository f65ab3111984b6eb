// Signing and framing of Jupyter messages, checked against the HMAC vectors of RFC 4231 and
// RFC 2202 and against xeus' own signing code (an independent implementation of the protocol).
#include "vorla/ui/console/jupyter_wire.h"

#include <gtest/gtest.h>

#include <xeus/xauthentication.hpp>

#include "vorla/core/errors.h"

namespace vorla::ui::console {
namespace {

using nlohmann::json;

// Takes the whole list that serializeMessage() returns: index 0 is the delimiter and index 1 the
// signature under test, so neither is signed here. Frames 2 to 5 go to xeus as the exact bytes to
// be sent. The list must have at least six entries; the caller asserts that first.
std::string xeusSignature(const std::string& key, const std::vector<std::string>& frames) {
    auto auth = xeus::make_xauthentication("hmac-sha256", key);
    auto raw = [](const std::string& s) {
        return xeus::xraw_buffer(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    return auth->sign(raw(frames[2]), raw(frames[3]), raw(frames[4]), raw(frames[5]));
}

// Each call builds a new header, and with it a new msg_id, so two calls give different messages. A
// test that compares before and after must keep one copy, as the round trip does. The note holds
// letters outside ASCII so that signing and parsing also meet such text.
json sampleMessage() {
    return {{"header", makeHeader("execute_request", "session-1")},
            {"parent_header", json::object()},
            {"metadata", {{"note", "\u00e9t\u00e9"}}},
            {"content", {{"code", "print('x')"}, {"silent", false}}}};
}

// The HMAC of one text under `scheme`: the four frames are signed as one concatenation.
std::string hmacOf(const std::string& scheme, const std::string& key, const std::string& data) {
    // The three empty frames add no bytes, so the digest is that of `data` alone and can be
    // compared with a published vector.
    return MessageSigner(key, scheme).sign(data, "", "", "");
}

TEST(MessageSigner, SignsWithEachHashOfTheScheme) {
    struct Case {
        const char* scheme;
        std::string key;
        std::string data;
        const char* digest;
    };
    const std::string jefe = "what do ya want for nothing?";
    const std::string large = "Test Using Larger Than Block-Size Key - Hash Key First";
    // The 131-byte key is longer than SHA-256's 64-byte block, so HMAC hashes it down first;
    // "Jefe" is shorter and gets padded instead. Digests are lowercase hex, two digits a byte: 64
    // digits for SHA-256, 40 for SHA-1.
    const Case cases[] = {
        // RFC 4231, test cases 2 and 6
        {"hmac-sha256", "Jefe", jefe, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"hmac-sha256", std::string(131, '\xaa'), large,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"hmac-sha224", "Jefe", jefe, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {"hmac-sha384", "Jefe", jefe,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {"hmac-sha512", "Jefe", jefe,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        // RFC 2202, test case 2
        {"hmac-sha1", "Jefe", jefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"hmac-md5", "Jefe", jefe, "750c783e6ab0b503eaa86e310a5db738"},
        // Python's hmac over hashlib's sha3_256, blake2b and blake2s: the names that connection
        // files use where OpenSSL's differ
        {"hmac-sha3_256", "Jefe", jefe, "c7d4072e788877ae3596bbb0da73b887c9171f93095b294ae857fbe2645e1ba5"},
        {"hmac-blake2b", "Jefe", jefe,
         "6ff884f8ddc2a6586b3c98a4cd6ebdf14ec10204b6710073eb5865ade37a2643"
         "b8807c1335d107ecdb9ffeaeb6828c4625ba172c66379efcd222c2de11727ab4"},
        {"hmac-blake2s", "Jefe", jefe, "90b6281e2f3038c9056af0b4a7e763cae6fe5d9eb4386a0ec95237890c104ff0"},
    };
    for (const Case& c : cases) {
        // supports() and the constructor have to agree: for a scheme it does not know the
        // constructor throws, which would end the loop at that case.
        EXPECT_TRUE(MessageSigner::supports(c.scheme)) << c.scheme;
        EXPECT_EQ(hmacOf(c.scheme, c.key, c.data), c.digest) << c.scheme;
    }
}

TEST(MessageSigner, SignsAsXeusDoes) {
    // No scheme is given, so this also pins the default: xeusSignature() signs with hmac-sha256
    // and the two must match.
    const MessageSigner signer("a0436f6c-1916-498b-8eb9-e81ab9368e84");
    const std::vector<std::string> frames = serializeMessage(sampleMessage(), signer);
    // Fatal, because xeusSignature() below indexes up to frames[5].
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], "<IDS|MSG>");
    EXPECT_EQ(frames[1], xeusSignature("a0436f6c-1916-498b-8eb9-e81ab9368e84", frames));
}

TEST(MessageSigner, RefusesSchemesWithoutAFixedSizeHash) {
    // Not HMAC, no digest of that name, no name at all, or an extendable-output function.
    for (const char* scheme : {"hmac-nonesuch", "hmac-shake_128", "hmac-", "sha256", "rsa-sha256", ""}) {
        EXPECT_FALSE(MessageSigner::supports(scheme)) << scheme;
        // Written out rather than with EXPECT_THROW because the text of the error is checked too.
        // It quotes the scheme as given, so an empty one shows as "".
        try {
            MessageSigner("k", scheme);
            ADD_FAILURE() << scheme << " was accepted";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "unsupported signature scheme \"" + std::string(scheme) +
                                                 "\": it must be \"hmac-\" and a hash algorithm, such as "
                                                 "hmac-sha256");
        }
    }
}

TEST(MessageSigner, ChecksWhatItSignedUnderTheSameSchemeOnly) {
    const MessageSigner sha512("key", "hmac-sha512");
    const std::vector<std::string> frames = serializeMessage(sampleMessage(), sha512);
    EXPECT_EQ(frames[1].size(), 128u) << "512 bits in hex";
    EXPECT_NO_THROW(deserializeMessage(frames, sha512));
    // The key is the same and the scheme alone differs: SHA-256 yields 64 hex digits, which cannot
    // equal the 128 in the frame.
    EXPECT_THROW(deserializeMessage(frames, MessageSigner("key", "hmac-sha256")), MessageRefused);
}

TEST(Deserialize, RoundTripKeepsTheMessageAndSkipsIdentities) {
    const MessageSigner signer("secret");
    const json message = sampleMessage();
    std::vector<std::string> frames = serializeMessage(message, signer);
    // Added after signing, like the buffer below: the signature covers neither, so the message
    // must still verify. The delimiter is now at index 2 and has to be searched for, not expected
    // at the front.
    frames.insert(frames.begin(), {"identity-a", "identity-b"});
    frames.push_back("a binary buffer");
    EXPECT_EQ(messageIdentities(frames), (std::vector<std::string>{"identity-a", "identity-b"}));
    const json back = deserializeMessage(frames, signer);
    EXPECT_EQ(back["header"], message["header"]);
    EXPECT_EQ(back["metadata"], message["metadata"]);
    EXPECT_EQ(back["content"], message["content"]);
    EXPECT_EQ(back["parent_header"], json::object());
}

TEST(Deserialize, RefusesWhatDoesNotVerify) {
    const MessageSigner signer("secret");
    const std::vector<std::string> good = serializeMessage(sampleMessage(), signer);
    struct Case {
        const char* name;
        std::vector<std::string> frames;
    };
    std::vector<Case> cases;
    {
        auto frames = good;
        // Still valid JSON with the same fields, so the signature is the one reason left to refuse
        // it.
        frames[5] = R"({"code":"import os","silent":false})";
        cases.push_back({"content changed after signing", frames});
    }
    {
        auto frames = good;
        frames[1] = "";
        cases.push_back({"no signature", frames});
    }
    {
        auto frames = good;
        // The replacement differs from whatever digit is there: 'a' becomes 'b' and all others
        // become 'a'. The digit varies from run to run with the msg_id.
        frames[1][0] = frames[1][0] == 'a' ? 'b' : 'a';
        cases.push_back({"one digit of the signature changed", frames});
    }
    cases.push_back({"signed with another key", serializeMessage(sampleMessage(), MessageSigner("other"))});
    {
        auto frames = good;
        frames.erase(frames.begin());
        cases.push_back({"no delimiter", frames});
    }
    {
        auto frames = good;
        // Five frames remain and index 5 is gone, so the count has to be checked before the
        // content is read.
        frames.pop_back();
        cases.push_back({"a frame missing", frames});
    }
    {
        // Properly signed, but not JSON: refused after the signature check.
        std::vector<std::string> frames = {"<IDS|MSG>", "", "{}", "{}", "{}", "not json"};
        // Signed by hand because serializeMessage() starts from JSON and could not produce such a
        // frame. The parse error must surface as MessageRefused like the other cases.
        frames[1] = signer.sign(frames[2], frames[3], frames[4], frames[5]);
        cases.push_back({"malformed content", frames});
    }
    for (const Case& c : cases) EXPECT_THROW(deserializeMessage(c.frames, signer), MessageRefused) << c.name;
}

TEST(Deserialize, WithoutAKeyNothingIsSignedOrChecked) {
    const MessageSigner unsigned_("");
    std::vector<std::string> frames = serializeMessage(sampleMessage(), unsigned_);
    // The signature frame stays in the list even when blank, so the other frames keep their
    // indices.
    EXPECT_EQ(frames[1], "");
    frames[1] = "anything";
    EXPECT_NO_THROW(deserializeMessage(frames, unsigned_));
}

TEST(MakeHeader, HasTheProtocolFields) {
    const json a = makeHeader("kernel_info_request", "s");
    const json b = makeHeader("kernel_info_request", "s");
    EXPECT_EQ(a.value("msg_type", ""), "kernel_info_request");
    EXPECT_EQ(a.value("session", ""), "s");
    EXPECT_EQ(a.value("version", ""), "5.3");
    EXPECT_NE(a.value("msg_id", ""), b.value("msg_id", ""));
    EXPECT_EQ(a.value("msg_id", "").size(), 36u);
    // Index 14 is the first digit of the third group: eight digits, a hyphen, four digits and a
    // hyphen come before it. That digit holds the UUID version.
    EXPECT_EQ(a.value("msg_id", "")[14], '4') << "a version 4 UUID";
    const std::string date = a.value("date", "");
    // 27 characters fit an ISO 8601 time with microseconds: 19 up to the seconds, a dot, six
    // digits and the Z.
    ASSERT_EQ(date.size(), 27u) << date;
    EXPECT_EQ(date.back(), 'Z');
}

}  // namespace
}  // namespace vorla::ui::console
