#pragma once
// Puts the command palette on an App: the overlay (on an AppPaletteHost) and the automation
// commands "search" and "run_action".
//
//   {"cmd":"search","query":"cust","count":10}
//       -> {"ok":true,"results":[{"key","kind","title","subtitle","source","action_address",
//                                 "actions":[{"name","label","mode","destructive",
//                                             "text_argument"?,"unavailable"?}]}]}
//   {"cmd":"run_action","key":"relation/…","action":"browse","text":"…","confirm":true}
//       -> answered when the action has finished (a tracked operation: once reported):
//          {"ok":true,"state":"done"|"succeeded"} or {"ok":false,"error":…,"state":…,"code":…}

#include "kesu_ui/palette/command_palette.h"

namespace kesu_ui {
class App;
}

namespace kesu_ui::palette {

// Installs on the App's overlays; the palette lives as long as the App keeps it.
CommandPalette& install_command_palette(App& app);
// Only the automation commands, for a palette already installed.
void add_palette_automation(App& app, CommandPalette& palette);

}  // namespace kesu_ui::palette
