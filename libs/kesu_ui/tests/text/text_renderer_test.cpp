/*
 * Tests the text renderer and the scene it draws into, using a fixture that holds one
 * TextRenderer. Elision may cut only at grapheme boundaries and must stay within the width,
 * measurement must scale with font size, symbols and non-Latin scripts must put ink on an
 * offscreen image, and clip and opacity layers must bound what the scene fills. The drawing tests
 * paint white on a black image, so a pixel's red channel tells whether it was inked.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "support/qt_app.h"

using namespace kesu_ui;

namespace {

// Three UTF-8 bytes; every elided result must end with exactly these bytes.
constexpr std::string_view ellipsis = "\u2026";

class Text : public ::testing::Test {
protected:
    // Every test starts with the shared offscreen QApplication in place.
    void SetUp() override { test_support::ensure_qt_app(); }
    TextRenderer text;
};

TEST_F(Text, ElisionCutsOnlyBetweenWholeCharacters) {
    const std::vector<std::string> samples = {
        "plain ascii text that is long",
        "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81",          // e + combining acute
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x83",              // emoji (surrogate pairs)
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB and \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x8D\xB3",  // ZWJ sequences
        "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",      // Greek, Cyrillic
        "\xE2\x96\xB6  Run \xE2\x8C\x98\xE2\x86\xB5 \xE2\x96\xBE \xE2\x96\xB8 \xE2\x96\xA6 \xE2\x97\xAB \xE2\x9C\x95 \xC2\xB7",
    };
    for (const std::string& sample : samples) {
        const QString whole = QString::fromStdString(sample);
        const double full = text.measure(13, sample).width;
        // Widths step by 1.5 from zero to 4 past the full width, so each sample is cut at many
        // widths and then fits whole; a full width of 100 gives 0, 1.5, … 103.5.
        for (double width = 0; width <= full + 4; width += 1.5) {
            const std::string cut = text.elide_to_width(sample, width, 13);
            // Text may come back unchanged only when all of it fits; the 0.02 allows for rounding
            // in the measurement.
            if (cut == sample) {
                EXPECT_LE(full, width + 0.02);
                continue;
            }
            if (cut.empty()) continue;  // not even the ellipsis fits
            ASSERT_GE(cut.size(), ellipsis.size());
            ASSERT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis) << sample;
            const std::string prefix = cut.substr(0, cut.size() - ellipsis.size());
            // The ellipsis replaces a tail and nothing else, so what precedes it must be a byte
            // prefix of the sample.
            ASSERT_EQ(sample.compare(0, prefix.size(), prefix), 0) << "not a prefix: " << cut;
            // The cut is on a grapheme boundary of the original.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
            // The finder counts UTF-16 units, so the prefix's length is taken through a QString;
            // an emoji is two units, so a cut inside a surrogate pair or a ZWJ sequence fails
            // isAtBoundary.
            finder.setPosition(QString::fromStdString(prefix).size());
            EXPECT_TRUE(finder.isAtBoundary()) << sample << " cut to " << cut;
            // The elided text, ellipsis included, must also fit the width.
            EXPECT_LE(text.measure(13, cut).width, width + 0.02) << cut;
        }
    }
}

TEST_F(Text, MeasureScalesWithSizeAndGrowsWithText) {
    const TextMetrics small = text.measure(12, "Ag");
    const TextMetrics big = text.measure(24, "Ag");
    EXPECT_GT(small.height, 10);
    // Doubling the size from 12 to 24 must roughly double the height, within a ratio of 0.2.
    EXPECT_NEAR(big.height / small.height, 2.0, 0.2);
    EXPECT_LT(text.measure(13, "SELECT").width, text.measure(13, "SELECT *").width);
    EXPECT_EQ(text.measure(13, "").width, 0);
    // line_height must equal the height measured for a one-line string.
    EXPECT_EQ(text.line_height(13), text.measure(13, "x").height);
}

// Counts pixels that differ from the background in the box the text was drawn into.
int inked_pixels(TextRenderer& text, std::string_view s, std::optional<double> max_width = std::nullopt) {
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        Scene scene(painter);
        // Scene wraps the painter; the braces end both before the pixels are read, so all drawing
        // is finished.
        text.draw_text(scene, s, Color::white(), {4, 4}, max_width, 16);
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qRed(image.pixel(x, y)) > 40;
    return inked;
}

TEST_F(Text, SymbolsAndOtherScriptsReachTheScreen) {
    // Each symbol must ink more than three pixels, so a glyph that draws nothing fails.
    for (const char* s : {"\xE2\x96\xB6", "\xE2\x8C\x98\xE2\x86\xB5", "\xE2\x96\xBE", "\xE2\x96\xB8", "\xE2\x96\xA6",
                          "\xE2\x97\xAB", "\xE2\x9C\x95", "\xC2\xB7", "\xCE\xA9", "\xD0\x96"})
        EXPECT_GT(inked_pixels(text, s), 3) << s;
    // A maximum width draws the elided text, never past it.
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        Scene scene(painter);
        text.draw_text(scene, "a long line that will not fit", Color::white(), {0, 4}, 60.0, 16);
    }
    // Columns from 62 on must stay dark: the 60-wide limit drawn at x = 0 plus two pixels of
    // slack.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 62; x < image.width(); ++x) ASSERT_LE(qRed(image.pixel(x, y)), 40) << x << "," << y;
}

TEST_F(Text, ClipLayersLimitDrawing) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        Scene scene(painter);
        // The white fill is clipped to the pushed rectangle and drawn at half opacity, so (30,30)
        // ends near red 128 while (5,5) stays black.
        scene.push_clip({10, 10, 50, 50});
        scene.push_opacity(0.5, {0, 0, 100, 100});
        scene.fill_rect({0, 0, 100, 100}, Color::white());
        scene.pop_layer();
        scene.pop_layer();
        // Drawn after both layers are popped, so neither the clip nor the opacity applies to it.
        scene.fill_rounded_rect({60, 60, 90, 90}, 8, Color::rgb(0, 255, 0));
    }
    EXPECT_EQ(qRed(image.pixel(5, 5)), 0);
    // Half of 255 is 127.5, so 128 within 2.
    EXPECT_NEAR(qRed(image.pixel(30, 30)), 128, 2);
    EXPECT_EQ(qRed(image.pixel(70, 70)), 0);
    EXPECT_EQ(qGreen(image.pixel(75, 75)), 255);
    // The corner pixel lies outside the radius-8 rounding and stays black.
    EXPECT_EQ(qGreen(image.pixel(60, 60)), 0) << "rounded corner";
}

}  // namespace
