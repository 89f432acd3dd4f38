// The toolkit's text basics: strict decoding, white space and scalar walking, one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../src/text/utf8.h"

namespace kesu_ui {
namespace {

constexpr char32_t kBad = utf8::replacement;

TEST(Utf8, DecodesStrictlyAndWalksScalars) {
    struct Case {
        std::string text;
        std::vector<char32_t> decoded;  // malformed bytes give U+FFFD one byte at a time
        std::vector<bool> white;        // per decoded value
        std::size_t scalars;            // lead bytes, as text positions count them
    };
    const Case cases[] = {
        {"", {}, {}, 0},
        {"a \xC3\xA9", {U'a', U' ', 0xE9}, {false, true, false}, 3},
        {"\xE2\x82\xAC\xF0\x9F\x99\x82", {0x20AC, 0x1F642}, {false, false}, 2},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, {false}, 1},
        // Overlong spaces, a surrogate, past U+10FFFF, a cut-short sequence, a stray byte.
        {"\xC0\xA0", {kBad, kBad}, {false, false}, 1},
        {"\xE0\x80\xA0", {kBad, kBad, kBad}, {false, false, false}, 1},
        {"\xED\xA0\x80", {kBad, kBad, kBad}, {false, false, false}, 1},
        {"\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, {false, false, false, false}, 1},
        {"\xE2\x82", {kBad, kBad}, {false, false}, 1},
        {"\xA0", {kBad}, {false}, 0},
        // White space is the Unicode White_Space property; look-alikes are not.
        {"\t\n\x0B\x0C\r\xC2\x85\xC2\xA0", {9, 10, 11, 12, 13, 0x85, 0xA0}, std::vector<bool>(7, true), 7},
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
         {0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}, std::vector<bool>(8, true), 8},
        {"\xE2\x80\x8B\xEF\xBB\xBF\xE1\xA0\x8E", {0x200B, 0xFEFF, 0x180E}, {false, false, false}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char32_t> decoded;
        std::vector<bool> white;
        for (std::size_t pos = 0; pos < c.text.size();) {
            decoded.push_back(utf8::next(c.text, pos));
            white.push_back(utf8::is_white_space(decoded.back()));
        }
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(white, c.white);
        EXPECT_EQ(utf8::scalar_count(c.text), c.scalars);

        if (std::find(decoded.begin(), decoded.end(), kBad) == decoded.end()) {
            std::string encoded;
            for (char32_t cp : decoded) utf8::append(encoded, cp);
            EXPECT_EQ(encoded, c.text);
        }
    }
}

TEST(Utf8, BoundariesAndOffsetsFollowLeadBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x99\x82";  // 1 + 2 + 3 + 4 bytes
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size(); pos = utf8::next_boundary(text, pos)) starts.push_back(pos);
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 1, 3, 6}));
    for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(utf8::byte_offset(text, i), starts[i]);
    EXPECT_EQ(utf8::byte_offset(text, 4), text.size());
    const QString q = utf8::to_qstring(text);
    EXPECT_EQ(utf8::utf16_offset(q, 3), 3);
    EXPECT_EQ(utf8::scalars_in(q, 0, q.size()), 4u);
    EXPECT_EQ(utf8::to_std(q), text);
}

}  // namespace
}  // namespace kesu_ui
