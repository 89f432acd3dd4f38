// Runs a fuzz target's entry point over fixed inputs: every file of its committed corpus
// (the folder given as the argument, when it exists), then random bytes from a fixed seed.
// The regular test build uses it so that every fuzz target keeps compiling and every crash
// the fuzzer once found stays fixed; the real exploration is `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::size_t run_corpus(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return 0;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t corpus = argc > 1 ? run_corpus(argv[1]) : 0;
    std::mt19937_64 random(20261213);
    std::vector<std::uint8_t> input;
    LLVMFuzzerTestOneInput(input.data(), 0);
    for (int round = 0; round < 20000; ++round) {
        input.resize(static_cast<std::size_t>(random() % 257));
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("fixed inputs ran: %zu corpus files and 20000 random inputs\n", corpus);
    return 0;
}
