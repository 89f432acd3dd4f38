// The app's text basics: strict decoding, repair and white-space trimming, one table.
#include <gtest/gtest.h>

#include <string>

#include "model/utf8.h"

namespace dbc {
namespace {

constexpr std::size_t kAll = std::string::npos;

TEST(Utf8, DecodeSanitizeAndTrimAgreeOnWhatIsACharacter) {
    struct Case {
        std::string text;
        std::size_t valid_prefix;  // kAll: the whole text is well formed
        std::string sanitized;
        std::string trimmed;
    };
    const std::string ascii16 = "abcdefghijklmnop";
    const Case cases[] = {
        {"", kAll, "", ""},
        {"ok \xE2\x82\xAC", kAll, "ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
        // The smallest and largest value of each sequence length.
        {"\xC2\x80\xDF\xBF", kAll, "\xC2\x80\xDF\xBF", "\xC2\x80\xDF\xBF"},
        {"\xE0\xA0\x80\xEF\xBF\xBF", kAll, "\xE0\xA0\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", kAll, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        // Not well formed: a stray byte, a cut-short sequence, overlong forms, a surrogate,
        // past U+10FFFF. A truncated character becomes one replacement character.
        {"a\xFF" "b", 1, "a\uFFFDb", "a\xFF" "b"},
        {"\x80", 0, "\uFFFD", "\x80"},
        {"\xE2\x82", 0, "\uFFFD", "\xE2\x82"},
        {"SELECT 1\xE3\x80", 8, "SELECT 1\uFFFD", "SELECT 1\xE3\x80"},
        {"\xC0\xA0", 0, "\uFFFD\uFFFD", "\xC0\xA0"},
        {"\xC1\xBF", 0, "\uFFFD\uFFFD", "\xC1\xBF"},
        {"\xE0\x80\xA0SELECT 1", 0, "\uFFFDSELECT 1", "\xE0\x80\xA0SELECT 1"},
        {"\xE0\x9F\xBF", 0, "\uFFFD", "\xE0\x9F\xBF"},
        {"\xF0\x80\x80\xA0", 0, "\uFFFD", "\xF0\x80\x80\xA0"},
        {"\xF0\x8F\xBF\xBF", 0, "\uFFFD", "\xF0\x8F\xBF\xBF"},
        {"\xED\xA0\x80", 0, "\uFFFD", "\xED\xA0\x80"},
        {"\xED\xBF\xBF", 0, "\uFFFD", "\xED\xBF\xBF"},
        {"\xF4\x90\x80\x80", 0, "\uFFFD", "\xF4\x90\x80\x80"},
        {"\xF5\x80\x80\x80", 0, "\uFFFD", "\xF5\x80\x80\x80"},
        // ASCII runs are skipped a word at a time; a bad byte is still found at its index.
        {ascii16, kAll, ascii16, ascii16},
        {ascii16 + "\xC3\xA9" + ascii16, kAll, ascii16 + "\xC3\xA9" + ascii16, ascii16 + "\xC3\xA9" + ascii16},
        {"abcdefg\xFF", 7, "abcdefg\uFFFD", "abcdefg\xFF"},
        {"abcdefgh\xFF", 8, "abcdefgh\uFFFD", "abcdefgh\xFF"},
        {ascii16 + "xyz\x80", 19, ascii16 + "xyz\uFFFD", ascii16 + "xyz\x80"},
        {ascii16 + "\xC3\xA9" "abcdefghi\xE2\x82", 27, ascii16 + "\xC3\xA9" "abcdefghi\uFFFD",
         ascii16 + "\xC3\xA9" "abcdefghi\xE2\x82"},
        // White space is the Unicode White_Space property, on both ends only.
        {" \t\n SELECT 1 \r\n", kAll, " \t\n SELECT 1 \r\n", "SELECT 1"},
        {"\x0B\x0C" "a b\x0D", kAll, "\x0B\x0C" "a b\x0D", "a b"},
        {"\u00A0\u3000SELECT 1\u2003\u2029", kAll, "\u00A0\u3000SELECT 1\u2003\u2029", "SELECT 1"},
        {"\u3000\t SELECT 1 \u00A0\n", kAll, "\u3000\t SELECT 1 \u00A0\n", "SELECT 1"},
        {"\u0085x\u1680", kAll, "\u0085x\u1680", "x"},
        {"\u2000\u200A\u202F\u205F", kAll, "\u2000\u200A\u202F\u205F", ""},
        {"\u3000 \u2028", kAll, "\u3000 \u2028", ""},
        {"\u2028", kAll, "\u2028", ""},
        // Look-alikes that are not white space: zero-width space, byte-order mark,
        // Mongolian vowel separator, and the bare bytes of NEL and no-break space.
        {"\u200BSELECT 1", kAll, "\u200BSELECT 1", "\u200BSELECT 1"},
        {"\uFEFFx\uFEFF", kAll, "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
        {"\u180Ex", kAll, "\u180Ex", "\u180Ex"},
        {"\xA0x\x85", 0, "\uFFFDx\uFFFD", "\xA0x\x85"},
        // An overlong space is not a space, at either end.
        {" \xC0\xA0SELECT 1\xC0\xA0 ", 1, " \uFFFD\uFFFDSELECT 1\uFFFD\uFFFD ", "\xC0\xA0SELECT 1\xC0\xA0"},
        {"\xE0\x80\xA0", 0, "\uFFFD", "\xE0\x80\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\u00AB" + c.text + "\u00BB");
        const std::size_t prefix = c.valid_prefix == kAll ? c.text.size() : c.valid_prefix;
        EXPECT_EQ(valid_utf8_prefix(c.text), prefix);
        EXPECT_EQ(is_valid_utf8(c.text), c.valid_prefix == kAll);
        EXPECT_EQ(sanitize_utf8(c.text), c.sanitized);
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

TEST(Utf8, EncodeDecodeRoundTripAndCutsOnCharacterBoundaries) {
    for (char32_t cp : {U'\0', U'A', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFF',
                        U'\U00010000', U'\U0010FFFF'}) {
        std::string bytes;
        append_utf8(bytes, cp);
        DecodedScalar decoded = decode_utf8_at(bytes, 0);
        EXPECT_EQ(decoded.code_point, cp);
        EXPECT_EQ(decoded.length, bytes.size());
    }
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";  // 1 + 2 + 3 bytes
    const std::size_t within[] = {0, 1, 1, 3, 3, 3, 6, 6};
    for (std::size_t max = 0; max < std::size(within); ++max) EXPECT_EQ(utf8_prefix_within(text, max), within[max]) << max;
    const std::size_t first_chars[] = {0, 1, 3, 6, 6};  // bytes kept for 0 to 4 characters
    for (std::size_t count = 0; count < std::size(first_chars); ++count)
        EXPECT_EQ(utf8_prefix(text, count).size(), first_chars[count]) << count;
}

}  // namespace
}  // namespace dbc
