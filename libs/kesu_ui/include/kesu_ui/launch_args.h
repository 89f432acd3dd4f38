#pragma once
// The command line as the toolkit understood it: the program's own recognised options and the
// toolkit's options (--size WxH, --screenshot PATH, --automation, --workspace DIR).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesu_ui/geometry.h"

namespace kesu_ui::launch {

class LaunchArgs {
public:
    LaunchArgs() = default;

    // Whether `option` (e.g. "--empty") was given.
    bool has(std::string_view option) const;
    // The window width asked for with --size, if any.
    std::optional<double> width() const { return size ? std::optional<double>(size->width) : std::nullopt; }
    std::optional<Size> window_size() const { return size; }

    std::vector<std::string> options;          // recognised flags present, in command-line order
    std::optional<Size> size;                  // --size WxH
    std::optional<std::string> screenshot;     // --screenshot PATH
    bool automation = false;                   // --automation
    std::optional<std::string> workspace;      // --workspace DIR
};

struct ParsedArgs {
    std::optional<LaunchArgs> args;
    std::string error;                         // set when args is empty
};

// Parses the arguments after the program name. Unknown options, a missing or malformed value
// are errors (with a message naming the option), never ignored silently.
ParsedArgs parse_launch_args(const std::vector<std::string>& argv, const std::vector<std::string>& recognised);

// "1280x800" → {1280, 800}; nullopt unless both are positive integers up to 16384.
std::optional<Size> parse_window_size(std::string_view text);

}  // namespace kesu_ui::launch
