// Passwords live in memory only. After connections with passwords are added and used, a
// wrong password tried, statements run (one failing) and the result exported, no byte of
// any of those passwords may be found in the workspace folder, the CSV file or standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "actions/csv_export.h"
#include "actions/register_actions.h"
#include "actions/workspace.h"
#include "kesu_ui/persist.h"
#include "server_env.h"

namespace dbc {
namespace {

namespace fs = std::filesystem;

// A unique folder under the system temp directory, created on construction and removed with all
// its contents on destruction, so each run starts empty.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("dbc-secrets-" + Uuid::random_v4().to_string());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// Standard error goes to a file for as long as this lives.
class CapturedStderr {
public:
    // stdio is flushed first so earlier buffered output goes to the real stderr. A duplicate of
    // descriptor 2 is kept, then 2 is pointed at the file, created or truncated with mode 0600.
    // Closing fd after dup2 leaves descriptor 2 as the only one open on the file.
    explicit CapturedStderr(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    // Returns at once if already restored, since saved_ becomes -1 after the first call; the
    // destructor calls it again.
    void restore() {
        if (saved_ < 0) return;
        // Flushing before switching back sends output buffered during the capture into the file.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

private:
    fs::path file_;
    // -1 means no saved descriptor is held.
    int saved_ = -1;
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every place a password could leak to, as (where, bytes).
std::vector<std::pair<std::string, std::string>> gather(const fs::path& workspace, const fs::path& csv,
                                                        const fs::path& stderr_file) {
    // Reads every regular file under the workspace folder recursively, then adds the CSV and the
    // captured stderr as two more entries.
    std::vector<std::pair<std::string, std::string>> places;
    for (const auto& entry : fs::recursive_directory_iterator(workspace))
        if (entry.is_regular_file()) places.emplace_back(entry.path().string(), file_bytes(entry.path()));
    places.emplace_back(csv.string(), file_bytes(csv));
    places.emplace_back("standard error", file_bytes(stderr_file));
    return places;
}

// The profile is named "Secret " plus the engine label; the later search for "Secret PostgreSQL"
// in the workspace relies on this name. stoi throws on a port that is not numeric.
ConnectionProfile server_form(EngineKind engine, const test::ServerEnv& env, std::string password) {
    auto form = make_profile(engine, std::string("Secret ") + std::string(engine_label(engine)));
    form.host = env.host;
    form.port = static_cast<std::uint16_t>(std::stoi(env.port));
    form.user = env.user;
    form.database = env.database;
    form.password = std::move(password);
    return form;
}

// Pumps the workspace and the session until no answers are awaited or 30 seconds have passed. The
// body runs at least once, and a timeout is not reported here but left to the caller's assertions.
void wait_until_settled(Workspace& workspace) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        workspace.update();
        workspace.session.drain();
        workspace.update();
    } while (workspace.session.awaiting_answers() && std::chrono::steady_clock::now() < deadline);
}

TEST(Secrets, NoPasswordLeavesMemory) {
    auto pg = test::postgres_env();
    auto my = test::mysql_env();
    if (!pg || !my) GTEST_SKIP() << "no test servers";
    TempDir dir;
    fs::path folder = dir.path / "workspace", csv = dir.path / "result.csv", stderr_file = dir.path / "stderr";
    // The wrong password is random, so it cannot turn up in any file by chance.
    const std::string wrong_password = "Wr0ng-" + Uuid::random_v4().to_string();
    std::vector<std::string> passwords = {pg->password, my->password, wrong_password};

    {
        CapturedStderr captured(stderr_file);
        auto opened = kesu_ui::persist::open({folder});
        ASSERT_TRUE(opened.ok());
        auto persisted = std::move(opened).value();
        kesu_actions::DocumentDispatcher dispatcher;
        register_actions(dispatcher);
        Workspace workspace(Session::start(), persisted->doc(), dispatcher, /*demo_mode=*/false);
        workspace.update();

        // For each server the profile is saved with its real password, committed and connected,
        // then one good and one broken statement are run. A failed statement keeps the previous
        // result, so after the loop query_result holds the last server's "visible" row.
        for (auto [engine, env] : {std::pair{EngineKind::PostgreSQL, *pg}, std::pair{EngineKind::MySQL, *my}}) {
            workspace.save_connection(server_form(engine, env, env.password));
            persisted->commit();
            wait_until_settled(workspace);
            ASSERT_TRUE(workspace.session.connected) << status_message(workspace.session.status);
            workspace.run_sql("SELECT 'visible' AS word, 42 AS answer");
            wait_until_settled(workspace);
            ASSERT_TRUE(workspace.session.query_result.has_value()) << status_message(workspace.session.status);
            workspace.run_sql("SELEC broken");
            wait_until_settled(workspace);
            EXPECT_TRUE(std::holds_alternative<StatusError>(workspace.session.status));
        }
        const auto& result = *workspace.session.query_result;
        ASSERT_TRUE(write_csv(csv, result.columns, result.rows).ok());

        // Saving the PostgreSQL profile again with the wrong password must leave the session
        // disconnected, with an error message that contains none of the three passwords.
        workspace.save_connection(server_form(EngineKind::PostgreSQL, *pg, wrong_password));
        persisted->commit();
        wait_until_settled(workspace);
        EXPECT_FALSE(workspace.session.connected);
        for (const auto& password : passwords)
            EXPECT_EQ(status_message(workspace.session.status).find(password), std::string::npos);
        // Committing and syncing happen before stderr is restored, so anything written while
        // persisting is still captured.
        persisted->commit();
        persisted->sync();
        captured.restore();
    }

    auto places = gather(folder, csv, stderr_file);
    // At least three places means the workspace folder held at least one file besides the CSV and
    // stderr entries.
    ASSERT_GE(places.size(), 3u);
    // The search is only worth something if the connections were written and the CSV holds rows.
    bool profile_written = false;
    for (const auto& [where, bytes] : places)
        if (where.rfind(folder.string(), 0) == 0 && bytes.find("Secret PostgreSQL") != std::string::npos) profile_written = true;
    EXPECT_TRUE(profile_written) << "no connection was found in the workspace folder";
    EXPECT_NE(file_bytes(csv).find("visible"), std::string::npos);
    // Every byte of every place is searched for each of the three passwords.
    for (const auto& [where, bytes] : places)
        for (const auto& password : passwords)
            EXPECT_EQ(bytes.find(password), std::string::npos) << "a password was found in " << where;
}

}  // namespace
}  // namespace dbc
