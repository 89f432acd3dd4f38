// Arbitrary bytes become the files of a workspace folder, which is then opened (with
// compaction), read, written to, and opened again. The input is cut into files at each
// "\n--\n"; a file's first byte picks its kind, and logs and snapshots get their header
// from the fuzzer half of the time, so that it reaches the record and change decoders.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "kesu_ui/persist.h"
#include "mergedoc/change_log.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, std::string_view header, std::string_view body) {
    std::ofstream out(p, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
}

void add_file(const fs::path& dir, std::size_t index, std::string_view chunk) {
    if (chunk.empty()) return;
    const auto kind = static_cast<unsigned char>(chunk[0]);
    chunk.remove_prefix(1);
    const std::string n = std::to_string(index);
    const bool framed = kind & 0x10;
    switch (kind % 4) {
        case 0: write_file(dir / (n + ".log"), framed ? mergedoc::log::kHeader : "", chunk); break;
        case 1: write_file(dir / ("snapshot-" + n + ".mdoc"), framed ? mergedoc::log::kSnapshotHeader : "", chunk); break;
        case 2: write_file(dir / ("snapshot-" + n + ".mdoc"), "", chunk); break;  // the older bare form
        default: write_file(dir / (n + ".tmp"), "", chunk); break;
    }
}

fs::path scratch() {
    static const fs::path root = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string templ = (base / "fuzz-folder-XXXXXX").string();
        return fs::path(::mkdtemp(templ.data()));
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = scratch() / "w";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t index = 0; !rest.empty() && index < 8; ++index) {
        const std::size_t cut = rest.find("\n--\n");
        add_file(dir, index, rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
    }
    kesu_ui::persist::OpenOptions options;
    options.folder = dir;
    options.compact_after_logs = 2;
    for (int round = 0; round < 2; ++round) {
        auto opened = kesu_ui::persist::open(options);
        if (!opened) continue;
        auto& p = *opened.value();
        (void)p.doc().keys(mergedoc::Document::root());
        (void)p.doc().put(mergedoc::Document::root(), "fuzz", std::int64_t{round});
        p.commit();
        (void)p.poll_external();
        (void)p.take_warnings();
    }
    fs::remove_all(dir, ec);
    return 0;
}
