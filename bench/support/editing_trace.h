#pragma once
// Reads an editing trace (the automerge-paper one: 260k single-character edits by one
// user) from the shared data folder: a list of (position, deleted, inserted) patches and
// the text they end with.

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench_support {

struct Patch {
    std::size_t pos;
    std::size_t del;
    std::string ins;
};

inline std::filesystem::path shared_dir() {
    const char* env = std::getenv("DBC_SHARED_DIR");
    return env && *env ? env : "/work/shared";
}

inline bool read_trace(std::vector<Patch>& patches, std::string& end_content,
                       const char* name = "automerge-paper.json.gz") {
    auto path = shared_dir() / "data/editing-traces" / name;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return false;
    end_content = json["endContent"].get<std::string>();
    for (const auto& txn : json["txns"])
        for (const auto& p : txn["patches"])
            patches.push_back(Patch{p[0].get<std::size_t>(), p[1].get<std::size_t>(), p[2].get<std::string>()});
    return true;
}

}  // namespace bench_support
