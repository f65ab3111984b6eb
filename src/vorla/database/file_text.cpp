#include "vorla/database/file_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "vorla/core/errors.h"

namespace vorla {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& why) {
    throw ValueError("Cannot open the database file " + path.string() + ": " + why);
}

std::string reasonOf(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case ENOTDIR:
            return "no such file (a part of its path is not a directory)";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ELOOP:
            return "too many levels of symbolic links";
        default:
            return std::generic_category().message(error);
    }
}

std::string notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a directory";
    const char* kind = S_ISCHR(mode)    ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISFIFO(mode) ? "a pipe (FIFO)"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "something else";
    return std::string("it is ") + kind + ", not a regular file";
}

const std::string& sizeLimit() {
    static const std::string text = std::to_string(kMaxDatabaseFileBytes) + " bytes (" +
                                    std::to_string(kMaxDatabaseFileBytes >> 20) +
                                    " MiB), the most a database file may have";
    return text;
}

// Where the file is what stat said, but no regular file or too large: refused before reading.
void checkKind(const std::filesystem::path& path, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) refuse(path, notRegular(status.st_mode));
    if (static_cast<std::uintmax_t>(status.st_size) > kMaxDatabaseFileBytes)
        refuse(path, "it has " + std::to_string(status.st_size) + " bytes, more than " + sizeLimit());
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string readDatabaseFileText(const std::filesystem::path& path) {
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) refuse(path, reasonOf(errno));
    checkKind(path, status);

    // Without O_NONBLOCK, opening a pipe that replaced the file since waits for a writer.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) refuse(path, reasonOf(errno));
    const Descriptor file(fd);
    if (::fstat(fd, &status) != 0) refuse(path, reasonOf(errno));
    checkKind(path, status);

    // At most one byte beyond the limit is read: a file that grows is refused all the same.
    const std::size_t bound = kMaxDatabaseFileBytes + 1;
    std::string text(std::min<std::size_t>(static_cast<std::size_t>(status.st_size) + 1, bound), '\0');
    std::size_t got = 0;
    while (true) {
        if (got == text.size()) {
            if (got == bound) break;
            text.resize(std::min(2 * got, bound));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ValueError("Cannot read the database file " + path.string() + ": " +
                             std::generic_category().message(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxDatabaseFileBytes) refuse(path, "it has more than " + sizeLimit());
    text.resize(got);
    return text;
}

}  // namespace vorla
