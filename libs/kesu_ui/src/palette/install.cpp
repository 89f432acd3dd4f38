/*
 * Connects the command palette to automation: installing the palette pushes it as an app overlay
 * and registers "search" and "run_action" handlers on the app's automation. "search" checks its
 * query and count, then builds JSON rows from the host's workspace actions and search providers,
 * each row listing its described actions. "run_action" passes key, action, optional text and
 * confirmation to the palette model's non-interactive run path and answers through a callback,
 * which for a tracked operation fires only once later polling sees the operation end.
 */
#include "kesu_ui/palette/install.h"

#include "kesu_ui/app.h"
#include "kesu_ui/palette/app_host.h"

namespace kesu_ui::palette {
namespace {

using nlohmann::json;

std::string_view mode_name(kesu_actions::ExecutionMode mode) {
    switch (mode) {
        case kesu_actions::ExecutionMode::Tracked: return "tracked";
        case kesu_actions::ExecutionMode::Immediate: return "immediate";
        case kesu_actions::ExecutionMode::None: return "none";
    }
    return "none";
}

// The text_argument and unavailable keys appear only when the action has them, while destructive
// is always present as a boolean.
json describe_action(const kesu_actions::ActionSpec& action) {
    json out{{"name", action.name},
             {"label", action.label},
             {"mode", mode_name(action.mode)},
             {"destructive", action.is_destructive}};
    if (action.text_argument)
        out["text_argument"] = {{"label", action.text_argument->label}, {"sample", action.text_argument->sample}};
    if (action.unavailable)
        out["unavailable"] = {{"reason", action.unavailable->reason_code}, {"message", action.unavailable->message}};
    return out;
}

// Lists what the palette would list for the query, with each row's actions.
json search_answer(PaletteModel& model, const std::string& query, std::size_t count) {
    PaletteHost& host = model.host();
    json results = json::array();
    auto add_row = [&](json row, const std::vector<kesu_actions::ActionSpec>& actions) {
        json list = json::array();
        for (const auto& a : actions) list.push_back(describe_action(a));
        row["actions"] = std::move(list);
        results.push_back(std::move(row));
    };
    // If the query gives no tokens, std::all_of over no words is true and every workspace action
    // matches.
    auto words = search::provider::index_tokens(search::provider::normalize_search_text(query));
    for (const auto& group : host.workspace_actions()) {
        for (const auto& action : group.actions) {
            std::string text = search::provider::normalize_search_text(action.label + " " + action.name);
            bool match = std::all_of(words.begin(), words.end(), [&](auto& w) { return text.find(w) != std::string::npos; });
            // Once count rows are in, further matches are skipped rather than ending the loops;
            // with count 0 nothing is added.
            if (!match || results.size() >= count) continue;
            add_row({{"key", "workspace:" + group.domain + ":" + action.name},
                     {"kind", group.domain + ".workspace"},
                     {"title", action.label},
                     {"subtitle", ""},
                     {"source", kesu_actions::humanize_identifier(group.domain)},
                     {"action_address", kesu_actions::ActionAddress::encode("workspace:" + group.domain + ":" + action.name, action.name)}},
                    {action});
        }
    }
    // Provider hits follow every workspace row, in provider order, and are not re-sorted by score
    // here.
    for (const auto& provider : host.search_providers()) {
        if (!provider) continue;
        // Each provider is given the whole count as its own limit; the shared results size caps
        // the total, and the break only leaves this provider's loop.
        for (const auto& hit : provider->query(query, count)) {
            if (results.size() >= count) break;
            std::vector<kesu_actions::ActionSpec> actions;
            // A hit's actions come from resolving it with its default action; without a default
            // address or a resolved resource the row gets an empty actions list.
            if (auto address = hit.default_address())
                if (auto resource = provider->resolve(hit.key, address->action_name)) actions = resource->actions;
            add_row({{"key", hit.key},
                     {"kind", hit.kind},
                     {"title", hit.title},
                     {"subtitle", hit.subtitle},
                     {"source", hit.source},
                     {"action_address", hit.action_address},
                     {"score", hit.score}},
                    actions);
        }
    }
    return results;
}

// Example: a failed run with code "E1" answers with the error message, state "failed" and code
// "E1"; an empty code is left out.
json run_answer(const RunResult& result) {
    json out = result.ok() ? automation_ok() : automation_error(result.message);
    out["state"] = std::string(run_state_name(result.state));
    if (!result.code.empty()) out["code"] = result.code;
    return out;
}

}  // namespace

// The unique_ptr is moved into the app's overlays, so the reference taken just before is what the
// caller and the automation handlers keep.
CommandPalette& install_command_palette(App& app) {
    auto palette = std::make_unique<CommandPalette>(std::make_shared<AppPaletteHost>(app));
    CommandPalette& ref = *palette;
    app.push_overlay(std::move(palette));
    add_palette_automation(app, ref);
    return ref;
}

// Both handlers capture the palette by reference, so it must outlive every call to them.
void add_palette_automation(App& app, CommandPalette& palette) {
    app.automation().add("search", [&palette](const json& request, App&, AutomationRespond respond) {
        if (!request.contains("query") || !request["query"].is_string())
            return respond(automation_error("search needs a \"query\" text"));
        // A missing count means search::max_query_results; a given count must be a non-negative
        // integer and is lowered to that maximum, so 2.5 or -1 is answered with an error.
        std::size_t count = search::max_query_results;
        if (request.contains("count")) {
            const json& given = request["count"];
            if (!given.is_number_integer() || given.get<long long>() < 0)
                return respond(automation_error("\"count\" must be a whole number, 0 or more"));
            count = std::min<std::size_t>(given.get<std::size_t>(), search::max_query_results);
        }
        respond(automation_ok({{"results", search_answer(palette.model(), request["query"].get<std::string>(), count)}}));
    });
    app.automation().add("run_action", [&palette](const json& request, App& app, AutomationRespond respond) {
        auto text_field = [&](const char* name) -> std::optional<std::string> {
            if (!request.contains(name) || !request[name].is_string()) return std::nullopt;
            return request[name].get<std::string>();
        };
        auto key = text_field("key");
        auto action = text_field("action");
        if (!key || !action) return respond(automation_error("run_action needs \"key\" and \"action\" texts"));
        // Only a JSON boolean true confirms; "yes", 1 or an absent field leave confirm false, so a
        // destructive action is refused.
        bool confirm = request.contains("confirm") && request["confirm"].is_boolean() && request["confirm"].get<bool>();
        // respond is copied into the callback because a tracked run answers later, from poll,
        // after this handler has returned; a non-string text counts as no text.
        palette.model().run_action(*key, *action, text_field("text"), confirm,
                                   [respond](const RunResult& result) { respond(run_answer(result)); });
        app.request_frame();
    });
}

}  // namespace kesu_ui::palette
