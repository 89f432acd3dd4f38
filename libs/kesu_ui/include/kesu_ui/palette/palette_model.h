#pragma once
// The command palette's state, without any drawing: what is listed for a query, which row is
// selected, what the chosen action still needs (a text, a confirmation), and the life of the
// operation it started. The widget draws this; automation drives it directly. Plain C++.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesu_actions/action_definition.h"
#include "kesu_actions/operation.h"
#include "kesu_ui/palette/host.h"

namespace kesu_ui::palette {

enum class Stage {
    Closed,
    Results,   // the query box and ranked results
    Actions,   // the actions of one result
    Argument,  // asking for the chosen action's text
    Confirm,   // asking before a destructive action
    Running,   // a tracked operation is under way
    Outcome,   // a failure or cancellation to read
};

// One listed result: a search hit or one of the workspace's own actions.
struct PaletteRow {
    std::string key;
    std::string kind;
    std::string title;
    std::string subtitle;
    std::string source;
    std::string default_action;  // empty: the row has none, Enter lists its actions
    std::size_t provider = 0;    // index into the providers the rows were built from
    std::optional<kesu_actions::ActionSpec> workspace_action;  // set for workspace rows
};

enum class Tone { Neutral, Progress, Success, Danger };
struct StatusLine {
    std::string text;
    Tone tone = Tone::Neutral;
};

// How one run ended, as automation reports it.
struct RunResult {
    enum class State { Done, Succeeded, Failed, Cancelled, Refused };
    State state = State::Done;
    std::string message;
    std::string code;
    bool ok() const { return state == State::Done || state == State::Succeeded; }
};
std::string_view run_state_name(RunResult::State state);

// How a resource kind reads in a list: its last dotted part, humanized
// ("database.query-history-entry" -> "Query history entry").
std::string kind_label(std::string_view kind);
using RunCallback = std::function<void(const RunResult&)>;

// Rows listed per provider for one query.
inline constexpr std::size_t palette_results_per_provider = 50;

class PaletteModel {
public:
    explicit PaletteModel(std::shared_ptr<PaletteHost> host);

    // ---- opening, the query and the list ----
    void open();
    void close();  // a running operation keeps being polled
    bool is_open() const { return stage_ != Stage::Closed; }
    Stage stage() const { return stage_; }
    void set_query(std::string query);
    const std::string& query() const { return query_; }
    const std::vector<PaletteRow>& rows() const { return rows_; }
    // In the Actions stage: the actions of `actions_row()`.
    const std::vector<kesu_actions::ActionSpec>& actions() const { return actions_; }
    const PaletteRow* actions_row() const { return actions_row_ ? &*actions_row_ : nullptr; }
    std::size_t selected() const { return selected_; }
    void select(std::size_t index);
    void move_selection(int delta);

    // ---- keys, in palette terms ----
    void activate();      // Enter: run the default action, the selected action, submit, confirm
    void show_actions();  // Tab / Right on a result
    void back();          // Escape: one step back; cancels a running operation
    void set_argument(std::string text) { argument_ = std::move(text); }
    const std::string& argument() const { return argument_; }
    // The text asked for in the Argument stage.
    std::optional<kesu_actions::TextArgument> asked_argument() const;
    // The action waiting in Argument, Confirm or Running.
    const kesu_actions::ActionSpec* pending_action() const;
    std::string confirmation_text() const;

    // ---- running without keys (automation) ----
    // Runs `action_name` of the resource `key` with the given text; a destructive action runs
    // only with `confirmed`. `done` gets the result, later for a tracked operation.
    void run_action(const std::string& key, const std::string& action_name, std::optional<std::string> text,
                    bool confirmed, RunCallback done);

    // ---- the running operation ----
    // Called every frame: asks the host for the tracked operation's report.
    void poll();
    bool operation_running() const { return running_.has_value(); }
    const std::optional<StatusLine>& status() const { return status_; }
    const std::optional<RunResult>& last_result() const { return last_result_; }
    PaletteHost& host() { return *host_; }

private:
    struct PendingRun {
        std::string title;
        kesu_actions::ActionSpec action_def;
        kesu_actions::ActionArgs args;
        bool confirmed = false;
        bool interactive = true;  // false for automation: refuse instead of asking
        RunCallback done;
    };
    struct RunningOperation {
        kesu_actions::OperationId id;
        PendingRun run;
    };

    void rebuild_rows();
    std::vector<PaletteRow> workspace_rows() const;
    std::optional<search::SearchResource> resolve_row(const PaletteRow& row, const std::string& action) const;
    void open_actions(const PaletteRow& row);
    void begin_run(const std::string& title, const kesu_actions::ActionSpec& action_def, PendingRun run);
    void advance();
    void execute(PendingRun run);
    void take_report(const kesu_actions::CompletionReport& report);
    void finish(PendingRun& run, RunResult result);

    std::shared_ptr<PaletteHost> host_;
    Stage stage_ = Stage::Closed;
    std::string query_;
    std::vector<std::shared_ptr<const search::SearchProvider>> providers_;
    std::vector<PaletteRow> rows_;
    std::optional<PaletteRow> actions_row_;
    std::vector<kesu_actions::ActionSpec> actions_;
    std::size_t selected_ = 0;
    std::size_t results_selected_ = 0;
    std::string argument_;
    std::optional<PendingRun> pending_;
    std::optional<RunningOperation> running_;
    std::optional<StatusLine> status_;
    std::optional<RunResult> last_result_;
    Stage stage_before_pending_ = Stage::Results;
};

}  // namespace kesu_ui::palette
