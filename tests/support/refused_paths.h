#pragma once
// Paths that are no file to read, made in a folder of the test's: a directory, a pipe without a
// writer, a link to /dev/zero, a file nobody may read, a file above a size limit (sparse: it takes
// no disk). And a way to be refused by permission bits when the tests run as root.

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vorla::testing {

/// A new folder under the system's temporary folder, removed with all it holds at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "vorla-test-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Makes, under `folder` (which must exist), paths that opening a database must refuse.
class RefusedPaths {
public:
    explicit RefusedPaths(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path directory() const {
        const auto p = folder_ / "a-directory.json";
        std::filesystem::create_directory(p);
        return p;
    }
    std::filesystem::path fifo() const {
        const auto p = folder_ / "a-pipe.json";
        if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        return p;
    }
    std::filesystem::path linkTo(const std::filesystem::path& target, const std::string& name) const {
        const auto p = folder_ / name;
        std::filesystem::create_symlink(target, p);
        return p;
    }
    /// `text` in a file of mode 0 (no one may read it but root), in a folder anyone may enter, so
    /// that opening the file, not finding it, is what fails.
    std::filesystem::path unreadable(const std::string& text) const {
        const auto open = folder_ / "open-folder";
        std::filesystem::create_directory(open);
        std::filesystem::permissions(
            open, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
        const auto p = open / "unreadable.json";
        std::ofstream(p, std::ios::binary) << text;
        std::filesystem::permissions(p, std::filesystem::perms::none);
        return p;
    }
    /// A file of `bytes` zero bytes that takes no disk.
    std::filesystem::path sparse(std::uintmax_t bytes) const {
        const auto p = folder_ / "sparse.json";
        std::ofstream(p, std::ios::binary).close();
        std::filesystem::resize_file(p, bytes);
        return p;
    }

private:
    std::filesystem::path folder_;
};

/// For its lifetime, file access on this thread is checked as for an ordinary user (uid 65534,
/// "nobody"). Needed only as root, whom no permission bits stop: the thread's file-system user id
/// is changed (setfsuid), which also drops the capabilities that bypass the checks, and restored
/// at the end. `active()` is false, and `reason()` says why, where that is not possible; the test
/// should then skip.
class OrdinaryFileAccess {
public:
    OrdinaryFileAccess() {
        if (::geteuid() != 0) return;  // permission bits already apply
        ::setfsuid(kNobody);
        // setfsuid returns the previous id whether or not it changed it; -1 changes nothing.
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != kNobody) {
            active_ = false;
            reason_ =
                "running as root without the right to change the file-system user id (CAP_SETUID), "
                "so permission bits cannot be made to refuse a read";
            return;
        }
        changed_ = true;
    }
    ~OrdinaryFileAccess() {
        if (changed_) ::setfsuid(0);
    }
    OrdinaryFileAccess(const OrdinaryFileAccess&) = delete;
    OrdinaryFileAccess& operator=(const OrdinaryFileAccess&) = delete;

    bool active() const { return active_; }
    const std::string& reason() const { return reason_; }

private:
    static constexpr uid_t kNobody = 65534;
    bool active_ = true;
    bool changed_ = false;
    std::string reason_;
};

}  // namespace vorla::testing
