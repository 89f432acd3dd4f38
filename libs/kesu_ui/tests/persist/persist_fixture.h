#pragma once
// The scratch folder and the opener that the persistence tests share.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kesu_ui/persist.h"

namespace persist_test {

// A fresh folder under the system's temporary folder, removed with all it holds at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& prefix = "kesu-persist") {
        std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

// Opens `folder`; a failure to open fails the test and gives nothing.
inline std::unique_ptr<kesu_ui::persist::PersistedDocument> open_at(const std::filesystem::path& folder,
                                                                    std::size_t compact_after = 8) {
    kesu_ui::persist::OpenOptions o;
    o.folder = folder;
    o.compact_after_logs = compact_after;
    auto r = kesu_ui::persist::open(o);
    if (!r) ADD_FAILURE() << r.error().message;
    return r ? std::move(r.value()) : nullptr;
}

}  // namespace persist_test
