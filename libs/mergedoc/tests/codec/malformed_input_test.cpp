// Saved documents and change batches come from disk and from peers: every malformed
// input must end in a clear error, never a crash, a hang or a huge allocation.

#include <gtest/gtest.h>

#include "mergedoc/document.h"

using namespace mergedoc;

namespace {

std::vector<std::uint8_t> sample_saved() {
    Document d;
    auto text = d.put_object(Document::root(), "sql", ObjType::Text).value();
    (void)d.splice_text(text, 0, 0, "SELECT 'é';");
    auto list = d.put_object(Document::root(), "items", ObjType::List).value();
    (void)d.insert(list, 0, 2.5);
    auto item = d.insert_object(list, 1, ObjType::Map).value();
    (void)d.put(item, "name", std::string("x"));
    d.commit();
    (void)d.splice_text(text, 7, 3, "");
    (void)d.delete_index(list, 0);
    d.commit("second");
    return d.save();
}

}  // namespace

TEST(MalformedInput, EveryTruncationIsAnError) {
    const auto saved = sample_saved();
    ASSERT_TRUE(Document::load(saved));
    for (std::size_t n = 0; n < saved.size(); ++n) {
        auto r = Document::load(std::span(saved.data(), n));
        EXPECT_FALSE(r) << "prefix of " << n << " bytes loaded";
        if (!r) {
            EXPECT_FALSE(r.error().message.empty());
        }
    }
}

TEST(MalformedInput, FlippedBytesNeverCrash) {
    const auto saved = sample_saved();
    for (std::size_t i = 0; i < saved.size(); ++i) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            auto bytes = saved;
            bytes[i] ^= mask;
            auto r = Document::load(bytes);
            if (r) (void)r.value().save();  // a flip inside a string value can still be a valid document
        }
    }
}

TEST(MalformedInput, AbsurdCountsAreRejectedUpFront) {
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},                                                                     // nothing
        {'J', 'U', 'N', 'K', 1, 0},                                             // wrong magic
        {'M', 'D', 'O', 'C', 9, 0},                                             // unknown version
        {'M', 'D', 'O', 'C', 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},  // 2^55 changes
        {'M', 'D', 'O', 'C', 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},               // a 4 GiB change
        {'M', 'D', 'O', 'C', 1, 1, 3, 'C', 1, 0xFF},                            // truncated actor count
        {'M', 'D', 'O', 'C', 1, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},  // overlong varint
    };
    for (const auto& bytes : cases) {
        auto r = Document::load(bytes);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find("cannot load document"), std::string::npos) << r.error().message;
        Document d;
        EXPECT_FALSE(d.apply_changes(bytes));
    }
}

TEST(MalformedInput, ApplyingAfterAnErrorLeavesTheDocumentUsable) {
    Document d;
    auto saved = sample_saved();
    saved.resize(saved.size() - 3);
    EXPECT_FALSE(d.apply_changes(saved));
    ASSERT_TRUE(d.put(Document::root(), "still", true));
    EXPECT_TRUE(d.commit());
}
