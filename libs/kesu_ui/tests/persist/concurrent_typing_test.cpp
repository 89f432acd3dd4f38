// Two processes type into one workspace folder at the same time while one of them keeps
// restarting, compacting the folder on every open. Neither loses a keystroke: both end
// with the same text and heads, and a fresh open holds every change either committed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "kesu_ui/persist.h"

namespace fs = std::filesystem;
using namespace kesu_ui::persist;
using mergedoc::ChangeHash;
using mergedoc::Document;
using Clock = std::chrono::steady_clock;

namespace {

// mkdtemp fills in the XXXXXX with a unique suffix and creates the folder; the destructor removes
// the folder and all it holds, passing an error_code so a failed removal does not throw.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string templ = (fs::temp_directory_path() / "kesu-typing-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Returns nullptr when open fails, so callers check the pointer; compact_after is passed through
// as compact_after_logs, so 2 compacts on nearly every open while 1000 is never reached here.
std::unique_ptr<PersistedDocument> open_at(const fs::path& folder, std::size_t compact_after) {
    OpenOptions o;
    o.folder = folder;
    o.compact_after_logs = compact_after;
    auto r = open(o);
    return r ? std::move(r.value()) : nullptr;
}

// The text object sits under the root key "sql"; if the key is absent the result is a default
// ObjId.
mergedoc::ObjId text_of(const Document& d) {
    auto v = d.get(Document::root(), "sql");
    return v ? std::get<mergedoc::ObjectRef>(*v).id : mergedoc::ObjId{};
}

// Whole-file writes by rename, so the other side never reads half a list.
void publish(const fs::path& path, const std::vector<std::string>& lines) {
    // The ".part" file sits beside the target, so the rename stays within one folder and replaces
    // the list whole.
    const fs::path tmp = path.string() + ".part";
    {
        std::ofstream out(tmp);
        for (const auto& l : lines) out << l << "\n";
    }
    fs::rename(tmp, path);
}

// Gives nullopt while the file cannot be opened, such as before the other typist has published it.
std::optional<std::vector<std::string>> read_lines(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string hex(const ChangeHash& h) { return h.to_hex(); }

// Each line is read as hex, two characters per byte, up to the hash size or the line length,
// whichever ends first: "0a1f" gives bytes 0x0a and 0x1f. An empty list counts as held.
bool holds_all(const Document& d, const std::vector<std::string>& hashes) {
    for (const auto& line : hashes) {
        ChangeHash h;
        for (std::size_t i = 0; i < h.bytes.size() && 2 * i + 1 < line.size(); ++i)
            h.bytes[i] = static_cast<std::uint8_t>(std::stoi(line.substr(2 * i, 2), nullptr, 16));
        if (!d.has_change(h)) return false;
    }
    return true;
}

// One typist: types random keystrokes, polling the folder now and then, for `typing`;
// then publishes what it committed and waits until it holds what the other committed.
int type_into(const fs::path& folder, const fs::path& results, const std::string& me, const std::string& other,
              bool restarts, std::chrono::milliseconds typing) {
    // Seeds differ by name, so the two typists make different keystroke choices.
    std::mt19937 rng(me == "a" ? 1 : 2);
    std::vector<std::string> committed;
    auto session = open_at(folder, restarts ? 2 : 1000);
    if (!session) return 2;
    const auto stop = Clock::now() + typing;
    int keys = 0;
    while (Clock::now() < stop) {
        // On every 25th keystroke the restarting typist lists this session's own hashes, then
        // drops the session before opening another.
        if (restarts && ++keys % 25 == 0) {
            for (const auto& h : session->doc().changes_by(session->doc().actor())) committed.push_back(hex(h));
            session.reset();
            session = open_at(folder, 2);  // compacts the logs of the sessions before
            if (!session) return 3;
        }
        // Polling first means the length and position below are taken from text that includes the
        // other typist's latest edits.
        session->poll_external();
        Document& d = session->doc();
        const auto text = text_of(d);
        const std::size_t len = d.length(text);
        // pos runs from 0 to len; with len 10 it is 0 to 10. About one key in five deletes, and
        // pos == len is moved back to len - 1 so the deleted character exists.
        const std::size_t pos = rng() % (len + 1);
        if (len > 0 && rng() % 5 == 0) {
            if (!d.splice_text(text, pos == len ? pos - 1 : pos, 1, "")) return 4;
        } else {
            if (!d.splice_text(text, pos, 0, std::string(1, static_cast<char>('a' + rng() % 26)))) return 4;
        }
        // Committing after every key makes each keystroke its own change.
        session->commit();
    }
    session->sync();
    for (const auto& h : session->doc().changes_by(session->doc().actor())) committed.push_back(hex(h));
    publish(results / (me + ".committed"), committed);

    // One 20-second limit bounds both waiting loops below.
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    std::optional<std::vector<std::string>> theirs;
    while (Clock::now() < give_up) {
        session->poll_external();
        if (!theirs) theirs = read_lines(results / (other + ".committed"));
        if (theirs && holds_all(session->doc(), *theirs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit codes: 2 for a failed first open, 3 for a failed reopen, 4 for a failed splice, and 5
    // when the other's changes never all arrived.
    if (!theirs || !holds_all(session->doc(), *theirs)) return 5;
    std::vector<std::string> final_state{session->doc().text(text_of(session->doc())).value()};
    for (const auto& h : session->doc().heads()) final_state.push_back(hex(h));
    publish(results / (me + ".final"), final_state);
    // Stay until the other has finished reading too, so neither compacts the other mid-way.
    while (!fs::exists(results / (other + ".final")) && Clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

// A normal exit gives its code; death by a signal gives 128 plus the signal, so a crash never
// reads as 0.
int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(ConcurrentTyping, TwoProcessesTypingWhileOneCompactsLoseNothing) {
    TempFolder folder, results;
    {
        // The text object is created before forking, so both typists find the same object through
        // text_of.
        auto p = open_at(folder.path, 1000);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->doc().put_object(Document::root(), "sql", mergedoc::ObjType::Text));
        p->commit();
    }
    const auto typing = std::chrono::milliseconds(1500);
    pid_t a = ::fork();
    // _exit ends the child without running its destructors, so the child never removes the folders
    // the parent still uses.
    if (a == 0) ::_exit(type_into(folder.path, results.path, "a", "b", false, typing));
    pid_t b = ::fork();
    if (b == 0) ::_exit(type_into(folder.path, results.path, "b", "a", true, typing));
    ASSERT_EQ(wait_exit(a), 0);
    ASSERT_EQ(wait_exit(b), 0);

    auto fa = read_lines(results.path / "a.final"), fb = read_lines(results.path / "b.final");
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(*fa, *fb) << "text and heads differ";

    // Threshold 2 compacts once more, so the checks below run on a compacted folder.
    auto fresh = open_at(folder.path, 2);
    ASSERT_TRUE(fresh);
    for (const char* who : {"a", "b"}) {
        auto committed = read_lines(results.path / (std::string(who) + ".committed"));
        ASSERT_TRUE(committed);
        EXPECT_GT(committed->size(), 50u) << who << " hardly typed";
        EXPECT_TRUE(holds_all(fresh->doc(), *committed)) << "a change of " << who << " is missing";
    }
    EXPECT_EQ(fresh->doc().text(text_of(fresh->doc())).value(), (*fa)[0]);
    EXPECT_TRUE(fresh->take_warnings().empty());
    EXPECT_TRUE(fs::exists(folder.path / "damaged") == false);
}
