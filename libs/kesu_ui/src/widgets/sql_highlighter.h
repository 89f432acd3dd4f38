#pragma once
// SQL colouring for the code editor: keywords, strings, quoted identifiers, numbers and
// comments (block comments may span lines).

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include "kesu_ui/theme.h"

namespace kesu_ui {

class SqlHighlighter : public QSyntaxHighlighter {
public:
    explicit SqlHighlighter(QTextDocument* document);
    // Re-colours the whole text when the theme's colours changed.
    void set_theme(const Theme& theme);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat keyword_, string_, identifier_, number_, comment_, operator_;
    ThemeKind kind_ = ThemeKind::Dark;
    bool themed_ = false;
    Color accent_;
};

}  // namespace kesu_ui
