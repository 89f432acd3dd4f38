#pragma once
// Resident memory of a process as the kernel reports it, in MiB (-1 when it cannot be read).

#include <fstream>
#include <string>

namespace bench_support {

inline double rss_mib(const std::string& status_file = "/proc/self/status") {
    std::ifstream status(status_file);
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

}  // namespace bench_support
