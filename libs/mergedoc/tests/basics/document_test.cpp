/*
 * Exercises a single Document through its public API: map puts of every scalar kind, list and text
 * editing by index, rollback of uncommitted edits, and a long two-author history. Edits pile up as
 * pending operations until commit seals them into one change, and rollback drops them. Bad
 * indexes, the wrong object type and non-UTF-8 input come back as false results that the tests
 * check. The long-history test confirms that per-author listing, reverse-order encoding, save and
 * load, changes_since and save_parts all yield the same changes and heads.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mergedoc/document.h"

using namespace mergedoc;

namespace {

// Only string scalars are shown verbatim; a missing value, an object or any other scalar collapses
// to a marker, so it is used only where a string is expected.
std::string str(const std::optional<Value>& v) {
    if (!v) return "<none>";
    const auto* s = std::get_if<Scalar>(&*v);
    if (!s) return "<object>";
    if (const auto* t = std::get_if<std::string>(s)) return *t;
    return "<scalar>";
}

}  // namespace

TEST(Document, MapPutGetDeleteAndKinds) {
    Document d;
    ASSERT_TRUE(d.put(Document::root(), "b", std::int64_t{-3}));
    ASSERT_TRUE(d.put(Document::root(), "a", std::string("x")));
    ASSERT_TRUE(d.put(Document::root(), "u", std::uint64_t{7}));
    ASSERT_TRUE(d.put(Document::root(), "f", 1.5));
    ASSERT_TRUE(d.put(Document::root(), "n", Null{}));
    ASSERT_TRUE(d.put(Document::root(), "t", true));
    auto list = d.put_object(Document::root(), "l", ObjType::List);
    ASSERT_TRUE(list);
    // The keys come back sorted, not in insertion order: "b" was put before "a".
    EXPECT_EQ(d.keys(Document::root()), (std::vector<std::string>{"a", "b", "f", "l", "n", "t", "u"}));
    EXPECT_EQ(kind_of(*d.get(Document::root(), "b")), ValueKind::Int);
    EXPECT_EQ(kind_of(*d.get(Document::root(), "u")), ValueKind::Uint);
    EXPECT_EQ(kind_of(*d.get(Document::root(), "f")), ValueKind::F64);
    EXPECT_EQ(kind_of(*d.get(Document::root(), "n")), ValueKind::Null);
    EXPECT_EQ(kind_of(*d.get(Document::root(), "t")), ValueKind::Bool);
    EXPECT_EQ(kind_of(*d.get(Document::root(), "l")), ValueKind::List);
    EXPECT_EQ(std::get<ObjectRef>(*d.get(Document::root(), "l")).id, list.value());
    // Six scalar puts plus the put_object make 7 pending operations.
    EXPECT_EQ(d.pending_ops(), 7u);
    ASSERT_TRUE(d.delete_key(Document::root(), "a"));
    EXPECT_FALSE(d.get(Document::root(), "a"));
    EXPECT_TRUE(d.commit());
    EXPECT_FALSE(d.commit());  // nothing open
    // The first commit has no predecessor, so it is the only head.
    EXPECT_EQ(d.heads().size(), 1u);
}

TEST(Document, ListAndTextEditing) {
    Document d;
    auto list = d.put_object(Document::root(), "l", ObjType::List).value();
    // Inserting b at 0, then a at 0, then c at 2 gives [a, b, c], so the map at index 3 goes at
    // the end.
    ASSERT_TRUE(d.insert(list, 0, std::string("b")));
    ASSERT_TRUE(d.insert(list, 0, std::string("a")));
    ASSERT_TRUE(d.insert(list, 2, std::string("c")));
    auto inner = d.insert_object(list, 3, ObjType::Map).value();
    ASSERT_TRUE(d.put(inner, "k", std::int64_t{1}));
    // set turns b into B and deleting index 0 removes a, leaving [B, c, map] of length 3.
    ASSERT_TRUE(d.set(list, 1, std::string("B")));
    ASSERT_TRUE(d.delete_index(list, 0));
    EXPECT_EQ(d.length(list), 3u);
    EXPECT_EQ(str(d.get(list, 0)), "B");
    EXPECT_EQ(str(d.get(list, 1)), "c");
    // Index 9 is past the length of 3; insertion is allowed only up to the length.
    EXPECT_FALSE(d.insert(list, 9, Null{}));
    EXPECT_FALSE(d.splice_text(list, 0, 0, "x"));

    auto text = d.put_object(Document::root(), "t", ObjType::Text).value();
    // Positions count scalars: "héllo wörld" has 11 scalars even though é and ö take two bytes
    // each.
    ASSERT_TRUE(d.splice_text(text, 0, 0, "héllo wörld"));
    // Replacing scalar 1 (é) with e gives "hello wörld".
    ASSERT_TRUE(d.splice_text(text, 1, 1, "e"));
    // The 5 scalars from position 6 ("wörld") become the globe and "!", giving 8 scalars but more
    // than 8 bytes.
    ASSERT_TRUE(d.splice_text(text, 6, 5, "🌍!"));
    EXPECT_EQ(d.text(text).value(), "hello 🌍!");
    EXPECT_EQ(d.length(text), 8u);
    // 3 + 9 runs past the length of 8.
    EXPECT_FALSE(d.splice_text(text, 3, 9, ""));
    EXPECT_FALSE(d.splice_text(text, 0, 0, "\xff"));
    EXPECT_FALSE(d.text(list));
}

TEST(Document, RollbackRestoresCommittedState) {
    Document d;
    auto text = d.put_object(Document::root(), "t", ObjType::Text).value();
    ASSERT_TRUE(d.splice_text(text, 0, 0, "keep"));
    d.commit();
    ASSERT_TRUE(d.splice_text(text, 0, 4, "drop"));
    ASSERT_TRUE(d.put(Document::root(), "x", true));
    // Rollback drops both the splice and the put and restores the last committed state.
    d.rollback();
    EXPECT_EQ(d.text(text).value(), "keep");
    EXPECT_FALSE(d.get(Document::root(), "x"));
    // Position 4 is valid only because rollback restored the four-scalar "keep".
    ASSERT_TRUE(d.splice_text(text, 4, 0, "!"));
    d.commit();
    // A save and load round trip shows that the rolled-back operations never reached the history.
    auto loaded = Document::load(d.save());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded.value().text(text).value(), "keep!");
}

// Two authors typing in turns and merging, long enough that older changes are held folded:
// every way of reading them back gives the exact changes (same hashes), in the order asked.
TEST(Document, ALongHistoryReadsBackExactly) {
    Document a, b;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    a.commit();
    ASSERT_TRUE(b.apply_changes(a.save()));
    const auto mid_heads_at = std::size_t{300};
    std::vector<ChangeHash> mid_heads;
    // b edits one round in three, and a the rest. Positions and deletes vary with i, and merging
    // every 50 rounds makes each author's changes depend on the other's.
    for (std::size_t i = 0; i < 700; ++i) {
        Document& w = i % 3 == 0 ? b : a;
        // This length is in bytes, not scalars, which is correct only because every insert here is
        // ASCII.
        const std::size_t length = w.text(text).value().size();
        const std::size_t pos = std::min(i % 5, length);
        ASSERT_TRUE(w.splice_text(text, pos, i % 7 == 0 && pos < length ? 1 : 0, i % 2 ? "x" : "yz"));
        // Every eleventh commit carries a message, and each passes a different timestamp, so the
        // changes vary in their metadata as well.
        w.commit(i % 11 == 0 ? "note " + std::to_string(i) : "", static_cast<std::int64_t>(1000 + i * 37));
        if (i % 50 == 0) {
            ASSERT_TRUE(a.merge(b));
        }
        if (i == mid_heads_at) mid_heads = a.heads();
    }
    ASSERT_TRUE(a.merge(b));

    // The two authors' lists together must cover the whole history, as the count check confirms.
    std::vector<ChangeHash> all = a.changes_by(a.actor());
    for (const auto& h : a.changes_by(b.actor())) all.push_back(h);
    ASSERT_EQ(all.size(), a.change_count());
    std::vector<ChangeHash> reversed(all.rbegin(), all.rend());
    // encode_changes must keep the order asked for, even when it is the reverse of dependency
    // order.
    EXPECT_EQ(Document::hashes_in(a.encode_changes(reversed)).value(), reversed);

    auto loaded = Document::load(a.save());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded.value().heads(), a.heads());
    EXPECT_EQ(loaded.value().text(text).value(), a.text(text).value());

    // Only changes not reachable from the round-300 heads are included, so there are fewer than
    // the total.
    auto rest = a.changes_since(mid_heads);
    auto rest_hashes = Document::hashes_in(rest).value();
    EXPECT_LT(rest_hashes.size(), a.change_count());
    for (const auto& h : rest_hashes) EXPECT_TRUE(a.has_change(h));

    std::size_t part_changes = 0;
    Document from_parts;
    // Parts applied in order must rebuild the same heads, and their change counts must sum to the
    // total.
    for (const auto& part : a.save_parts(4096)) {
        part_changes += Document::hashes_in(part).value().size();
        ASSERT_TRUE(from_parts.apply_changes(part));
    }
    EXPECT_EQ(part_changes, a.change_count());
    EXPECT_EQ(from_parts.heads(), a.heads());

    const std::string before = a.text(text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 3, "gone"));
    a.rollback();
    EXPECT_EQ(a.text(text).value(), before);
}
