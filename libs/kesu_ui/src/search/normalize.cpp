/*
 * Turns text into the lowercase, accent-free form used for both indexing and queries, then splits
 * it into words and letter pairs. normalize_search_text folds each code point and collapses runs
 * of white space to one space, with none at either end. index_tokens cuts the result at separators
 * and keeps each word once, in first-seen order. index_grams pads each word with spaces and
 * collects its distinct two-byte pieces.
 */
#include <algorithm>

#include "kesu_ui/search/provider.h"
#include "../text/utf8.h"

namespace kesu_ui::search::provider {
namespace {

// Folded forms of U+00C0..U+00FF; nullptr keeps the character (the multiplication and
// division signs).
constexpr const char* latin1_folds[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   //
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "ss",  //
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",   //
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y",   //
};

// Folded forms of U+0100..U+017F, as runs of one folding.
struct FoldRun {
    char32_t first;
    char32_t last;
    const char* folded;
};
// The runs are contiguous, do not overlap and together cover all of 0x100..0x17F, so each code
// point there finds exactly one run.
constexpr FoldRun extended_a_folds[] = {
    {0x100, 0x105, "a"},  {0x106, 0x10D, "c"},  {0x10E, 0x111, "d"},  {0x112, 0x11B, "e"},
    {0x11C, 0x123, "g"},  {0x124, 0x127, "h"},  {0x128, 0x131, "i"},  {0x132, 0x133, "ij"},
    {0x134, 0x135, "j"},  {0x136, 0x138, "k"},  {0x139, 0x142, "l"},  {0x143, 0x14B, "n"},
    {0x14C, 0x151, "o"},  {0x152, 0x153, "oe"}, {0x154, 0x159, "r"},  {0x15A, 0x161, "s"},
    {0x162, 0x167, "t"},  {0x168, 0x173, "u"},  {0x174, 0x175, "w"},  {0x176, 0x178, "y"},
    {0x179, 0x17E, "z"},  {0x17F, 0x17F, "s"},
};

// Case folding beyond the Latin blocks, for the scripts whose capitals are one plain offset away.
char32_t lower_other(char32_t cp) {
    // For example, 0x391 becomes 0x3B1; 0x3A2 is excluded and kept as it is.
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 0x20;  // Greek
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;                   // Cyrillic
    // Maps 0x400..0x40F to 0x450..0x45F.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

void append_folded(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        // Only A to Z change in ASCII; every other byte is kept.
        out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        return;
    }
    // The nullptr entries, 0xD7 and 0xF7, fall through and are appended unchanged.
    if (cp >= 0xC0 && cp <= 0xFF && latin1_folds[cp - 0xC0]) {
        out += latin1_folds[cp - 0xC0];
        return;
    }
    if (cp >= 0x100 && cp <= 0x17F) {
        for (const auto& run : extended_a_folds)
            if (cp >= run.first && cp <= run.last) {
                out += run.folded;
                return;
            }
    }
    utf8::append(out, lower_other(cp));
}

// Characters that separate words besides white space: ASCII punctuation, the Latin-1
// punctuation and signs, and general punctuation.
bool is_separator(char32_t cp) {
    // In ASCII only lowercase letters and digits join words. Capitals are not expected here,
    // because the input is already folded.
    if (cp < 0x80) return !((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'));
    // Characters outside these ranges, non-Latin letters included, count as part of a word.
    return (cp >= 0x80 && cp <= 0xBF) || cp == 0xD7 || cp == 0xF7 || (cp >= 0x2000 && cp <= 0x206F) ||
           (cp >= 0x3000 && cp <= 0x303F) || cp == utf8::replacement;
}

}  // namespace

std::string normalize_search_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = utf8::next(text, pos);
        if (utf8::is_white_space(cp)) {
            // A space is only recorded once text has been written and is only written before the
            // next character. So "  Ab  C " becomes "ab c".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        append_folded(out, cp);
    }
    return out;
}

std::vector<std::string> index_tokens(std::string_view normalized) {
    std::vector<std::string> tokens;
    std::string current;
    auto flush = [&] {
        if (current.empty()) return;
        // The linear search keeps first-seen order and drops repeats within this text.
        if (std::find(tokens.begin(), tokens.end(), current) == tokens.end()) tokens.push_back(current);
        current.clear();
    };
    for (std::size_t pos = 0; pos < normalized.size();) {
        std::size_t start = pos;
        char32_t cp = utf8::next(normalized, pos);
        if (is_separator(cp)) {
            flush();
            continue;
        }
        // The original bytes of the code point are appended, so multi-byte characters stay whole.
        current.append(normalized.substr(start, pos - start));
    }
    flush();
    return tokens;
}

std::vector<std::string> index_grams(std::string_view normalized) {
    std::vector<std::string> grams;
    for (const auto& token : index_tokens(normalized)) {
        std::string padded = " " + token + " ";
        // For example, "ab" becomes " ab ", giving " a", "ab" and "b ". Pairs are kept once across
        // all tokens of the text.
        for (std::size_t i = 0; i + 1 < padded.size(); ++i) {
            std::string gram = padded.substr(i, 2);
            if (std::find(grams.begin(), grams.end(), gram) == grams.end()) grams.push_back(gram);
        }
    }
    return grams;
}

}  // namespace kesu_ui::search::provider
