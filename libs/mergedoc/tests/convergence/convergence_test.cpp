// Random concurrent edits on several replicas, exchanged in random orders with
// duplicates and delays, must converge to identical contents and heads.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "mergedoc/document.h"

using namespace mergedoc;

namespace {

// Declared ahead because dump and dump_value recurse into each other.
void dump(const Document& d, const ObjId& obj, std::ostringstream& out);

void dump_value(const Document& d, const Value& v, std::ostringstream& out) {
    if (const auto* ref = std::get_if<ObjectRef>(&v)) {
        dump(d, ref->id, out);
        return;
    }
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) out << "null";
            else if constexpr (std::is_same_v<T, std::string>) out << '"' << x << '"';
            else out << x << "/" << std::get<Scalar>(v).index();
        },
        std::get<Scalar>(v));
}

void dump(const Document& d, const ObjId& obj, std::ostringstream& out) {
    // object_type is dereferenced unchecked, so obj must name an existing object.
    switch (*d.object_type(obj)) {
        case ObjType::Map:
            // Maps show only the winning value from get, so replicas must also agree on how each
            // conflict is settled.
            out << "{";
            for (const auto& k : d.keys(obj)) {
                out << k << ":";
                dump_value(d, *d.get(obj, k), out);
                out << ",";
            }
            out << "}";
            break;
        case ObjType::List:
            out << "[";
            for (std::size_t i = 0; i < d.length(obj); ++i) {
                dump_value(d, *d.get(obj, i), out);
                out << ",";
            }
            out << "]";
            break;
        case ObjType::Text: out << "T'" << d.text(obj).value() << "'"; break;
    }
}

// The whole visible document as one string: equal strings mean equal contents, types included.
std::string contents(const Document& d) {
    std::ostringstream out;
    dump(d, Document::root(), out);
    return out.str();
}

// Pre-order walk that lists every reachable object with the root first; text objects have no
// children to visit.
void collect(const Document& d, const ObjId& obj, std::vector<ObjectRef>& out) {
    auto type = *d.object_type(obj);
    out.push_back(ObjectRef{obj, type});
    auto visit = [&](const std::optional<Value>& v) {
        if (v)
            if (const auto* ref = std::get_if<ObjectRef>(&*v)) collect(d, ref->id, out);
    };
    if (type == ObjType::Map)
        for (const auto& k : d.keys(obj)) visit(d.get(obj, k));
    else if (type == ObjType::List)
        for (std::size_t i = 0; i < d.length(obj); ++i) visit(d.get(obj, i));
}

// These mix one- to four-byte UTF-8 sequences, so text positions counted in scalars differ from
// byte offsets.
const char* const kSnippets[] = {"a", "bc", "é", "ü", "日本", "🌍", "x🎉y", "\n", "Привет"};
const char* const kKeys[] = {"k1", "k2", "name"};
const char* const kObjKeys[] = {"o1", "o2", "o3"};

struct Fuzzer {
    std::mt19937_64 rng;
    explicit Fuzzer(std::uint64_t seed) : rng(seed) {}
    // n must not be zero, or n - 1 wraps around.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < static_cast<std::size_t>(percent); }

    Scalar scalar() {
        switch (pick(6)) {
            case 0: return Null{};
            case 1: return chance(50);
            // Shifting by 0 to 62 bits spreads the values over many magnitudes.
            case 2: return static_cast<std::int64_t>(rng()) >> pick(63);
            case 3: return static_cast<std::uint64_t>(rng() >> pick(63));
            // Multiples of 1/8 below 125 are exact in binary and print without rounding at the
            // stream's default precision.
            case 4: return static_cast<double>(pick(1000)) / 8.0;
            default: return std::string(kSnippets[pick(std::size(kSnippets))]);
        }
    }
    // Casts 0 to 2 to ObjType, so this depends on the enumeration's first three values being the
    // object types.
    ObjType type() { return static_cast<ObjType>(pick(3)); }

    void edit(Document& d) {
        std::vector<ObjectRef> objs;
        collect(d, Document::root(), objs);
        // objs always holds at least the root, so pick never gets zero.
        const ObjectRef target = objs[pick(objs.size())];
        const std::size_t len = d.length(target.id);
        switch (target.type) {
            case ObjType::Map: {
                // Scalar keys churn; object keys mostly keep their object so that nested
                // edits pile up, with the odd concurrent replacement or deletion.
                const char* key = kKeys[pick(std::size(kKeys))];
                const char* obj_key = kObjKeys[pick(std::size(kObjKeys))];
                int what = static_cast<int>(pick(10));
                // 4 in 10 put a scalar, 1 in 10 deletes a scalar key, and the rest work on object
                // keys.
                if (what < 4) {
                    ASSERT_TRUE(d.put(target.id, key, scalar()));
                } else if (what < 5) {
                    // The key may be unset, so deleting an absent key must still succeed.
                    ASSERT_TRUE(d.delete_key(target.id, key));
                } else if (!d.get(target.id, obj_key) || chance(5)) {
                    if (objs.size() < 40) {
                        ASSERT_TRUE(d.put_object(target.id, obj_key, type()));
                    }
                } else if (chance(10)) {
                    ASSERT_TRUE(d.delete_key(target.id, obj_key));
                }
                break;
            }
            case ObjType::List: {
                int what = static_cast<int>(pick(10));
                // An empty list can only be inserted into, since delete and set would call
                // pick(0).
                if (len == 0 || what < 5) {
                    // The insert position pick(len + 1) runs from 0 to len, the end included.
                    if (what == 0 && objs.size() < 40) ASSERT_TRUE(d.insert_object(target.id, pick(len + 1), type()));
                    else ASSERT_TRUE(d.insert(target.id, pick(len + 1), scalar()));
                } else if (what < 8) {
                    ASSERT_TRUE(d.delete_index(target.id, pick(len)));
                } else {
                    ASSERT_TRUE(d.set(target.id, pick(len), scalar()));
                }
                break;
            }
            case ObjType::Text: {
                std::size_t pos = pick(len + 1);
                // pick(len - pos + 1) never exceeds len - pos, and % 4 only shrinks it, so del
                // stays within 0 to 3 and never runs past the end.
                std::size_t del = chance(40) ? pick(len - pos + 1) % 4 : 0;
                // Both del and ins may be zero, giving an empty splice that must still succeed.
                std::string ins = chance(75) ? kSnippets[pick(std::size(kSnippets))] : "";
                ASSERT_TRUE(d.splice_text(target.id, pos, del, ins));
                break;
            }
        }
    }
};

struct Message {
    std::size_t to;
    std::vector<std::uint8_t> bytes;
};

void run_seed(std::uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Fuzzer f(seed);
    // Runs 4 to 6 replicas, so indexes 1 and 2 used at the end always exist.
    const std::size_t n = 4 + f.pick(3);
    std::vector<Document> replicas;
    for (std::size_t i = 0; i < n; ++i) replicas.emplace_back();
    std::vector<Message> network;

    for (int step = 0; step < 150; ++step) {
        const std::size_t who = f.pick(n);
        Document& d = replicas[who];
        const auto before = d.heads();
        for (std::size_t e = 1 + f.pick(4); e > 0; --e) {
            f.edit(d);
            // A failed ASSERT inside edit returns only from edit, so the fatal failure is checked
            // here.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // One step in ten discards its edits. Otherwise commit yields no hash when nothing was
        // recorded, as when every map edit chose to do nothing, and then nothing is sent.
        if (f.chance(10)) {
            d.rollback();
        } else if (auto hash = d.commit()) {
            for (std::size_t to = 0; to < n; ++to)
                if (to != who) network.push_back(Message{to, d.encode_changes({*hash})});
        }
        // Deliver some messages in random order, sometimes twice; the rest wait.
        for (std::size_t k = f.pick(4); k > 0 && !network.empty(); --k) {
            std::size_t i = f.pick(network.size());
            ASSERT_TRUE(replicas[network[i].to].apply_changes(network[i].bytes));
            if (!f.chance(15)) network.erase(network.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (f.chance(5)) {  // an occasional direct sync between two replicas
            std::size_t a = f.pick(n), b = f.pick(n);
            // a and b may be the same replica, so merging a document with itself must succeed too.
            ASSERT_TRUE(replicas[a].merge(replicas[b]));
        }
    }
    // Draining the rest, duplicates included, means every dependency is delivered before the
    // replicas are compared.
    while (!network.empty()) {
        std::size_t i = f.pick(network.size());
        ASSERT_TRUE(replicas[network[i].to].apply_changes(network[i].bytes));
        network.erase(network.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::string expected = contents(replicas[0]);
    // Setting MERGEDOC_SHOW prints each seed's final contents.
    if (std::getenv("MERGEDOC_SHOW")) std::printf("%s\n", expected.c_str());
    for (std::size_t i = 0; i < n; ++i) {
        // With everything delivered, no change may still be waiting for a missing dependency.
        EXPECT_EQ(replicas[i].waiting_changes(), 0u) << "replica " << i;
        EXPECT_EQ(contents(replicas[i]), expected) << "replica " << i;
        EXPECT_EQ(replicas[i].heads(), replicas[0].heads()) << "replica " << i;
    }
    auto loaded = Document::load(replicas[1].save());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(contents(loaded.value()), expected);
    EXPECT_EQ(loaded.value().heads(), replicas[0].heads());
    // A fresh replica catching up from changes_since(nothing) agrees too.
    Document late;
    // An empty heads list asks for the whole history.
    ASSERT_TRUE(late.apply_changes(replicas[2].changes_since({})));
    EXPECT_EQ(contents(late), expected);
}

}  // namespace

TEST(Convergence, RandomConcurrentEditsConverge) {
    // Each run takes a random base unless MERGEDOC_SEED fixes it. It tries 40 consecutive seeds
    // and stops at the first failure, printing the seed.
    std::uint64_t base = std::random_device{}();
    if (const char* s = std::getenv("MERGEDOC_SEED")) base = std::strtoull(s, nullptr, 10);
    for (std::uint64_t i = 0; i < 40; ++i) {
        run_seed(base + i);
        if (HasFailure()) {
            ADD_FAILURE() << "reproduce with MERGEDOC_SEED=" << base + i;
            return;
        }
    }
}

TEST(Convergence, ConcurrentWritesToOneKeyPickTheGreaterId) {
    Document a, b;
    ASSERT_TRUE(a.put(Document::root(), "k", std::string("from a")));
    ASSERT_TRUE(b.put(Document::root(), "k", std::string("from b")));
    ASSERT_TRUE(a.put(Document::root(), "only_a", true));
    a.commit();
    b.commit();
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));
    EXPECT_EQ(contents(a), contents(b));
    // Same counters: the greater actor wins.
    const std::string winner = a.actor() > b.actor() ? "from a" : "from b";
    EXPECT_EQ(std::get<std::string>(std::get<Scalar>(*a.get(Document::root(), "k"))), winner);
}

TEST(Convergence, RemovalAndConcurrentRenameBothSurvive) {
    Document a;
    auto list = a.put_object(Document::root(), "items", ObjType::List).value();
    auto item = a.insert_object(list, 0, ObjType::Map).value();
    ASSERT_TRUE(a.put(item, "name", std::string("old")));
    a.commit();
    Document b = a.fork();
    ASSERT_TRUE(a.put(item, "removed", true));
    ASSERT_TRUE(b.put(item, "name", std::string("new")));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));
    EXPECT_EQ(contents(a), contents(b));
    // Keys print sorted, and the bool true prints as 1 with alternative index 1.
    EXPECT_EQ(contents(a), "{items:[{name:\"new\",removed:1/1,},],}");
}

TEST(Convergence, ConcurrentTypingAtOnePlaceKeepsRunsTogether) {
    Document a;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "[]"));
    a.commit();
    Document b = a.fork();
    ASSERT_TRUE(a.splice_text(text, 1, 0, "aaaa"));
    ASSERT_TRUE(b.splice_text(text, 1, 0, "bbbb"));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));
    const std::string t = a.text(text).value();
    EXPECT_EQ(t, b.text(text).value());
    // Either order is accepted, but each author's run must stay whole, with no interleaved
    // characters.
    EXPECT_TRUE(t == "[aaaabbbb]" || t == "[bbbbaaaa]") << t;
}

// A change that waits for a missing dependency survives saving and copying: it is lost
// only if the bytes are, and applies once the dependency arrives.
TEST(Convergence, WaitingChangesSurviveSaveAndFork) {
    Document a;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    // The commit holding only the put_object still yields a hash.
    auto h1 = *a.commit();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "hi"));
    auto h2 = *a.commit();
    ASSERT_TRUE(a.splice_text(text, 2, 0, "!"));
    auto h3 = *a.commit();
    Document b;
    // h3 and h2 arrive without h1; h3 waits on h2 and h2 on h1, so two changes wait and one is
    // missing.
    ASSERT_TRUE(b.apply_changes(a.encode_changes({h3, h2})));
    ASSERT_EQ(b.waiting_changes(), 2u);
    EXPECT_EQ(b.missing_changes(), 1u);

    Document saved;
    // Saved bytes carry the waiting changes, and apply_changes on them restores the waiting
    // changes.
    ASSERT_TRUE(saved.apply_changes(b.save()));
    Document forked = b.fork();
    for (Document* d : {&saved, &forked}) {
        EXPECT_EQ(d->waiting_changes(), 2u);
        EXPECT_TRUE(d->is_waiting(h2) && d->is_waiting(h3));
        auto r = d->apply_changes(a.encode_changes({h1}));
        ASSERT_TRUE(r);
        // Delivering h1 applies it and wakes h2 and then h3, so 3 changes apply.
        EXPECT_EQ(r.value(), 3u);
        EXPECT_EQ(d->text(text).value(), "hi!");
        EXPECT_EQ(d->heads(), a.heads());
    }
    EXPECT_FALSE(Document::load(b.save())) << "load still refuses a history with holes";
}

// Changes arriving newest first wake one another in a chain, each exactly once.
TEST(Convergence, ALongChainArrivingBackwardsApplies) {
    Document a;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    std::vector<mergedoc::ChangeHash> hashes{*a.commit()};
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(a.splice_text(text, static_cast<std::size_t>(i), 0, "x"));
        hashes.push_back(*a.commit());
    }
    Document b;
    std::size_t applied = 0;
    // Each call returns the changes it applied, woken ones included. Every call returns 0 until
    // the first change arrives last and wakes the whole chain, returning 3001.
    for (auto it = hashes.rbegin(); it != hashes.rend(); ++it) applied += b.apply_changes(a.encode_changes({*it})).value();
    EXPECT_EQ(applied, hashes.size());
    EXPECT_EQ(b.waiting_changes(), 0u);
    EXPECT_EQ(b.text(text).value(), a.text(text).value());
}

// Two copies typing in turn, each change its own batch, read with the copy whose first
// change depends on the other's first: the batches apply as one, in dependency order, and
// a malformed batch among them is reported on its own.
TEST(Convergence, BatchesApplyAsOneInDependencyOrder) {
    Document a, b;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    std::vector<std::vector<std::uint8_t>> by_a{a.encode_changes({*a.commit()})}, by_b;
    ASSERT_TRUE(b.merge(a));
    for (int i = 0; i < 400; ++i) {
        // a types in odd rounds and b in even ones. Each merges the other first, so every change
        // depends on the other's previous change.
        Document& d = i % 2 ? a : b;
        ASSERT_TRUE(d.merge(i % 2 ? b : a));
        // The insert goes at the middle by scalar count, with é given as raw bytes every third
        // round.
        ASSERT_TRUE(d.splice_text(text, d.length(text) / 2, 0, i % 3 ? "x" : "\xc3\xa9"));
        (i % 2 ? by_a : by_b).push_back(d.encode_changes({*d.commit()}));
    }
    ASSERT_TRUE(a.merge(b));
    std::vector<std::span<const std::uint8_t>> batches(by_b.begin(), by_b.end());
    const std::vector<std::uint8_t> garbage{'M', 'D', 'O', 'C', 1, 9, 9};
    // The garbage goes at index 7, and all of b's batches come before a's, although b's first
    // change depends on a's first. apply_batches must therefore order the changes across batches.
    batches.insert(batches.begin() + 7, garbage);
    batches.insert(batches.end(), by_a.begin(), by_a.end());

    Document late;
    const auto r = late.apply_batches(batches);
    // 401 is a's first change plus the 400 typed ones; the garbage batch contributes none.
    EXPECT_EQ(r.applied, 401u);
    EXPECT_EQ(late.waiting_changes(), 0u);
    ASSERT_EQ(r.errors.size(), batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) EXPECT_EQ(r.errors[i].has_value(), i == 7) << "batch " << i;
    EXPECT_EQ(late.text(text).value(), a.text(text).value());
    EXPECT_EQ(late.heads(), a.heads());
    // Every change is already present, so rereading applies nothing.
    EXPECT_EQ(late.apply_batches(batches).applied, 0u) << "a second reading changes nothing";
}

TEST(Convergence, ChangesWaitForMissingDependencies) {
    Document a;
    auto text = a.put_object(Document::root(), "t", ObjType::Text).value();
    auto h1 = *a.commit();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "hi"));
    auto h2 = *a.commit();
    Document b;
    auto r = b.apply_changes(a.encode_changes({h2}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), 0u);
    EXPECT_EQ(b.waiting_changes(), 1u);
    // h1 arrives twice in one batch but is applied once; the 2 counts h1 and the woken h2.
    r = b.apply_changes(a.encode_changes({h1, h1}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value(), 2u);
    EXPECT_EQ(b.text(text).value(), "hi");
    EXPECT_EQ(b.heads(), a.heads());
}

namespace {

ObjId list_id(const Value& v) {
    const auto* ref = std::get_if<ObjectRef>(&v);
    // Any value other than a list maps to the default ObjId, so comparisons still work.
    return ref && ref->type == ObjType::List ? ref->id : ObjId{};
}

}  // namespace

TEST(Convergence, ConcurrentObjectsOnOneKeyAllStayReadable) {
    // Fresh replicas without shared history, each making its own list under one key.
    Document a, b;
    auto list_a = a.put_object(Document::root(), "items", ObjType::List).value();
    ASSERT_TRUE(a.insert(list_a, 0, std::string("from a")));
    auto list_b = b.put_object(Document::root(), "items", ObjType::List).value();
    ASSERT_TRUE(b.insert(list_b, 0, std::string("from b")));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));

    // Two unrelated put_objects on one key conflict; get_all returns both, in the same order on
    // both replicas.
    const auto all_a = a.get_all(Document::root(), "items");
    const auto all_b = b.get_all(Document::root(), "items");
    ASSERT_EQ(all_a.size(), 2u);
    ASSERT_EQ(all_b.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(list_id(all_a[i]), list_id(all_b[i]));
    // The winner comes first, and both lists are there with their own elements.
    EXPECT_EQ(list_id(all_a[0]), list_id(*a.get(Document::root(), "items")));
    EXPECT_NE(list_id(all_a[0]), list_id(all_a[1]));
    std::vector<ObjId> ids{list_id(all_a[0]), list_id(all_a[1])};
    std::sort(ids.begin(), ids.end());
    std::vector<ObjId> expected{list_a, list_b};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(a.length(list_b), 1u);
    EXPECT_EQ(b.length(list_a), 1u);

    // A delete that saw only one of them leaves the other; a put that saw all replaces all.
    Document c = a.fork();
    // c saw both lists, so its put replaces both.
    ASSERT_TRUE(c.put(Document::root(), "items", std::string("replaced")));
    EXPECT_EQ(c.get_all(Document::root(), "items").size(), 1u);
    // b merges c's put; since it saw every earlier value, only "replaced" is left.
    ASSERT_TRUE(b.merge(c));
    const auto after = b.get_all(Document::root(), "items");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(std::get<std::string>(std::get<Scalar>(after[0])), "replaced");

    EXPECT_TRUE(a.get_all(Document::root(), "missing").empty());
    EXPECT_TRUE(a.get_all(list_a, "items").empty());  // not a map
}

TEST(Convergence, DeleteRemovesOnlyTheWritesItSaw) {
    Document a, b;
    ASSERT_TRUE(a.put(Document::root(), "k", std::string("from a")));
    ASSERT_TRUE(b.put(Document::root(), "k", std::string("from b")));
    // a's delete saw only a's own put, so b's concurrent write survives on both replicas.
    ASSERT_TRUE(a.delete_key(Document::root(), "k"));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));
    for (const Document* d : {&a, &b}) {
        const auto all = d->get_all(Document::root(), "k");
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(std::get<std::string>(std::get<Scalar>(all[0])), "from b");
    }
}
