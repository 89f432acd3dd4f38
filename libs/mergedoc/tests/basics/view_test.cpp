// A view answers reads while the history behind it loads on a second thread; every
// other call waits for that history and then sees the loaded document.

#include <gtest/gtest.h>

#include "mergedoc/document.h"

using namespace mergedoc;

namespace {

// Declared ahead because dump and show call each other for nested objects.
std::string show(const Document& d, const Value& v);

// Everything reads can see under an object, conflicts included, as one string.
std::string dump(const Document& d, const ObjId& obj) {
    // For maps, every conflicting value is listed before the winner from get, so a view that lost
    // a conflicting value or picked another winner does not compare equal.
    std::string out = "{";
    // object_type is dereferenced unchecked, so obj must name an existing object.
    switch (*d.object_type(obj)) {
        case ObjType::Map:
            for (const auto& key : d.keys(obj)) {
                out += key + ":";
                for (const auto& v : d.get_all(obj, key)) out += show(d, v) + "|";
                out += show(d, *d.get(obj, key)) + ",";
            }
            break;
        case ObjType::List:
            for (std::size_t i = 0; i < d.length(obj); ++i) out += show(d, *d.get(obj, i)) + ",";
            break;
        // The text's length is appended so that scalar counts are compared as well as bytes.
        case ObjType::Text: out += d.text(obj).value() + "#" + std::to_string(d.length(obj)); break;
    }
    return out + "}";
}

std::string show(const Document& d, const Value& v) {
    // An object is shown as its id followed by its contents, so two documents match only if their
    // object ids agree too.
    if (const auto* ref = std::get_if<ObjectRef>(&v)) return ref->id.to_string() + dump(d, ref->id);
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) return "null";
            else if constexpr (std::is_same_v<T, std::string>) return "'" + x + "'";
            else return std::to_string(x);
        },
        std::get<Scalar>(v));
}

// Maps, a conflict, a list of scalars and objects, and an edited text with non-ASCII.
Document sample() {
    // After the edits the list is [2.5, {ok}, null]. Deleting 2 scalars at 7 removes "ä " and
    // leaves "select from t; -- ✓".
    Document a, b;
    a.put(Document::root(), "name", std::string("local")).value();
    auto list = a.put_object(Document::root(), "items", ObjType::List).value();
    a.insert(list, 0, std::int64_t{-4}).value();
    a.insert(list, 1, 2.5).value();
    auto inner = a.insert_object(list, 2, ObjType::Map).value();
    a.put(inner, "ok", true).value();
    a.insert(list, 3, Null{}).value();
    a.delete_index(list, 0).value();
    auto text = a.put_object(Document::root(), "sql", ObjType::Text).value();
    a.splice_text(text, 0, 0, "select ä from t; -- ✓").value();
    a.splice_text(text, 7, 2, "").value();
    a.commit();
    (void)b.merge(a);
    a.put(Document::root(), "name", std::string("from a")).value();
    b.put(Document::root(), "name", std::uint64_t{7}).value();
    a.commit();
    b.commit();
    (void)a.merge(b);
    return a;
}

}  // namespace

TEST(View, ReadsComeFromTheViewUntilAnotherCallNeedsTheHistory) {
    Document a = sample();
    const std::string at_view = dump(a, Document::root());
    const auto view = a.save_view();
    // view_info reads the heads and clock straight from the view's bytes, without loading a
    // document.
    auto info = Document::view_info(view);
    ASSERT_TRUE(info);
    EXPECT_EQ(info.value().heads, a.heads());
    const std::vector<std::uint8_t> saved = a.save();
    const std::span<const std::uint8_t> all[] = {saved};
    // The view's clock equals the clock computed from the full saved history, with one entry per
    // actor, two here.
    EXPECT_EQ(info.value().clock, Document::clock_of(all).value());
    EXPECT_EQ(info.value().clock.size(), 2u);

    // The history goes on past the view.
    auto list = std::get<ObjectRef>(*a.get(Document::root(), "items")).id;
    // These edits come after the view, so the loaded document must first show the view's state and
    // later this newer one.
    a.insert(list, 0, std::string("later")).value();
    a.delete_key(Document::root(), "name").value();
    a.commit();
    std::vector<std::vector<std::uint8_t>> history{a.save()};

    // The document is returned at once with the view's contents, while the history applies on
    // another thread.
    auto loaded = Document::load_behind_view(view, std::move(history));
    ASSERT_TRUE(loaded) << loaded.error().message;
    Document& d = loaded.value();
    EXPECT_TRUE(d.history_pending());
    // Reads made while the history is pending must show exactly the view's contents.
    EXPECT_EQ(dump(d, Document::root()), at_view);

    EXPECT_EQ(d.heads(), a.heads());  // waits for the history
    EXPECT_FALSE(d.history_pending());
    EXPECT_TRUE(d.history_ready());
    EXPECT_EQ(dump(d, Document::root()), dump(a, Document::root()));
    // The report is handed out once; a second take returns nothing.
    auto report = d.take_load_report();
    ASSERT_TRUE(report);
    // applied counts every change in the history, including those the view already showed.
    EXPECT_EQ(report->applied, a.change_count());
    EXPECT_FALSE(report->errors.at(0));
    EXPECT_FALSE(d.take_load_report());
}

TEST(View, AWriteWaitsForTheHistoryAndBuildsOnIt) {
    Document a = sample();
    std::vector<std::vector<std::uint8_t>> history{a.save()};
    auto d = Document::load_behind_view(a.save_view(), std::move(history)).value();
    // The put waits for the history, so history_pending is already false when it returns and the
    // write builds on the full history.
    ASSERT_TRUE(d.put(Document::root(), "new", std::int64_t{1}));
    EXPECT_FALSE(d.history_pending());
    auto before = a.heads();
    d.commit();
    // a merges d's one new change, after which both must have the same heads and contents.
    ASSERT_TRUE(a.merge(d));
    EXPECT_EQ(a.heads(), d.heads());
    EXPECT_EQ(dump(a, Document::root()), dump(d, Document::root()));
    EXPECT_NE(a.heads(), before);
    // A damaged batch is reported against that batch, as apply_batches does.
    std::vector<std::vector<std::uint8_t>> bad{{'M', 'D', 'O', 'C', 9}, a.save()};
    // Loading still succeeds when the first batch has an unknown version, and the error is
    // reported against index 0 only.
    auto e = Document::load_behind_view(a.save_view(), std::move(bad)).value();
    auto report = e.take_load_report();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->errors[0]);
    EXPECT_FALSE(report->errors[1]);
    // The text from the good second batch shows that it applied despite the earlier failure.
    EXPECT_EQ(e.text(std::get<ObjectRef>(*a.get(Document::root(), "sql")).id).value(), "select from t; -- ✓");
}

TEST(View, MalformedViewsAreRefused) {
    Document a = sample();
    const auto view = a.save_view();
    // Every cut-short view is refused, and nothing is started.
    for (std::size_t n = 0; n < view.size(); ++n) {
        std::vector<std::uint8_t> cut(view.begin(), view.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Document::load_behind_view(cut, {})) << n;
    }
    // Hand-made views: no heads, `actors` actors (each sixteen 0xAA bytes), an empty clock.
    auto made = [](std::uint8_t actors, std::vector<std::uint8_t> objects) {
        // Object bytes are appended raw after the fixed header, actors and clock, so each case can
        // break a single field.
        std::vector<std::uint8_t> v = {'M', 'D', 'V', 'W', 1, 0, actors};
        v.insert(v.end(), std::size_t{16} * actors, 0xAA);
        v.push_back(0);
        v.insert(v.end(), objects.begin(), objects.end());
        return v;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"a change batch", a.save()},
        {"bytes after the end", [&] { auto v = view; v.push_back(0); return v; }()},
        {"a clock of an unknown actor", {'M', 'D', 'V', 'W', 1, 0, 0, 1, 0, 1, 0}},
        {"an object of an unknown actor", made(0, {1, 5, 3, 0})},
        {"the root twice", made(0, {2, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"the root as a text", made(0, {1, 0, 0, 2, 0, 0})},
        {"an unknown object type", made(1, {1, 5, 0, 7})},
        {"a text shorter than its count", made(1, {1, 5, 0, 2, 3, 1, 'x'})},
        {"a text that is not UTF-8", made(1, {1, 5, 0, 2, 1, 1, 0xFF})},
        {"a key with no value", made(0, {1, 0, 0, 0, 1, 1, 'k', 0})},
    };
    // Each case differs from a loadable view in one respect, and each must be refused.
    for (const auto& c : cases) EXPECT_FALSE(Document::load_behind_view(c.bytes, {})) << c.what;
    // The same text with its right count reads.
    auto fine = Document::load_behind_view(made(1, {1, 5, 0, 2, 1, 1, 'x'}), {});
    ASSERT_TRUE(fine) << fine.error().message;
    // The object is looked up under the made view's single actor of sixteen 0xAA bytes, with
    // counter 5.
    ActorId actor;
    actor.bytes.fill(0xAA);
    EXPECT_EQ(fine.value().text(ObjId{5, actor}).value(), "x");
}
