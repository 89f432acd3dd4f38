#include "sql_highlighter.h"

#include <QSet>

namespace kesu_ui {
namespace {

// Filled once on first call, as a function-local static. It holds upper-case words only, so
// callers must upper-case a word before looking it up.
const QSet<QString>& keywords() {
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w :
             {"ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BY", "CASE", "CAST", "CHECK",
              "COLUMN", "COMMIT", "CONSTRAINT", "CREATE", "CROSS", "DATABASE", "DEFAULT", "DELETE", "DESC", "DISTINCT",
              "DROP", "ELSE", "END", "EXCEPT", "EXISTS", "EXPLAIN", "FALSE", "FOREIGN", "FROM", "FULL", "GROUP",
              "HAVING", "IF", "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "LEFT",
              "LIKE", "LIMIT", "NOT", "NULL", "OFFSET", "ON", "OR", "ORDER", "OUTER", "PRIMARY", "REFERENCES",
              "RENAME", "REPLACE", "RETURNING", "RIGHT", "ROLLBACK", "SCHEMA", "SELECT", "SET", "TABLE", "THEN", "TO",
              "TRANSACTION", "TRUE", "TRUNCATE", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "VIEW", "WHEN",
              "WHERE", "WITH", "COUNT", "SUM", "AVG", "MIN", "MAX", "COALESCE", "INTEGER", "TEXT", "VARCHAR", "REAL",
              "BOOLEAN", "DATE", "TIMESTAMP", "NUMERIC", "PRAGMA", "VACUUM", "ANALYZE", "OVER", "PARTITION", "WINDOW",
              "RECURSIVE", "ILIKE", "GRANT", "REVOKE", "SHOW", "DESCRIBE", "USE", "SAVEPOINT", "RELEASE"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Copies the theme colour channel by channel, alpha included.
QColor q(Color c) { return QColor(c.r, c.g, c.b, c.a); }

// Qt reports -1 as the previous state for the first block or an unset one; that matches neither
// value, so a first line starts outside any comment.
enum BlockState { Normal = 0, InBlockComment = 1 };

}  // namespace

// Applies the dark theme at once so the formats are never left empty; themed_ is still false here,
// so set_theme's early return cannot skip this first call.
SqlHighlighter::SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) { set_theme(Theme::dark()); }

void SqlHighlighter::set_theme(const Theme& theme) {
    // The only cache key is the theme kind plus the accent colour. A call where both are unchanged
    // returns before formats are rebuilt or text re-highlighted.
    if (themed_ && theme.kind == kind_ && theme.colors.accent == accent_) return;
    themed_ = true;
    kind_ = theme.kind;
    accent_ = theme.colors.accent;
    const Colors& c = theme.colors;
    // Each format is reset to a default before it is set, so no attribute such as a weight or
    // italic carries over from the previous theme.
    keyword_ = {};
    // Dark themes pass 0.25 to mix the accent toward the text colour; light themes pass 0.0.
    keyword_.setForeground(q(c.accent.mix(c.text, theme.kind == ThemeKind::Dark ? 0.25 : 0.0)));
    keyword_.setFontWeight(QFont::DemiBold);
    string_ = {};
    string_.setForeground(q(c.success));
    identifier_ = {};
    identifier_.setForeground(q(c.warning));
    number_ = {};
    number_.setForeground(q(c.info));
    comment_ = {};
    comment_.setForeground(q(c.muted));
    comment_.setFontItalic(true);
    operator_ = {};
    operator_.setForeground(q(c.text.mix(c.muted, 0.4)));
    // Re-runs highlightBlock over every block so text already present picks up the new formats.
    rehighlight();
}

void SqlHighlighter::highlightBlock(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Starts as Normal; only the two unclosed-comment paths change it. When a block's state
    // changes, Qt re-highlights the block after it, which is how an opened or closed comment
    // spreads down the document.
    setCurrentBlockState(Normal);
    if (previousBlockState() == InBlockComment) {
        // Inside a comment carried over from the line above, the close is looked for from column
        // 0.
        const qsizetype end = text.indexOf(QLatin1String("*/"));
        if (end < 0) {
            setFormat(0, int(n), comment_);
            setCurrentBlockState(InBlockComment);
            return;
        }
        setFormat(0, int(end + 2), comment_);
        i = end + 2;
    }
    while (i < n) {
        const QChar ch = text[i];
        // A -- comment takes the rest of the line; nothing after it is tokenised.
        if (ch == '-' && i + 1 < n && text[i + 1] == '-') {
            setFormat(int(i), int(n - i), comment_);
            return;
        }
        if (ch == '/' && i + 1 < n && text[i + 1] == '*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) {
                setFormat(int(i), int(n - i), comment_);
                setCurrentBlockState(InBlockComment);
                return;
            }
            setFormat(int(i), int(end + 2 - i), comment_);
            i = end + 2;
            continue;
        }
        // Single quotes give a string literal; double quotes and backticks give a quoted
        // identifier, which has its own colour.
        if (ch == '\'' || ch == '"' || ch == '`') {
            // A doubled quote inside stays part of the literal.
            qsizetype j = i + 1;
            // A doubled quote is skipped as a pair. For example, in 'it''s' the first inner quote
            // is followed by another, so j moves past both. The loop stops on the closing quote or
            // at the end of the line.
            while (j < n) {
                if (text[j] == ch) {
                    if (j + 1 < n && text[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j + 1 takes in the closing quote; an unclosed literal leaves j == n, so it is
            // clamped to n and coloured to the end of the line.
            const qsizetype end = std::min(n, j + 1);
            setFormat(int(i), int(end - i), ch == '\'' ? string_ : identifier_);
            i = end;
            continue;
        }
        if (ch.isDigit()) {
            // Digits and dots are taken greedily, so "1.2.3" is one number. Digits inside a word
            // such as t1 never reach here, because the word branch consumes them.
            qsizetype j = i;
            while (j < n && (text[j].isDigit() || text[j] == '.')) ++j;
            setFormat(int(i), int(j - i), number_);
            i = j;
            continue;
        }
        if (ch.isLetter() || ch == '_') {
            // A word starts with a letter or underscore and may go on with digits; only words in
            // the keyword set get a format, and the rest keep the default.
            qsizetype j = i;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == '_')) ++j;
            // Upper-casing makes "select" and "Select" match the stored "SELECT".
            if (keywords().contains(text.mid(i, j - i).toUpper())) setFormat(int(i), int(j - i), keyword_);
            i = j;
            continue;
        }
        // Operators are coloured one character at a time. '-' and '/' only get here when they do
        // not start a comment; spaces and any other symbol are passed over uncoloured.
        if (QStringLiteral("=<>!+-*/%|(),;.").contains(ch)) setFormat(int(i), 1, operator_);
        ++i;
    }
}

}  // namespace kesu_ui
