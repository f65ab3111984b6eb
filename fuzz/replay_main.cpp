// Runs a fuzz harness over kept inputs, without libFuzzer: every file named on the command line,
// and every file inside each directory named (sorted, not recursive; names starting with a dot,
// such as .gitkeep, are left out). A crash, a sanitizer report
// or an exception that leaves the harness fails the run. A path that does not exist is skipped
// (a harness may have no kept failure yet), but the run fails when none exists, so that a renamed
// folder cannot turn the replay into a silent no-op.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.'))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t count = 0;
    bool anyExists = false;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "replay: skipping %s: no such file or folder\n", argv[i]);
            continue;
        }
        anyExists = true;
        for (const auto& file : inputsOf(path)) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
                return 2;
            }
            std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++count;
        }
    }
    if (!anyExists) {
        std::fprintf(stderr, "replay: none of the given files or folders exists\n");
        return 2;
    }
    std::fprintf(stderr, "replay: %zu inputs, no failure\n", count);
    return 0;
}
