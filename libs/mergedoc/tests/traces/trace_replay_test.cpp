// Real concurrent editing sessions replayed with one replica per user: every replica
// must end with the session's final text.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "mergedoc/document.h"

using mergedoc::Document;

namespace {

// Replays recorded concurrent editing traces from a shared data directory, chosen by the
// DBC_SHARED_DIR environment variable or a fixed default. Each transaction runs on its author's
// replica, which first applies its unseen ancestor changes. It is then committed, and the encoded
// change is kept so other replicas can apply it later. At the end every replica merges all others
// and must match the final text and the heads of replica 0, and a saved-then-loaded copy must also
// match.
std::filesystem::path shared_dir() {
    const char* env = std::getenv("DBC_SHARED_DIR");
    // A set but empty variable also falls back to the default.
    return env && *env ? env : "/work/shared";
}

std::optional<nlohmann::json> read_gz_json(const std::filesystem::path& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    gzclose(f);
    // A negative gzread result means a read error, so partially read text is discarded.
    if (n < 0) return std::nullopt;
    // With exceptions disabled, malformed JSON yields a discarded value, which the caller checks
    // at once.
    return nlohmann::json::parse(text, nullptr, false);
}

void replay_concurrent(const std::string& file) {
    auto trace = read_gz_json(shared_dir() / "data/editing-traces" / file);
    ASSERT_TRUE(trace && !trace->is_discarded()) << "cannot read " << file;
    const auto& txns = (*trace)["txns"];
    const std::size_t agents = (*trace)["numAgents"].get<std::size_t>();

    // The text object everyone edits comes from one shared first change.
    Document genesis;
    // Every replica applies this one saved change, so all of them refer to the same text object
    // id.
    const auto text = genesis.put_object(Document::root(), "text", mergedoc::ObjType::Text).value();
    const auto start = genesis.save();
    std::vector<Document> replicas;
    for (std::size_t a = 0; a < agents; ++a) {
        replicas.emplace_back();
        ASSERT_TRUE(replicas.back().apply_changes(start));
    }

    std::vector<std::vector<std::uint8_t>> change_of(txns.size());
    // Per agent, marks which transactions that replica already holds.
    std::vector<std::vector<char>> seen(agents, std::vector<char>(txns.size(), 0));
    for (std::size_t i = 0; i < txns.size(); ++i) {
        const auto& txn = txns[i];
        const std::size_t agent = txn["agent"].get<std::size_t>();
        Document& doc = replicas[agent];
        // Bring this user's replica to the merge of the parents: it already holds a
        // causal prefix of them, so add what it has not seen, oldest first.
        std::vector<std::size_t> missing, stack;
        for (const auto& p : txn["parents"]) stack.push_back(p.get<std::size_t>());
        while (!stack.empty()) {
            std::size_t t = stack.back();
            stack.pop_back();
            // Stops at held transactions, because everything before them is held too.
            if (seen[agent][t]) continue;
            seen[agent][t] = 1;
            missing.push_back(t);
            for (const auto& p : txns[t]["parents"]) stack.push_back(p.get<std::size_t>());
        }
        // Ascending index order relies on every parent having a smaller index than its child.
        std::sort(missing.begin(), missing.end());
        for (std::size_t t : missing) {
            // An empty entry means that transaction's commit produced no change, so there is
            // nothing to apply.
            if (!change_of[t].empty()) {
                ASSERT_TRUE(doc.apply_changes(change_of[t]));
            }
        }

        for (const auto& patch : txn["patches"]) {
            // The three elements of each patch are passed to splice_text in order.
            auto st = doc.splice_text(text, patch[0].get<std::size_t>(), patch[1].get<std::size_t>(),
                                      patch[2].get<std::string>());
            ASSERT_TRUE(st) << "txn " << i << ": " << st.error().message;
        }
        // Marking its own transaction keeps later catch-ups from reapplying it.
        seen[agent][i] = 1;
        if (auto hash = doc.commit({}, 0)) change_of[i] = doc.encode_changes({*hash});
    }

    const std::string expected = (*trace)["endContent"].get<std::string>();
    for (std::size_t a = 0; a < agents; ++a) {
        // After merging every replica, including itself, replica a holds every change.
        for (std::size_t b = 0; b < agents; ++b) ASSERT_TRUE(replicas[a].merge(replicas[b]));
        EXPECT_EQ(replicas[a].text(text).value(), expected) << "replica " << a;
        EXPECT_EQ(replicas[a].heads(), replicas[0].heads());
    }
    // A save and load round trip must keep the merged text.
    auto loaded = Document::load(replicas[0].save());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded.value().text(text).value(), expected);
}

}  // namespace

TEST(ConcurrentTraces, FriendsForever) { replay_concurrent("friendsforever.json.gz"); }
TEST(ConcurrentTraces, ClownSchool) { replay_concurrent("clownschool.json.gz"); }
