// A long session's own log: written off the UI thread, rewritten compactly once it has
// grown, and read without a hitch by another copy that follows it all along.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kesu_ui/persist.h"

namespace fs = std::filesystem;
using namespace kesu_ui::persist;
using mergedoc::Document;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder() {
        // tmpfs when there is one: the test syncs thousands of small records.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string templ = (base / "kesu-ownlog-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::unique_ptr<PersistedDocument> open_at(const fs::path& folder) {
    OpenOptions o;
    o.folder = folder;
    auto r = open(o);
    if (!r) ADD_FAILURE() << r.error().message;
    return r ? std::move(r.value()) : nullptr;
}

mergedoc::ObjId text_of(const Document& d) {
    auto v = d.get(Document::root(), "sql");
    return v ? std::get<mergedoc::ObjectRef>(*v).id : mergedoc::ObjId{};
}

}  // namespace

TEST(OwnLog, ALongSessionsLogIsRewrittenCompactlyWhileAnotherCopyFollowsIt) {
    TempFolder dir;
    auto writer = open_at(dir.path);
    auto reader = open_at(dir.path);
    ASSERT_TRUE(writer && reader);
    auto text = writer->doc().put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
    for (int i = 0; i < 6000; ++i) {
        ASSERT_TRUE(writer->doc().splice_text(text, writer->doc().length(text), 0, "select 1;\n"));
        writer->flush();  // one small record per change, as slow typing makes them
        if (i % 40 == 0) reader->poll_external();
    }
    writer->flush();
    std::uint64_t log_bytes = 0;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().extension() == ".log") log_bytes = std::max<std::uint64_t>(log_bytes, e.file_size());
    // As written, each record holds one change with its whole header (actor, time,
    // dependency hash: over 90 bytes); rewritten, the log stays below its 256 KiB trigger.
    EXPECT_LT(log_bytes, 6000u * 45) << "the log was not rewritten compactly";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reader->doc().heads() != writer->doc().heads() && std::chrono::steady_clock::now() < deadline) {
        reader->poll_external();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reader->doc().heads(), writer->doc().heads());
    EXPECT_EQ(reader->doc().text(text_of(reader->doc())).value(), writer->doc().text(text).value());
    EXPECT_TRUE(reader->take_warnings().empty());
    EXPECT_TRUE(writer->take_warnings().empty());
    writer.reset();
    auto fresh = open_at(dir.path);
    EXPECT_EQ(fresh->doc().text(text_of(fresh->doc())).value(), reader->doc().text(text_of(reader->doc())).value());
}
