/*
 * Tests the CSV export: how single fields and records are encoded, and how write_csv behaves
 * against real files in a fresh temporary folder. Written files are read back with Python's csv
 * module. Other tests check what happens with an existing path, a missing folder, a dangling
 * symlink and a write the system cuts short. In each of these cases the test expects the system's
 * error text back and nothing new at the path.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "actions/csv_export.h"

namespace dbc {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "dbc-csv-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer with unique characters and creates
        // the folder, so each test gets a folder of its own. The destructor removes it with
        // everything inside.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the file with Python's csv module and prints each cell as hex, one row a line,
// so that the comparison does not depend on our own parsing.
std::vector<std::vector<std::string>> read_with_python(const fs::path& csv_path) {
    // An empty cell hex-encodes to nothing and would vanish when the line is split on spaces, so
    // Python prints "-" in its place, and the reader below turns "-" back into an empty cell. For
    // example, the row 0, "a\r\nb", "" prints as "30 610d0a62 -".
    std::string script =
        "import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    for row in csv.reader(f):\n"
        "        print(' '.join(c.encode('utf-8').hex() or '-' for c in row))\n";
    fs::path script_path = csv_path.parent_path() / "read.py";
    std::ofstream(script_path) << script;
    std::string command = "python3 " + script_path.string() + " " + csv_path.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<std::vector<std::string>> rows;
    if (!pipe) return rows;
    std::array<char, 65536> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), pipe)) {
        std::istringstream words(line.data());
        std::vector<std::string> row;
        std::string hex;
        while (words >> hex) {
            std::string cell;
            if (hex != "-") {
                // Each pair of hex digits becomes one byte, so multi-byte UTF-8 characters and
                // embedded CR/LF come back byte for byte.
                for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                    cell.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                }
            }
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    // A nonzero close status means the Python run failed, for example when it could not decode the
    // file as UTF-8.
    EXPECT_EQ(::pclose(pipe), 0);
    return rows;
}

TEST(CsvEncoding, Fields) {
    struct Case {
        std::string text, encoded;
    };
    // The cases expect every field to be quoted, with inner quotes doubled. A leading =, +, - or @
    // gets an apostrophe in front, also when only spaces or control characters come before it. An
    // = later in the text, as in "a=b", is left alone.
    std::vector<Case> cases{
        {"id", "\"id\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"-5", "\"'-5\""},
        {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"+1", "\"'+1\""},
        {"@cmd", "\"'@cmd\""},
        {"  =x", "\"'  =x\""},
        {std::string("\x01\x7f\t=x"), std::string("\"'\x01\x7f\t=x\"")},
        {"a=b", "\"a=b\""},
        {"", "\"\""},
        {"   ", "\"   \""},
        {"line\nbreak", "\"line\nbreak\""},
        {"NULL", "\"NULL\""},
        {"é,漢", "\"é,漢\""},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_csv_field(c.text), c.encoded) << c.text;
    EXPECT_EQ(encode_csv_record({"id", "name"}), "\"id\",\"name\"\n");
}

TEST(CsvWrite, FileReadsBackWithTheSameCells) {
    TempDir dir;
    fs::path path = dir.path() / "out.csv";
    std::vector<std::string> columns{"id", "name \"quoted\"", "note"};
    std::vector<Row> rows{
        {std::int64_t{-5}, std::string("=SUM(A1)"), NullCell{}},
        {std::int64_t{7}, std::string("line\nbreak, and \"quotes\""), ByteCount{12}},
        {2.5, std::string("ünï©ødé 漢字 🙂"), std::string("  -x")},
        {std::int64_t{0}, std::string("a\r\nb"), std::string("")},
    };
    auto written = write_csv(path, columns, rows);
    ASSERT_TRUE(written.ok()) << written.error();
    // The count is of data rows only, four here; the header is not counted.
    EXPECT_EQ(written.value(), 4u);

    std::string bytes = read_file(path);
    // rfind starting at position 0 can only match at the very start, so this checks that the file
    // begins with the header and has no byte-order mark.
    EXPECT_EQ(bytes.rfind("\"id\",\"name \"\"quoted\"\"\",\"note\"\n", 0), 0u) << "no BOM, header first";
    EXPECT_EQ(bytes.back(), '\n');

    auto cells = read_with_python(path);
    std::vector<std::vector<std::string>> expected{
        columns,
        {"'-5", "'=SUM(A1)", "NULL"},
        {"7", "line\nbreak, and \"quotes\"", display_text(ByteCount{12})},
        {display_text(2.5), "ünï©ødé 漢字 🙂", "'  -x"},
        {"0", "a\r\nb", ""},
    };
    EXPECT_EQ(cells, expected);
}

TEST(CsvWrite, ZeroRowsWritesTheHeaderOnly) {
    TempDir dir;
    fs::path path = dir.path() / "empty.csv";
    auto written = write_csv(path, {"id", "name"}, {});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(), 0u);
    EXPECT_EQ(read_file(path), "\"id\",\"name\"\n");
}

TEST(CsvWrite, NeverOverwritesAndReportsTheSystemText) {
    TempDir dir;
    fs::path path = dir.path() / "existing.csv";
    std::ofstream(path) << "keep me";
    auto written = write_csv(path, {"a"}, {{std::int64_t{1}}});
    ASSERT_FALSE(written.ok());
    // The expected texts are the system's own messages for an existing file and for a missing
    // folder.
    EXPECT_EQ(written.error(), "File exists");
    EXPECT_EQ(read_file(path), "keep me");

    auto missing_dir = write_csv(dir.path() / "no" / "such.csv", {"a"}, {});
    ASSERT_FALSE(missing_dir.ok());
    EXPECT_EQ(missing_dir.error(), "No such file or directory");

    // A dangling symlink counts as something at the path: it is not followed.
    fs::path link = dir.path() / "link.csv";
    fs::create_symlink(dir.path() / "target.csv", link);
    EXPECT_FALSE(write_csv(link, {"a"}, {}).ok());
    EXPECT_FALSE(fs::exists(dir.path() / "target.csv"));
}

// A file size limit makes the system refuse a write part way, as a full disk would.
TEST(CsvWrite, AFailedWriteStopsAndLeavesNothingAtThePath) {
    TempDir dir;
    fs::path path = dir.path() / "partial.csv";
    std::vector<Row> rows(200, Row{std::string(100, 'x')});
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default; while it is ignored, a write past the limit fails
    // instead with "File too large".
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Each row needs at least 103 bytes once quoted and ended with a newline, so 200 rows pass
    // 20,000 bytes, far over this 4096-byte limit.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto written = write_csv(path, {"c"}, rows);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    // The checks come only after the limit and handler are put back, because a failing ASSERT
    // returns at once and would leave them in force for later tests.
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "File too large");
    // symlink_status also sees a dangling link, so this proves that nothing at all was created at
    // the path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing half-written is left beside it either";
}

}  // namespace
}  // namespace dbc
