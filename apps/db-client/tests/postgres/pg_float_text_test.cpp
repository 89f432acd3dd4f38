// Float texts as the user sees them, through the server: float4[] and float8[] elements
// (shortest round-trip digits in plain notation) and a float8 cell's Real display.
#include <gtest/gtest.h>

#include <string>

#include "model/query_result.h"
#include "pg_test_support.h"

namespace dbc::test {
namespace {

class PgFloatText : public PgSchemaTest {
protected:
    std::string array_text(const std::string& literal, const char* type) {
        return display_text(cell("SELECT ARRAY['" + literal + "']::" + type + "[]"));
    }
};

TEST_F(PgFloatText, ArrayElementsAndRealDisplay) {
    const std::string one_e308 = "1" + std::string(308, '0');
    const std::string min_float8 = "0." + std::string(323, '0') + "5";
    const std::string min_float4 = "0." + std::string(44, '0') + "1";
    // nullptr: the value does not exist at that width, or the case is not about that path.
    struct Case {
        std::string literal;
        const char* float8_element;
        const char* float4_element;
        const char* real_display;
    } cases[] = {
        {"-1e-7", "-0.0000001", "-0.0000001", "-0"},
        {"1e308", one_e308.c_str(), nullptr, nullptr},
        {"3.4028235e38", "340282350000000000000000000000000000000", "340282350000000000000000000000000000000",
         "340282349999999991754788743781432688640"},
        {"1e23", "100000000000000000000000", "100000000000000000000000", "99999999999999991611392"},
        {"1e11", "100000000000", "100000000000", "100000000000.0"},
        {"0.1", "0.1", "0.1", "0.1"},
        {"1.5", "1.5", "1.5", "1.5"},
        {"3", "3", "3", "3.0"},
        {"1e21", "1000000000000000000000", "1000000000000000000000", "1000000000000000000000"},
        {"5e-324", min_float8.c_str(), nullptr, "0"},
        {"1e-45", nullptr, min_float4.c_str(), nullptr},
        {"-0", "-0", "-0", "-0.0"},
        {"NaN", "NaN", "NaN", "NaN"},
        {"Infinity", "inf", "inf", "inf"},
        {"-Infinity", "-inf", "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        if (c.float8_element) {
            EXPECT_EQ(array_text(c.literal, "float8"), std::string("[") + c.float8_element + "]");
        }
        if (c.float4_element) {
            EXPECT_EQ(array_text(c.literal, "float4"), std::string("[") + c.float4_element + "]");
        }
        if (c.real_display) {
            CellValue real = cell("SELECT '" + c.literal + "'::float8");
            ASSERT_TRUE(std::holds_alternative<double>(real));
            EXPECT_EQ(display_text(real), c.real_display);
        }
    }
}

}  // namespace
}  // namespace dbc::test
