#pragma once
// The toolkit's one home for text basics: strict UTF-8 decoding, Unicode white space, and
// counting and indexing UTF-8 and UTF-16 text by Unicode scalar values, the unit the shared
// document uses for text positions. (The library keeps its own copy: it must not depend on
// any program built on it.)

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

namespace kesu_ui::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// Decodes the scalar value at `pos` and advances `pos`. A malformed sequence (overlong forms,
// surrogates and values past U+10FFFF included) gives U+FFFD and skips one byte, so walking
// always ends.
char32_t next(std::string_view text, std::size_t& pos);
void append(std::string& out, char32_t cp);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

inline bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset just past the scalar that starts at `pos`.
inline std::size_t next_boundary(std::string_view s, std::size_t pos) {
    ++pos;
    while (pos < s.size() && is_continuation(static_cast<unsigned char>(s[pos]))) ++pos;
    return pos;
}

inline std::size_t scalar_count(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !is_continuation(c);
    return n;
}

// Byte offset of the scalar at `index` (the size when past the end).
inline std::size_t byte_offset(std::string_view s, std::size_t index) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!is_continuation(static_cast<unsigned char>(s[i]))) {
            if (n == index) return i;
            ++n;
        }
    }
    return s.size();
}

// Scalars in the UTF-16 range [from, to); a surrogate pair counts once.
inline std::size_t scalars_in(QStringView s, qsizetype from, qsizetype to) {
    std::size_t n = 0;
    for (qsizetype i = from; i < to && i < s.size(); ++i) n += !s[i].isLowSurrogate() || i == from;
    return n;
}

// UTF-16 offset of the scalar at `index`.
inline qsizetype utf16_offset(QStringView s, std::size_t index) {
    std::size_t n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()) continue;
        if (n == index) return i;
        ++n;
    }
    return s.size();
}

inline QString to_qstring(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string to_std(const QString& s) { return s.toStdString(); }

}  // namespace kesu_ui::utf8
