// Reopening is the same whatever order the log files' names sort in: folders of two and
// of five copies whose changes interleave (each copy typed after seeing the others'),
// with the logs renamed into every order, all open to identical text and heads. And a
// writer killed in the middle of appending leaves a folder that opens with every change
// it had finished writing.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <numeric>
#include <random>

#include "kesu_ui/persist.h"
#include "persist_fixture.h"
#include "mergedoc/change_log.h"

namespace fs = std::filesystem;
using namespace kesu_ui::persist;
using mergedoc::Document;

namespace {

using persist_test::open_at;
using persist_test::TempFolder;

// These tests look at the logs as written: opening never compacts them.
constexpr std::size_t kNoCompaction = 1000;

using Bytes = std::vector<std::uint8_t>;

// `copies` replicas take turns typing a few characters each, merging all the others'
// changes first; each writes its changes as records of its own log.
std::vector<Bytes> interleaved_logs(std::size_t copies, std::size_t turns) {
    std::vector<Document> docs;
    for (std::size_t i = 0; i < copies; ++i) docs.emplace_back();
    auto text = docs[0].put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
    docs[0].commit();
    std::vector<Bytes> logs(copies, Bytes(mergedoc::log::kHeader, mergedoc::log::kHeader + mergedoc::log::kHeaderSize));
    std::vector<std::uint64_t> logged(copies, 0);
    std::mt19937 rng(7);
    for (std::size_t turn = 0; turn < turns; ++turn) {
        const std::size_t me = turn % copies;
        for (std::size_t other = 0; other < copies; ++other)
            if (other != me) (void)docs[me].merge(docs[other]);
        for (int k = 0; k < 3; ++k) {
            const std::size_t len = docs[me].length(text);
            (void)docs[me].splice_text(text, rng() % (len + 1), 0, std::string(1, static_cast<char>('a' + me)));
            docs[me].commit();
        }
    }
    for (std::size_t i = 0; i < copies; ++i)
        for (const auto& h : docs[i].changes_by(docs[i].actor())) {
            auto rec = mergedoc::log::encode_record(docs[i].encode_changes({h}));
            logs[i].insert(logs[i].end(), rec.begin(), rec.end());
        }
    return logs;
}

struct Outcome {
    std::string text;
    std::vector<mergedoc::ChangeHash> heads;
    bool operator==(const Outcome&) const = default;
};

Outcome open_in_order(const std::vector<Bytes>& logs, const std::vector<std::size_t>& order) {
    TempFolder dir;
    // The i-th name in sort order holds the log order[i].
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Bytes& b = logs[order[i]];
        std::ofstream(dir.path / (std::string(1, static_cast<char>('a' + i)) + ".log"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    auto p = open_at(dir.path, kNoCompaction);
    if (!p) return {};
    EXPECT_EQ(p->doc().waiting_changes(), 0u);
    EXPECT_TRUE(p->take_warnings().empty());
    auto v = p->doc().get(Document::root(), "sql");
    if (!v) return {};
    return Outcome{p->doc().text(std::get<mergedoc::ObjectRef>(*v).id).value(), p->doc().heads()};
}

int wait_exit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(ReopenOrder, EveryFileNameOrderOpensToTheSameDocument) {
    for (std::size_t copies : {2u, 5u}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        const auto logs = interleaved_logs(copies, copies * 6);
        std::vector<std::size_t> order(copies);
        std::iota(order.begin(), order.end(), 0);
        const Outcome first = open_in_order(logs, order);
        ASSERT_FALSE(first.text.empty());
        std::size_t orders = 0;
        do {
            EXPECT_EQ(open_in_order(logs, order), first);
            ++orders;
        } while (std::next_permutation(order.begin(), order.end()) && !HasFailure());
        EXPECT_EQ(orders, copies == 2 ? 2u : 120u);
    }
}

TEST(ReopenOrder, AWriterKilledMidAppendLosesNothingItHadWritten) {
    TempFolder dir;
    int written[2];
    ASSERT_EQ(::pipe(written), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(written[0]);
        auto p = open_at(dir.path, kNoCompaction);
        auto text = p->doc().put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
        for (std::uint32_t i = 1;; ++i) {
            (void)p->doc().splice_text(text, 0, 0, std::string(1 + i % 50, 'x'));
            p->commit();
            if (i % 20 == 0) {
                p->flush();  // everything so far is on disk: tell the parent how far
                if (::write(written[1], &i, sizeof i) != sizeof i) ::_exit(2);
            }
        }
    }
    ::close(written[1]);
    std::uint32_t last = 0, n = 0;
    for (int reads = 0; reads < 15 && ::read(written[0], &n, sizeof n) == sizeof n; ++reads) last = n;
    ::kill(child, SIGKILL);  // in the middle of whatever it is doing
    EXPECT_EQ(wait_exit(child), 128 + SIGKILL);
    while (::read(written[0], &n, sizeof n) == sizeof n) last = n;
    ::close(written[0]);
    ASSERT_GT(last, 0u);

    auto p = open_at(dir.path, kNoCompaction);
    ASSERT_TRUE(p);
    auto v = p->doc().get(Document::root(), "sql");
    ASSERT_TRUE(v);
    // Edits number 1..last were written; each inserted 1 + i % 50 characters at the front.
    std::size_t expected_at_least = 0;
    for (std::uint32_t i = 1; i <= last; ++i) expected_at_least += 1 + i % 50;
    EXPECT_GE(p->doc().length(std::get<mergedoc::ObjectRef>(*v).id), expected_at_least);
    EXPECT_EQ(p->doc().waiting_changes(), 0u);
    for (const auto& w : p->take_warnings()) EXPECT_NE(w.find("cut short"), std::string::npos) << w;
}
