/*
 * Drives the command palette as a stage machine over Closed, Results, Actions, Argument, Confirm,
 * Running and Outcome. Queries fill rows from the host's workspace actions and search providers,
 * and activate and back move between stages. A chosen action goes through begin_run and advance,
 * which collect a text argument and then a confirmation before execute dispatches it by execution
 * mode. A tracked operation waits in running_ until poll or a cancel in back brings a final
 * report; finish records every result, sets the status line and calls the run's callback.
 * run_action is the automation path: it refuses instead of asking and restores the palette's own
 * pending run and stage.
 */
#include "kesu_ui/palette/palette_model.h"

#include <algorithm>

#include <fmt/format.h>

#include "kesu_ui/search/provider.h"

namespace kesu_ui::palette {

using kesu_actions::ActionArgs;
using kesu_actions::ActionSpec;
using kesu_actions::ExecutionMode;
using kesu_actions::OperationOutcome;
namespace outcome = kesu_actions::outcome;
namespace report = kesu_actions::report;

namespace {

// Keys with this prefix name workspace actions; run_action looks them up in the host's groups
// instead of asking providers.
constexpr std::string_view workspace_key_prefix = "workspace:";

// Example: domain "files" and action "rename" give "workspace:files:rename".
std::string workspace_key(const std::string& domain, const std::string& name) {
    return fmt::format("{}{}:{}", workspace_key_prefix, domain, name);
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Workspace actions are few; a word-by-word substring match is all they need.
bool matches_query(const std::string& haystack, const std::vector<std::string>& words) {
    // The haystack is normalized like the query tokens; each word must appear as a substring, and
    // an empty word list matches every action.
    std::string normalized = search::provider::normalize_search_text(haystack);
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return normalized.find(w) != std::string::npos; });
}

RunResult refused(std::string message) { return RunResult{RunResult::State::Refused, std::move(message), {}}; }

}  // namespace

std::string_view run_state_name(RunResult::State state) {
    switch (state) {
        case RunResult::State::Done: return "done";
        case RunResult::State::Succeeded: return "succeeded";
        case RunResult::State::Failed: return "failed";
        case RunResult::State::Cancelled: return "cancelled";
        case RunResult::State::Refused: return "refused";
    }
    return "unknown";
}

// Example: "files.workspace" is humanized from "workspace"; a kind without a dot is humanized
// whole.
std::string kind_label(std::string_view kind) {
    auto dot = kind.rfind('.');
    return kesu_actions::humanize_identifier(dot == std::string_view::npos ? kind : kind.substr(dot + 1));
}

PaletteModel::PaletteModel(std::shared_ptr<PaletteHost> host) : host_(std::move(host)) {}

// While an operation runs, opening goes straight to the Running stage with its progress line,
// otherwise to Results; the query is cleared either way, so rows are rebuilt for an empty query.
void PaletteModel::open() {
    if (is_open()) return;
    stage_ = running_ ? Stage::Running : Stage::Results;
    query_.clear();
    status_.reset();
    if (running_) status_ = StatusLine{fmt::format("{}…", running_->run.action_def.label), Tone::Progress};
    rebuild_rows();
}

// running_, status_ and last_result_ survive a close, so a tracked operation keeps being polled
// and its message stays until the next open.
void PaletteModel::close() {
    stage_ = Stage::Closed;
    pending_.reset();
    actions_row_.reset();
    argument_.clear();
}

void PaletteModel::set_query(std::string query) {
    query_ = std::move(query);
    // In other stages the query is only stored and the rows stay as they were.
    if (stage_ == Stage::Results) rebuild_rows();
}

void PaletteModel::rebuild_rows() {
    // providers_ is refreshed here because each row keeps its provider's index into it, which
    // resolve_row uses later.
    providers_ = host_->search_providers();
    std::vector<PaletteRow> found;
    struct Scored {
        double score;
        std::size_t order;
    };
    std::vector<Scored> ranks;
    for (std::size_t p = 0; p < providers_.size(); ++p) {
        if (!providers_[p]) continue;
        for (const auto& hit : providers_[p]->query(query_, palette_results_per_provider)) {
            PaletteRow row{hit.key, hit.kind, hit.title, hit.subtitle, hit.source, {}, p, std::nullopt};
            // A hit without a default address leaves default_action empty, and activate then opens
            // its action list instead of running anything.
            if (auto address = hit.default_address()) row.default_action = address->action_name;
            ranks.push_back({hit.score, found.size()});
            found.push_back(std::move(row));
        }
    }
    // Providers rank on the same scale; merge them best first, keeping each one's order.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    // Workspace rows always come first, ahead of every provider hit whatever its score.
    rows_ = workspace_rows();
    // Example: provider A with scores 0.9 and 0.5 and provider B with 0.7 give A 0.9, B 0.7, A
    // 0.5; equal scores keep provider order.
    for (const auto& r : ranks) rows_.push_back(std::move(found[r.order]));
    selected_ = 0;
}

std::vector<PaletteRow> PaletteModel::workspace_rows() const {
    auto words = search::provider::index_tokens(search::provider::normalize_search_text(query_));
    std::vector<PaletteRow> rows;
    for (auto& group : host_->workspace_actions()) {
        std::string kind = group.domain + ".workspace";
        std::string source = kesu_actions::humanize_identifier(group.domain);
        for (auto& action : group.actions) {
            if (!matches_query(action.label + " " + action.name, words)) continue;
            PaletteRow row;
            row.key = workspace_key(group.domain, action.name);
            row.kind = kind;
            row.title = action.label;
            // The subtitle prefers the reason an action is unavailable, then the text it asks for,
            // else nothing.
            row.subtitle = action.unavailable ? action.unavailable->message
                           : action.text_argument ? fmt::format("Asks for {}", action.text_argument->label)
                                                  : std::string{};
            row.source = source;
            row.default_action = action.name;
            // The row carries its own copy of the action, so resolving it never asks a provider.
            row.workspace_action = action;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void PaletteModel::select(std::size_t index) {
    std::size_t count = stage_ == Stage::Actions ? actions_.size() : rows_.size();
    if (index < count) selected_ = index;
}

void PaletteModel::move_selection(int delta) {
    std::size_t count = stage_ == Stage::Actions ? actions_.size() : rows_.size();
    if (count == 0) return;
    // Signed arithmetic avoids unsigned wrap; with three rows and selection 2, delta +5 clamps to
    // 2 and delta -10 to 0, with no wrap-around.
    auto next = static_cast<long long>(selected_) + delta;
    selected_ = static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(count) - 1));
}

std::optional<search::SearchResource> PaletteModel::resolve_row(const PaletteRow& row,
                                                                const std::string& action) const {
    // A workspace row resolves to a resource holding just its own action, whatever action name is
    // asked for.
    if (row.workspace_action) {
        search::SearchResource resource;
        resource.key = row.key;
        resource.kind = row.kind;
        resource.title = row.title;
        resource.actions.push_back(*row.workspace_action);
        return resource;
    }
    if (row.provider >= providers_.size() || !providers_[row.provider]) return std::nullopt;
    return providers_[row.provider]->resolve(row.key, action);
}

void PaletteModel::show_actions() {
    if (stage_ != Stage::Results || selected_ >= rows_.size()) return;
    open_actions(rows_[selected_]);
}

void PaletteModel::open_actions(const PaletteRow& row) {
    auto resource = resolve_row(row, row.default_action);
    // A row with no resource or no actions stays in Results with a neutral status line instead.
    if (!resource || resource->actions.empty()) {
        status_ = StatusLine{fmt::format("“{}” has no actions", row.title), Tone::Neutral};
        return;
    }
    results_selected_ = selected_;
    actions_row_ = row;
    actions_ = resource->actions;
    selected_ = 0;
    stage_ = Stage::Actions;
}

void PaletteModel::activate() {
    switch (stage_) {
        case Stage::Results: {
            if (selected_ >= rows_.size()) return;
            const PaletteRow& row = rows_[selected_];
            if (row.default_action.empty()) return open_actions(row);
            // The row was built at query time, so its action is looked up again; if it is gone no
            // run starts and a danger line says so.
            auto resource = resolve_row(row, row.default_action);
            const ActionSpec* action_def = resource ? resource->find_action(row.default_action) : nullptr;
            if (!action_def) {
                status_ = StatusLine{fmt::format("“{}” is no longer available", row.title), Tone::Danger};
                return;
            }
            return begin_run(row.title, *action_def, PendingRun{});
        }
        case Stage::Actions:
            if (selected_ < actions_.size() && actions_row_) begin_run(actions_row_->title, actions_[selected_], PendingRun{});
            return;
        case Stage::Argument: {
            auto asked = asked_argument();
            if (!pending_ || !asked) return;
            // A blank text keeps the Argument stage and shows a danger line; the typed text stays
            // in argument_.
            if (is_blank(argument_)) {
                status_ = StatusLine{fmt::format("“{}” cannot be empty", asked->label), Tone::Danger};
                return;
            }
            pending_->args.set("value", argument_);
            // advance now passes the argument step and may stop at Confirm for a destructive
            // action.
            return advance();
        }
        case Stage::Confirm:
            if (!pending_) return;
            pending_->confirmed = true;
            return advance();
        case Stage::Outcome:
            return close();
        case Stage::Running:
        case Stage::Closed:
            return;
    }
}

void PaletteModel::back() {
    switch (stage_) {
        case Stage::Results:
            return close();
        case Stage::Actions:
            stage_ = Stage::Results;
            selected_ = results_selected_;
            actions_row_.reset();
            return;
        case Stage::Argument:
        case Stage::Confirm:
            pending_.reset();
            argument_.clear();
            status_.reset();
            // Dropping an argument or confirmation returns to Results or Actions, wherever the run
            // began.
            stage_ = stage_before_pending_;
            return;
        case Stage::Running: {
            if (!running_) return close();
            // The first Escape asks to cancel; when nothing could be cancelled, the next one
            // only hides the palette while the operation goes on being polled.
            if (status_ && status_->tone == Tone::Danger) return close();
            auto answer = host_->report_operation(running_->id, true);
            // A refused cancel leaves the operation running: show why and keep polling.
            if (auto* failed = std::get_if<report::Failed>(&answer)) {
                status_ = StatusLine{failed->message, Tone::Danger};
                return;
            }
            // A Running answer leaves everything as is; a final report ends the run through
            // finish.
            return take_report(answer);
        }
        case Stage::Outcome:
        case Stage::Closed:
            return close();
    }
}

std::optional<kesu_actions::TextArgument> PaletteModel::asked_argument() const {
    if (stage_ != Stage::Argument || !pending_) return std::nullopt;
    return pending_->action_def.text_argument;
}

const ActionSpec* PaletteModel::pending_action() const {
    if (pending_) return &pending_->action_def;
    if (running_) return &running_->run.action_def;
    return nullptr;
}

std::string PaletteModel::confirmation_text() const {
    if (!pending_) return {};
    // Example: label "Delete" and title "notes" give Delete “notes”?; an empty title or one equal
    // to the label gives Delete?.
    if (pending_->title.empty() || pending_->title == pending_->action_def.label)
        return fmt::format("{}?", pending_->action_def.label);
    return fmt::format("{} “{}”?", pending_->action_def.label, pending_->title);
}

void PaletteModel::begin_run(const std::string& title, const ActionSpec& action_def, PendingRun run) {
    run.title = title;
    run.action_def = action_def;
    // An unavailable action is refused at once without changing stage; its callback, if any, gets
    // the refusal.
    if (!action_def.is_available()) {
        status_ = StatusLine{action_def.unavailable->message, Tone::Danger};
        if (run.done) run.done(refused(action_def.unavailable->message));
        return;
    }
    // Records where back should return: the action list when the run started there, Results
    // otherwise.
    stage_before_pending_ = stage_ == Stage::Actions ? Stage::Actions : Stage::Results;
    status_.reset();
    pending_ = std::move(run);
    argument_.clear();
    advance();
}

void PaletteModel::advance() {
    PendingRun& run = *pending_;
    // The order is fixed: text argument, then confirmation, then execution. An interactive run
    // stops at the first missing step and changes stage; a non-interactive one is refused.
    if (run.action_def.text_argument && !run.args.has("value")) {
        if (!run.interactive) {
            // pending_ is emptied before finish, so the callback sees no pending run.
            PendingRun taken = std::move(*pending_);
            pending_.reset();
            return finish(taken, refused(fmt::format("“{}” needs a text: {}", taken.action_def.label,
                                                     taken.action_def.text_argument->label)));
        }
        stage_ = Stage::Argument;
        return;
    }
    if (run.action_def.is_destructive && !run.confirmed) {
        if (!run.interactive) {
            PendingRun taken = std::move(*pending_);
            pending_.reset();
            return finish(taken, refused(fmt::format("“{}” is destructive and needs a confirmation",
                                                     taken.action_def.label)));
        }
        stage_ = Stage::Confirm;
        return;
    }
    PendingRun ready = std::move(*pending_);
    pending_.reset();
    argument_.clear();
    execute(std::move(ready));
}

void PaletteModel::execute(PendingRun run) {
    const ActionSpec& action_def = run.action_def;
    kesu_actions::EncodedAction encoded = action_def.encode(run.args);
    auto outcome_result = [&](const OperationOutcome& out) -> RunResult {
        // For Immediate mode a Pending outcome counts as done; the Tracked case handles Pending
        // before calling this.
        if (std::holds_alternative<outcome::Done>(out) || std::holds_alternative<outcome::Pending>(out))
            return RunResult{RunResult::State::Done, {}, {}};
        if (auto* failed = std::get_if<outcome::Failed>(&out))
            return RunResult{RunResult::State::Failed, failed->message, {}};
        return RunResult{RunResult::State::Failed, fmt::format("Nothing here handles “{}”", action_def.label), {}};
    };

    switch (action_def.mode) {
        case ExecutionMode::Tracked: {
            // Only one tracked operation runs at a time; another is refused while running_ is set.
            if (running_)
                return finish(run, refused(fmt::format("Wait for “{}” to finish first", running_->run.action_def.label)));
            auto id = kesu_actions::OperationId::random();
            OperationOutcome out = host_->start_operation(id, ExecutionMode::Tracked, encoded);
            if (std::holds_alternative<outcome::Pending>(out)) {
                status_ = StatusLine{fmt::format("{}…", action_def.label), Tone::Progress};
                // Only an interactive run with the palette open shows the Running stage;
                // automation runs are tracked without it.
                if (run.interactive && is_open()) stage_ = Stage::Running;
                // The run keeps its callback until a final report, so done fires later from poll
                // or back.
                running_ = RunningOperation{id, std::move(run)};
                return;
            }
            return finish(run, outcome_result(out));
        }
        case ExecutionMode::Immediate:
            return finish(run, outcome_result(host_->execute_operation_now(ExecutionMode::Immediate, encoded)));
        case ExecutionMode::None: {
            auto error = host_->dispatch_document_action(encoded);
            if (error) return finish(run, RunResult{RunResult::State::Failed, error->display(), {}});
            return finish(run, RunResult{RunResult::State::Done, {}, {}});
        }
    }
}

void PaletteModel::poll() {
    if (running_) take_report(host_->report_operation(running_->id, false));
}

void PaletteModel::take_report(const kesu_actions::CompletionReport& out) {
    if (!running_) return;
    if (std::holds_alternative<report::Running>(out)) return;
    // running_ is cleared before finish, so its callback may start another tracked run without
    // being refused.
    RunningOperation finished = std::move(*running_);
    running_.reset();
    if (std::holds_alternative<report::Succeeded>(out))
        return finish(finished.run, RunResult{RunResult::State::Succeeded, {}, {}});
    if (auto* failed = std::get_if<report::Failed>(&out))
        return finish(finished.run, RunResult{RunResult::State::Failed, failed->message, failed->code});
    // The remaining alternative is taken as Cancelled; std::get throws std::bad_variant_access if
    // it is anything else.
    auto& cancelled = std::get<report::Cancelled>(out);
    finish(finished.run, RunResult{RunResult::State::Cancelled, cancelled.message, {}});
}

void PaletteModel::finish(PendingRun& run, RunResult result) {
    // last_result_ and status_ are set for every run, interactive or not.
    last_result_ = result;
    if (result.ok()) {
        status_ = StatusLine{fmt::format("{} finished", run.action_def.label), Tone::Success};
        // Success shows in the window itself; the palette steps out of the way.
        if (run.interactive && is_open()) close();
    } else {
        Tone tone = result.state == RunResult::State::Cancelled ? Tone::Neutral : Tone::Danger;
        status_ = StatusLine{result.message, tone};
        // The Outcome stage holds the message until activate or back closes the palette.
        if (run.interactive && is_open()) stage_ = Stage::Outcome;
    }
    if (run.done) run.done(result);
}

void PaletteModel::run_action(const std::string& key, const std::string& action_name, std::optional<std::string> text,
                              bool confirmed, RunCallback done) {
    // Refusals before a run exists only record the result and answer; the status line is left
    // alone.
    auto reply_refused = [&](std::string message) {
        RunResult result = refused(std::move(message));
        last_result_ = result;
        if (done) done(result);
    };
    providers_ = host_->search_providers();
    std::optional<search::SearchResource> resource;
    // A workspace key must match both its domain-and-name key and the action name; all groups are
    // scanned and a later match replaces an earlier one.
    if (key.rfind(workspace_key_prefix, 0) == 0) {
        for (auto& group : host_->workspace_actions())
            for (auto& action : group.actions)
                if (workspace_key(group.domain, action.name) == key && action.name == action_name) {
                    resource = search::SearchResource{};
                    resource->key = key;
                    resource->title = action.label;
                    resource->actions.push_back(action);
                }
    } else {
        // Other keys go to each provider in order, and the first that resolves wins.
        for (const auto& provider : providers_)
            if (provider && (resource = provider->resolve(key, action_name))) break;
    }
    const ActionSpec* action_def = resource ? resource->find_action(action_name) : nullptr;
    if (!action_def) return reply_refused(fmt::format("no action “{}” on “{}”", action_name, key));

    PendingRun run;
    run.interactive = false;
    run.confirmed = confirmed;
    run.done = std::move(done);
    // The text becomes the "value" argument even for an action that asks for none.
    if (text) run.args.set("value", *text);
    if (text && action_def->text_argument && is_blank(*text)) {
        return finish(run, refused(fmt::format("“{}” cannot be empty", action_def->text_argument->label)));
    }
    // Automation runs beside whatever the palette shows; it does not take over its stages.
    if (!action_def->is_available()) return finish(run, refused(action_def->unavailable->message));
    // The palette's own pending run and stage are saved and put back after advance, so a user's
    // unfinished argument or confirmation survives an automation run.
    auto saved_pending = std::move(pending_);
    Stage saved_stage = stage_;
    pending_ = std::move(run);
    pending_->title = resource->title;
    pending_->action_def = *action_def;
    // Being non-interactive, advance either refuses or executes and never stops at Argument or
    // Confirm; a tracked run it starts stays in running_ after the restore.
    advance();
    pending_ = std::move(saved_pending);
    stage_ = saved_stage;
}

}  // namespace kesu_ui::palette
