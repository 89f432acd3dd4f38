#pragma once
// Colours the window derives from theme roles: the shared fills (selection, hover) come from
// the workspace colours; the engines' badge colours are the window's own.
#include "kesu_ui/color.h"
#include "kesu_ui/theme.h"
#include "model/engine_kind.h"
#include "views/workspace_colors.h"

namespace dbc {

inline kesu_ui::Color selection_color(const kesu_ui::Theme& theme) { return WorkspaceColors::from(theme).selection; }
inline kesu_ui::Color hover_color(const kesu_ui::Theme& theme) { return WorkspaceColors::from(theme).hover; }

// The badge colour of an engine: SQLite info, PostgreSQL accent, MySQL warning.
inline kesu_ui::Color engine_color(const kesu_ui::Theme& theme, EngineKind engine) {
    switch (engine) {
        case EngineKind::SQLite: return theme.colors.info;
        case EngineKind::PostgreSQL: return theme.colors.accent;
        case EngineKind::MySQL: return theme.colors.warning;
    }
    return theme.colors.muted;
}

}  // namespace dbc
