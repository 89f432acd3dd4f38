// Runs a fuzz target's entry point over a fixed set of inputs. The regular test build uses it
// so that every fuzz target keeps compiling and survives the simplest inputs; the real
// exploration is `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main() {
    std::mt19937_64 random(20261213);
    std::vector<std::uint8_t> input;
    LLVMFuzzerTestOneInput(input.data(), 0);
    for (int round = 0; round < 20000; ++round) {
        input.resize(static_cast<std::size_t>(random() % 257));
        for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::puts("fixed inputs ran");
    return 0;
}
