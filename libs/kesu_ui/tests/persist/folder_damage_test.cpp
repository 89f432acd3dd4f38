// A workspace folder of several copies' logs and a snapshot, damaged in every way a disk
// or a sync tool may leave it: cut at every byte, one bit flipped at every byte, emptied,
// with bytes appended, and with foreign entries beside it. After each case every change
// that was not itself damaged is still held (applied, or waiting for a lost dependency),
// nothing is deleted, and the damaged file, and only it, is named in a warning.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "kesu_ui/persist.h"
#include "mergedoc/change_log.h"

namespace fs = std::filesystem;
using namespace kesu_ui::persist;
using mergedoc::ChangeHash;
using mergedoc::Document;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Files are made on tmpfs when there is one: thousands of cases, each syncing files.
fs::path scratch_root() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string templ = (scratch_root() / "kesu-damage-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::unique_ptr<PersistedDocument> open_at(const fs::path& folder, std::size_t compact_after) {
    OpenOptions o;
    o.folder = folder;
    o.compact_after_logs = compact_after;
    auto r = open(o);
    if (!r) ADD_FAILURE() << r.error().message;
    return r ? std::move(r.value()) : nullptr;
}

// One checksummed record of a file: where it sits and the changes it holds.
struct Record {
    std::size_t begin = 0, end = 0;
    std::vector<ChangeHash> changes;
};

struct FileInfo {
    Bytes bytes;
    std::vector<Record> records;
};

// The folder every case starts from: copies A and B compacted into a snapshot, then
// copies C, D and E each with a log. Later copies saw (and depend on) earlier ones.
struct Fixture {
    TempFolder dir;
    std::map<std::string, FileInfo> files;

    Fixture() {
        auto session = [&](const std::string& who, std::size_t compact_after) {
            auto p = open_at(dir.path, compact_after);
            for (int i = 0; i < 2; ++i) {
                (void)p->doc().put(Document::root(), who + std::to_string(i), std::int64_t{i});
                p->flush();  // a record per change, so damage can sit between whole records
            }
        };
        session("a", 1000);
        session("b", 1000);
        session("c", 2);  // compacts a and b into a snapshot
        session("d", 1000);
        session("e", 1000);
        for (const auto& e : fs::directory_iterator(dir.path)) {
            const std::string name = e.path().filename().string();
            if (!name.ends_with(".log") && !name.ends_with(".mdoc")) continue;
            FileInfo info;
            info.bytes = read_all(e.path());
            const bool snap = name.ends_with(".mdoc");
            auto scan = mergedoc::log::scan(info.bytes, 0, snap ? mergedoc::log::kSnapshotHeader : mergedoc::log::kHeader);
            EXPECT_EQ(scan.end, mergedoc::log::ScanEnd::Clean) << name;
            for (auto payload : scan.payloads) {
                Record r;
                r.begin = static_cast<std::size_t>(payload.data() - info.bytes.data()) - mergedoc::log::kRecordOverhead;
                r.end = r.begin + mergedoc::log::kRecordOverhead + payload.size();
                if (!Document::is_view(payload)) r.changes = Document::hashes_in(payload).value();
                info.records.push_back(std::move(r));
            }
            files[name] = std::move(info);
        }
    }

    void copy_to(const fs::path& target) const {
        for (const auto& [name, info] : files) write_all(target / name, info.bytes);
    }
};

const Fixture& fixture() {
    static Fixture f;
    return f;
}

struct Case {
    std::string label;
    std::string file;                       // the file damaged (or the foreign entry added)
    std::function<void(const fs::path&)> damage;
    std::set<std::size_t> lost_records;     // records of `file` whose changes may be gone
    bool detectable = true;                 // a cut exactly between records leaves a shorter, valid log
};

// Checks one damaged folder, opened with the given compaction threshold.
void check(const Case& c, std::size_t compact_after) {
    SCOPED_TRACE(c.label + " (compact after " + std::to_string(compact_after) + ")");
    const Fixture& fx = fixture();
    TempFolder dir;
    fx.copy_to(dir.path);
    c.damage(dir.path);
    const fs::path damaged_path = dir.path / c.file;
    std::optional<Bytes> damaged_bytes;
    struct stat st {};
    if (::lstat(damaged_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) damaged_bytes = read_all(damaged_path);

    std::vector<std::string> warnings;
    {
        auto p = open_at(dir.path, compact_after);
        ASSERT_TRUE(p);
        (void)p->doc().heads();  // what the open found, once the history behind its view has loaded
        warnings = p->take_warnings();
    }
    // Every change not in a lost record, in a fresh open after the first one compacted.
    auto again = open_at(dir.path, compact_after);
    ASSERT_TRUE(again);
    for (const auto& [name, info] : fx.files)
        for (std::size_t r = 0; r < info.records.size(); ++r) {
            if (name == c.file && c.lost_records.count(r)) continue;
            for (const auto& h : info.records[r].changes)
                EXPECT_TRUE(again->doc().has_change(h) || again->doc().is_waiting(h))
                    << name << " record " << r << " lost a change";
        }
    // Nothing deleted: the damaged file is where it was, or set aside whole.
    if (damaged_bytes && c.detectable) {
        bool kept = fs::exists(damaged_path) && read_all(damaged_path) == *damaged_bytes;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.path / "damaged", ec))
            kept |= e.path().filename().string().starts_with(c.file) && read_all(e.path()) == *damaged_bytes;
        EXPECT_TRUE(kept) << c.file << " was not kept";
    }
    // Exactly the damaged file is named.
    bool named = false;
    for (const auto& w : warnings) {
        named |= w.find(c.file) != std::string::npos;
        for (const auto& [name, info] : fx.files)
            if (name != c.file) {
                EXPECT_EQ(w.find(name), std::string::npos) << "names an intact file: " << w;
            }
    }
    const bool ours = c.file.ends_with(".log") || c.file.ends_with(".mdoc");
    if (c.detectable && ours) {
        EXPECT_TRUE(named) << "no warning names " << c.file;
    }
    if (!ours) {
        EXPECT_FALSE(named) << "a file of another program is none of our business";
    }
}

std::vector<Case> damage_cases() {
    const Fixture& fx = fixture();
    std::vector<Case> cases;
    for (const auto& [name, info] : fx.files) {
        const std::string file = name;
        const std::size_t size = info.bytes.size();
        auto record_of = [&info](std::size_t byte) {
            std::set<std::size_t> out;
            for (std::size_t r = 0; r < info.records.size(); ++r)
                if (byte >= info.records[r].begin && byte < info.records[r].end) out.insert(r);
            return out;
        };
        for (std::size_t at = 0; at < size; ++at) {
            Case cut{file + " cut at " + std::to_string(at), file, [file, at](const fs::path& d) { fs::resize_file(d / file, at); }};
            bool boundary = at >= mergedoc::log::kHeaderSize;
            for (std::size_t r = 0; r < info.records.size(); ++r) {
                if (info.records[r].end > at) cut.lost_records.insert(r);
                boundary &= !(at > info.records[r].begin && at < info.records[r].end);
            }
            cut.detectable = !boundary;
            cases.push_back(std::move(cut));

            Case flip{file + " bit flipped at " + std::to_string(at), file, [file, at, info](const fs::path& d) {
                          Bytes b = info.bytes;
                          b[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
                          write_all(d / file, b);
                      }};
            flip.lost_records = record_of(at);
            cases.push_back(std::move(flip));
        }
        Case empty{file + " emptied", file, [file](const fs::path& d) { fs::resize_file(d / file, 0); }};
        for (std::size_t r = 0; r < info.records.size(); ++r) empty.lost_records.insert(r);
        cases.push_back(std::move(empty));
        for (unsigned seed = 1; seed <= 8; ++seed)
            cases.push_back(Case{file + " random append " + std::to_string(seed), file, [file, seed, info](const fs::path& d) {
                                     std::mt19937 rng(seed);
                                     Bytes b = info.bytes;
                                     const std::size_t n = 1 + rng() % (seed * 16);
                                     for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
                                     write_all(d / file, b);
                                 }});
    }
    // Foreign entries: named like ours (and reported), or not (and left alone unmentioned).
    const std::string some_log = [&] {
        for (const auto& [n, i] : fx.files)
            if (n.ends_with(".log")) return n;
        return std::string();
    }();
    cases.push_back({"a FIFO named like a snapshot", "snapshot-fifo.mdoc",
                     [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "snapshot-fifo.mdoc").c_str(), 0600), 0); }});
    cases.push_back({"a FIFO named like a log", "fifo.log", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "fifo.log").c_str(), 0600), 0); }});
    cases.push_back({"a folder named like a log", "dir.log", [](const fs::path& d) { fs::create_directory(d / "dir.log"); }});
    cases.push_back({"a symbolic link named like a log", "link.log",
                     [some_log](const fs::path& d) { fs::create_symlink(d / some_log, d / "link.log"); }});
    cases.push_back({"a text file named like a log", "notes.log", [](const fs::path& d) { std::ofstream(d / "notes.log") << "hello\n"; }});
    Case foreign{"a file of another program", "readme.txt", [](const fs::path& d) { std::ofstream(d / "readme.txt") << "hi\n"; }};
    cases.push_back(std::move(foreign));
    return cases;
}

}  // namespace

TEST(FolderDamage, EveryIntactChangeIsKeptAndOnlyTheDamagedFileIsReported) {
    const auto cases = damage_cases();
    std::size_t bytes = 0;
    for (const auto& [name, info] : fixture().files) bytes += info.bytes.size();
    ASSERT_EQ(fixture().files.size(), 4u);  // a snapshot and three logs
    std::printf("%zu damage cases over %zu bytes of files\n", cases.size(), bytes);
    for (const auto& c : cases) {
        check(c, 1000);
        check(c, 2);  // the compaction path: enough logs to compact
        if (HasFailure()) break;  // the first failing case tells the story
    }
}

// The same folder, untouched, opens without a single warning.
TEST(FolderDamage, AnIntactFolderOpensSilently) {
    TempFolder dir;
    fixture().copy_to(dir.path);
    auto p = open_at(dir.path, 2);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->take_warnings().empty());
    EXPECT_EQ(p->doc().waiting_changes(), 0u);
    for (const char* key : {"a0", "a1", "b0", "b1", "c0", "c1", "d0", "d1", "e0", "e1"})
        EXPECT_TRUE(p->doc().get(Document::root(), key)) << key;
}
