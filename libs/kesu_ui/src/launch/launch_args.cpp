/*
 * Parses command-line arguments into LaunchArgs. Exact matches in a caller-supplied list are kept
 * as options, and --size, --screenshot and --workspace take a value either after "=" or as the
 * next argument. --automation is a bare flag, and anything else fails with a message. The first
 * error stops parsing and returns no arguments.
 */
#include "kesu_ui/launch_args.h"

#include <algorithm>
#include <charconv>

namespace kesu_ui::launch {

bool LaunchArgs::has(std::string_view option) const {
    // An exact string match against the options collected by the parser.
    return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<Size> parse_window_size(std::string_view text) {
    // Splits at the first 'x', so "1280x800" gives 1280 and 800, while "1280x800x2" fails because
    // "800x2" is not wholly numeric.
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<int> {
        int v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Rejects partial parses such as "12px", empty text, and any value outside 1 to 16384.
        if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v <= 0 || v > 16384) return std::nullopt;
        return v;
    };
    auto w = number(text.substr(0, x));
    auto h = number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return Size{double(*w), double(*h)};
}

ParsedArgs parse_launch_args(const std::vector<std::string>& argv, const std::vector<std::string>& recognised) {
    LaunchArgs args;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        auto value = [&](std::string_view option) -> std::optional<std::string> {
            const std::string prefix = std::string(option) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            // Without "=", the next argument is taken as the value, whatever it looks like, and
            // skipped by the loop.
            if (i + 1 < argv.size()) return argv[++i];
            return std::nullopt;
        };
        auto is = [&](std::string_view option) { return a == option || a.rfind(std::string(option) + "=", 0) == 0; };
        // Recognised options must match exactly and are checked before the built-in ones.
        if (std::find(recognised.begin(), recognised.end(), a) != recognised.end()) {
            args.options.push_back(a);
        } else if (is("--size")) {
            auto v = value("--size");
            auto size = v ? parse_window_size(*v) : std::nullopt;
            if (!size) return {std::nullopt, "--size needs a value like 1280x800"};
            args.size = size;
        } else if (is("--screenshot")) {
            auto v = value("--screenshot");
            if (!v || v->empty()) return {std::nullopt, "--screenshot needs a file path"};
            args.screenshot = *v;
        } else if (is("--workspace")) {
            auto v = value("--workspace");
            if (!v || v->empty()) return {std::nullopt, "--workspace needs a folder"};
            args.workspace = *v;
        } else if (a == "--automation") {
            args.automation = true;
        } else {
            return {std::nullopt, "unknown option: " + a};
        }
    }
    return {std::move(args), {}};
}

}  // namespace kesu_ui::launch
