/*
 * Wires the workspace into the action framework by registering its action decoder and writing the
 * program's id and name into the dispatcher's context.
 */
#include "actions/register_actions.h"

#include "actions/encoded_payloads.h"
#include "actions/workspace.h"

namespace dbc {

void register_actions(kesu_actions::DocumentDispatcher& dispatcher) {
    register_action_decoder(dispatcher.registry);
    dispatcher.context.application_id = std::string(kApplicationId);
    dispatcher.context.application_name = std::string(kApplicationName);
}

}  // namespace dbc
