#pragma once
// The one place where the workspace's actions meet the action framework: the window calls it
// once at start-up, before anything is dispatched.
#include "kesu_actions/dispatch.h"

namespace dbc {

// Registers the decoder of "db_client.action" and names this program in the stored context,
// so that every action, whoever dispatches it, is decoded and recorded the same way.
void register_actions(kesu_actions::DocumentDispatcher& dispatcher);

}  // namespace dbc
