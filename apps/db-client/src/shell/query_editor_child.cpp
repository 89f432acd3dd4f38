/*
 * Builds the local SQL code editor with its id, label and kFontSize.
 */
#include "shell/query_editor_child.h"

namespace dbc {

QueryEditorChild::QueryEditorChild()
    : editor_(kesu_ui::CodeEditor::local()
                  .with_language(kesu_ui::Language::Sql)
                  .with_id("sql-editor")
                  .with_font_size(kFontSize)
                  .with_label("SQL editor")) {}

}  // namespace dbc
