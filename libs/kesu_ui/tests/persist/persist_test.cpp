#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "kesu_ui/persist.h"
#include "persist_fixture.h"
#include "mergedoc/change_log.h"

namespace fs = std::filesystem;
using namespace kesu_ui::persist;
using mergedoc::Document;

namespace {

using persist_test::open_at;
using persist_test::TempFolder;

std::optional<std::int64_t> int_at(const Document& d, const std::string& key) {
    auto v = d.get(Document::root(), key);
    if (!v) return std::nullopt;
    const auto* s = std::get_if<mergedoc::Scalar>(&*v);
    if (!s || !std::holds_alternative<std::int64_t>(*s)) return std::nullopt;
    return std::get<std::int64_t>(*s);
}

std::vector<fs::path> files_ending(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().ends_with(suffix)) out.push_back(e.path());
    return out;
}

// Runs `body` in a child process; its return value is the child's exit code.
template <class F>
pid_t spawn(F&& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

template <class Pred>
bool poll_until(PersistedDocument& p, Pred pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        p.poll_external();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(Persist, TwoProcessesSeeEachOthersEditsWithinASecond) {
    TempFolder dir;
    // The child is forked before this process starts its log writer: a fork copies only the
    // calling thread, and ThreadSanitizer refuses threads started after such a fork.
    pid_t child = spawn([&] {
        auto mine = open_at(dir.path);
        if (!mine) return 2;
        (void)mine->doc().put(Document::root(), "from_child", std::int64_t{1});
        mine->commit();
        bool seen = poll_until(*mine, [&] { return int_at(mine->doc(), "from_parent") == 2; }, std::chrono::seconds(5));
        return seen ? 0 : 3;
    });
    auto parent = open_at(dir.path);
    ASSERT_TRUE(parent);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(poll_until(*parent, [&] { return int_at(parent->doc(), "from_child") == 1; }, std::chrono::seconds(1)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(parent->doc().put(Document::root(), "from_parent", std::int64_t{2}));
    parent->commit();
    EXPECT_EQ(wait_exit(child), 0);
    EXPECT_FALSE(parent->poll_external());  // nothing new since
    EXPECT_TRUE(parent->take_warnings().empty());
}

TEST(Persist, ReopeningRestoresTheDocumentAndOpenEditsAreCommittedOnClose) {
    TempFolder dir;
    mergedoc::ObjId text;
    {
        auto p = open_at(dir.path);
        text = p->doc().put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
        ASSERT_TRUE(p->doc().splice_text(text, 0, 0, "SELECT 1;"));
        p->commit();
        ASSERT_TRUE(p->doc().splice_text(text, 7, 1, "2"));
        ASSERT_TRUE(p->doc().commit());  // committed on the document directly: still logged
        ASSERT_TRUE(p->doc().splice_text(text, 0, 0, "-- x\n"));  // left open: committed on close
    }
    auto again = open_at(dir.path);
    EXPECT_EQ(again->doc().text(text).value(), "-- x\nSELECT 2;");
    EXPECT_TRUE(again->take_warnings().empty());
}

// A copy that exits leaves a view of the document after its last change, and the next
// open shows it at once while the history loads behind it. A view that misses changes the
// folder holds (a copy that is still writing, or died) is not shown.
TEST(Persist, ReopenShowsTheLastViewOnlyWhenItHoldsEveryChange) {
    TempFolder dir;
    std::vector<mergedoc::ChangeHash> heads;
    {
        auto p = open_at(dir.path);
        ASSERT_TRUE(p->doc().put(Document::root(), "first", std::int64_t{1}));
        p->commit();
        heads = p->doc().heads();
    }
    auto shown = open_at(dir.path);
    EXPECT_TRUE(shown->doc().history_pending());
    EXPECT_EQ(int_at(shown->doc(), "first"), 1);
    // Once loaded, the poll says the document may have changed, and the history agrees.
    EXPECT_TRUE(poll_until(*shown, [&] { return !shown->doc().history_pending(); }, std::chrono::seconds(5)));
    EXPECT_EQ(shown->doc().heads(), heads);
    EXPECT_TRUE(shown->take_warnings().empty());

    // A copy that opened an empty folder takes another copy's later view as changes
    // only: its own edits stay.
    TempFolder empty;
    auto first = open_at(empty.path);
    ASSERT_TRUE(first->doc().put(Document::root(), "mine", std::int64_t{1}));
    {
        auto other = open_at(empty.path);
        ASSERT_TRUE(other->doc().put(Document::root(), "theirs", std::int64_t{2}));
    }
    EXPECT_TRUE(poll_until(*first, [&] { return int_at(first->doc(), "theirs") == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(int_at(first->doc(), "mine"), 1);

    // `shown` writes on and stays open: the view on disk now misses a change.
    ASSERT_TRUE(shown->doc().put(Document::root(), "later", std::int64_t{2}));
    shown->flush();
    auto next = open_at(dir.path);
    EXPECT_FALSE(next->doc().history_pending());
    EXPECT_EQ(int_at(next->doc(), "later"), 2);
    EXPECT_TRUE(next->take_warnings().empty());
}

// A writer killed in the middle of a record, and a log damaged on disk: what comes
// before the bad record is kept, with a warning.
TEST(Persist, TornOrCorruptRecordsLoseOnlyWhatFollowsThem) {
    struct Case {
        const char* name;
        int damaged_record;  // 0-based
        bool truncate;       // else one payload byte is flipped
        std::vector<bool> expect_present;
    };
    const Case cases[] = {
        {"writer killed mid-record", 2, true, {true, true, false}},
        {"damaged middle record", 1, false, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        pid_t child = spawn([&] {
            auto p = open_at(dir.path);
            for (int i = 0; i < 3; ++i) {
                (void)p->doc().put(Document::root(), "k" + std::to_string(i), std::int64_t{i});
                p->commit();
                p->flush();  // one record per change
            }
            ::raise(SIGKILL);  // no clean shutdown
            return 0;
        });
        EXPECT_EQ(wait_exit(child), 128 + SIGKILL);
        auto logs = files_ending(dir.path, ".log");
        ASSERT_EQ(logs.size(), 1u);
        std::vector<std::uint8_t> bytes;
        {
            std::ifstream in(logs[0], std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        auto scan = mergedoc::log::scan(bytes, 0);
        ASSERT_EQ(scan.payloads.size(), 3u);
        const auto& victim = scan.payloads[static_cast<std::size_t>(c.damaged_record)];
        const std::size_t at = static_cast<std::size_t>(victim.data() - bytes.data());
        if (c.truncate) {
            fs::resize_file(logs[0], at + victim.size() / 2);
        } else {
            bytes[at + victim.size() / 2] ^= 0x5A;
            std::ofstream(logs[0], std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        auto p = open_at(dir.path);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(int_at(p->doc(), "k" + std::to_string(i)).has_value(), c.expect_present[static_cast<std::size_t>(i)])
                << "k" << i;
        // The damage names the log; the records after it that depend on what was lost
        // are reported as held back.
        auto warnings = p->take_warnings();
        ASSERT_GE(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(logs[0].filename().string()), std::string::npos) << warnings[0];
        EXPECT_LE(warnings.size(), 2u);
        if (warnings.size() == 2) {
            EXPECT_NE(warnings[1].find("held back"), std::string::npos) << warnings[1];
        }
        EXPECT_TRUE(p->take_warnings().empty());
    }
}

TEST(Persist, CompactionBoundsTheFolderAndLosesNothing) {
    TempFolder dir;
    // A copy that stays open the whole time: its log must survive every compaction.
    int to_child[2], to_parent[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
    pid_t child = spawn([&] {
        auto p = open_at(dir.path, 1000);
        (void)p->doc().put(Document::root(), "live", std::int64_t{1});
        p->commit();
        p->flush();
        char c = 'r';
        if (::write(to_parent[1], &c, 1) != 1 || ::read(to_child[0], &c, 1) != 1) return 2;
        (void)p->doc().put(Document::root(), "live_later", std::int64_t{2});
        p->commit();
        return 0;
    });
    char c;
    ASSERT_EQ(::read(to_parent[0], &c, 1), 1);

    for (int i = 0; i < 20; ++i) {
        auto p = open_at(dir.path, 4);
        ASSERT_TRUE(p->doc().put(Document::root(), "run" + std::to_string(i), std::int64_t{i}));
        p->commit();
        EXPECT_TRUE(p->take_warnings().empty());
    }
    std::size_t files = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{});
    EXPECT_LE(files, 4u + 1 /*live*/ + 1 /*snapshot*/ + 1 /*lock*/);
    EXPECT_EQ(files_ending(dir.path, ".mdoc").size(), 1u);

    ASSERT_EQ(::write(to_child[1], &c, 1), 1);
    EXPECT_EQ(wait_exit(child), 0);
    auto p = open_at(dir.path, 4);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(int_at(p->doc(), "run" + std::to_string(i)), i);
    EXPECT_EQ(int_at(p->doc(), "live"), 1);
    EXPECT_EQ(int_at(p->doc(), "live_later"), 2);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) ::close(fd);
}

TEST(Persist, ALogRemovedUnderAWriterIsWrittenAgain) {
    TempFolder dir;
    auto p = open_at(dir.path);
    ASSERT_TRUE(p->doc().put(Document::root(), "a", std::int64_t{1}));
    p->flush();
    auto logs = files_ending(dir.path, ".log");
    ASSERT_EQ(logs.size(), 1u);
    fs::remove(logs[0]);
    ASSERT_TRUE(p->doc().put(Document::root(), "b", std::int64_t{2}));
    p->flush();
    auto other = open_at(dir.path);
    EXPECT_EQ(int_at(other->doc(), "a"), 1);
    EXPECT_EQ(int_at(other->doc(), "b"), 2);
}

TEST(Persist, DefaultFolderFollowsXdgDataHome) {
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(default_workspace_folder("so.kesu.db-client"), fs::path("/data/xdg/so.kesu.db-client"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(default_workspace_folder("app"), fs::path(std::getenv("HOME")) / ".local/share/app");
    if (old_xdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST(Persist, UnusableFolderIsAClearError) {
    TempFolder dir;
    fs::path file = dir.path / "plain-file";
    std::ofstream(file) << "x";
    OpenOptions o;
    o.folder = file;
    auto r = open(o);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("plain-file"), std::string::npos) << r.error().message;
}

// Several copies starting, editing and ending at once, compacting whenever they open:
// in the end one more copy sees every edit any of them made.
TEST(Persist, ConcurrentCopiesWithCompactionLoseNothing) {
    TempFolder dir;
    constexpr int kCopies = 3, kSessions = 8, kEditsPerSession = 3;
    std::vector<pid_t> children;
    for (int c = 0; c < kCopies; ++c) {
        children.push_back(spawn([&, c] {
            for (int s = 0; s < kSessions; ++s) {
                auto p = open_at(dir.path, 2);
                if (!p) return 2;
                for (int e = 0; e < kEditsPerSession; ++e) {
                    p->poll_external();
                    std::string key = "c" + std::to_string(c) + "s" + std::to_string(s) + "e" + std::to_string(e);
                    if (!p->doc().put(Document::root(), key, std::int64_t{e})) return 3;
                    p->commit();
                }
                p->sync();
                for (const auto& w : p->take_warnings()) std::fprintf(stderr, "copy %d: %s\n", c, w.c_str());
            }
            return 0;
        }));
    }
    for (pid_t pid : children) EXPECT_EQ(wait_exit(pid), 0);
    auto p = open_at(dir.path, 2);
    for (int c = 0; c < kCopies; ++c)
        for (int s = 0; s < kSessions; ++s)
            for (int e = 0; e < kEditsPerSession; ++e) {
                std::string key = "c" + std::to_string(c) + "s" + std::to_string(s) + "e" + std::to_string(e);
                EXPECT_EQ(int_at(p->doc(), key), e) << key;
            }
    EXPECT_TRUE(p->take_warnings().empty());
    std::size_t files = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{});
    EXPECT_LE(files, 2u + 1 + 1 + 1);  // below the threshold, a snapshot, the lock, ours
}

// A writer killed at an arbitrary moment while it keeps committing large edits: the next
// copy opens cleanly and sees exactly one of the committed versions, whole.
TEST(Persist, WriterKilledWhileWritingLeavesACommittedVersion) {
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    constexpr std::size_t kSize = 200000;
    pid_t child = spawn([&] {
        auto p = open_at(dir.path);
        auto text = p->doc().put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
        for (int i = 0;; ++i) {
            std::size_t len = p->doc().length(text);
            if (!p->doc().splice_text(text, 0, len, std::string(kSize, static_cast<char>('a' + i % 26)))) return 2;
            p->commit();
            if (i == 1) p->flush();
            if (i == 1 && ::write(ready[1], "r", 1) != 1) return 3;
        }
    });
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(37));
    ::kill(child, SIGKILL);
    EXPECT_EQ(wait_exit(child), 128 + SIGKILL);
    ::close(ready[0]);
    ::close(ready[1]);

    auto p = open_at(dir.path);
    auto v = p->doc().get(Document::root(), "sql");
    ASSERT_TRUE(v);
    std::string text = p->doc().text(std::get<mergedoc::ObjectRef>(*v).id).value();
    ASSERT_EQ(text.size(), kSize);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    EXPECT_LE(p->take_warnings().size(), 1u);  // at most the torn last record
}
