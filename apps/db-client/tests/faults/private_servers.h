#pragma once
// A PostgreSQL and a MariaDB server of the fault tests' own, on ports of their own, so that
// stopping, freezing and restarting them never disturbs the servers the other tests share.
// scripts/test-servers.sh makes and runs them; test processes take turns through a file
// lock, since ctest runs several at once.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/connection_profile.h"
#include "server_env.h"

namespace dbc::test {

class PrivateServers {
public:
    static constexpr const char* kDir = "/tmp/dbc-fault-servers";
    static constexpr std::uint16_t kPgPort = 54339;
    static constexpr std::uint16_t kMysqlPort = 33079;

    PrivateServers() {
        std::filesystem::create_directories(kDir);
        lock_fd_ = ::open((std::string(kDir) + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
    }
    ~PrivateServers() {
        if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
    }

    static const char* script_name(EngineKind engine) { return engine == EngineKind::PostgreSQL ? "pg" : "mysql"; }

    // Starting is idempotent; a stopped or frozen server runs again afterwards.
    bool start(EngineKind engine) {
        thaw(engine);
        return script("start", engine);
    }
    bool stop(EngineKind engine) {
        thaw(engine);
        return script("stop", engine);
    }
    // SIGSTOP on every process of the server: connections stay open and nothing answers.
    void freeze(EngineKind engine) { signal_all(engine, SIGSTOP); }
    void thaw(EngineKind engine) { signal_all(engine, SIGCONT); }

    std::uint16_t port(EngineKind engine) const { return engine == EngineKind::PostgreSQL ? kPgPort : kMysqlPort; }
    static std::string password() {
        const char* given = std::getenv("DBC_TEST_PG_PASSWORD");
        return given ? given : "dbc-test-secret";
    }

    ConnectionProfile profile(EngineKind engine) const {
        auto profile = make_profile(engine, std::string("Private ") + script_name(engine));
        profile.host = "127.0.0.1";
        profile.port = port(engine);
        profile.user = "dbc_user";
        profile.database = "dbc_test";
        return profile;
    }

private:
    bool script(const char* verb, EngineKind engine) {
        const char* source = DBC_SOURCE_ROOT;
        std::string command = "DBC_TEST_SERVERS_DIR=" + std::string(kDir) +
                              " DBC_TEST_PG_PORT=" + std::to_string(kPgPort) +
                              " DBC_TEST_MYSQL_PORT=" + std::to_string(kMysqlPort) +
                              " DBC_TEST_PASSWORD='" + password() + "' bash " + source +
                              "/scripts/test-servers.sh " + verb + " " + script_name(engine) + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }

    static pid_t read_pid(const std::filesystem::path& file) {
        std::ifstream in(file);
        long pid = 0;
        in >> pid;
        return static_cast<pid_t>(pid);
    }

    static std::vector<pid_t> children_of(pid_t parent) {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            // After "pid (comm)": state, then the parent's pid.
            char state = 0;
            long ppid = 0;
            std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid);
            if (ppid == parent) found.push_back(static_cast<pid_t>(std::stol(name)));
        }
        return found;
    }

    void signal_all(EngineKind engine, int signal) {
        std::string dir = kDir;
        pid_t main = engine == EngineKind::PostgreSQL ? read_pid(dir + "/pg/data/postmaster.pid")
                                                      : read_pid(dir + "/mysql/mysqld.pid");
        if (main <= 0) return;
        // The postmaster first, so that it forks no new backend while they are stopped.
        ::kill(main, signal);
        for (pid_t child : children_of(main)) ::kill(child, signal);
    }

    int lock_fd_ = -1;
};

}  // namespace dbc::test
