/*
 * Checks the ffmpeg expressions that cut rounded corners and paint borders, as exact text. One
 * builder writes a test for whether a pixel lies in a rounded rectangle. The mask filter uses it
 * for the outer shape and again for the inner one, shrunk by the border, and puts both into geq.
 * The last test covers the reading of colour text into three bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/asset.h"
#include "editor/filter_mask.h"

namespace qv::editor {
namespace {

const std::string kBox100x50 = R"(gte(X\,0)*lte(X\,100)*gte(Y\,0)*lte(Y\,50))";

TEST(RoundedRect, PlainRectangleWithoutRadii) {
    EXPECT_EQ(rounded_rect_expr(0, 0, 100, 50, {}), kBox100x50);
    EXPECT_EQ(rounded_rect_expr(4, 4, 96, 46, {}), R"(gte(X\,4)*lte(X\,96)*gte(Y\,4)*lte(Y\,46))");
    // A negative radius counts as none and leaves the plain rectangle.
    EXPECT_EQ(rounded_rect_expr(0.5, 0, 99.5, 50, {.top_left = -3}),
              R"(gte(X\,0.5)*lte(X\,99.5)*gte(Y\,0)*lte(Y\,50))");
}

TEST(RoundedRect, CornersAreCutInTheirOrder) {
    // Each corner term is 1 where the pixel must go. At (2, 2) the distance is 8² + 8² = 128, more
    // than 100, so it is cut; at (3, 3) it is 98 and stays.
    EXPECT_EQ(rounded_rect_expr(0, 0, 100, 50, {.top_left = 10}),
              "(" + kBox100x50 + R"()*(1-gte(lt(X\,10)*lt(Y\,10)*gt((10-X)*(10-X)+(10-Y)*(10-Y)\,100)\,1)))");
    // The terms run clockwise from the top left. Fractions are kept: 12.5 gives 50 − 12.5 = 37.5
    // and 12.5² = 156.25.
    EXPECT_EQ(rounded_rect_expr(0, 0, 100, 50,
                                {.top_left = 1, .top_right = 2, .bottom_right = 3, .bottom_left = 12.5}),
              "(" + kBox100x50 +
                  R"()*(1-gte()"
                  R"(lt(X\,1)*lt(Y\,1)*gt((1-X)*(1-X)+(1-Y)*(1-Y)\,1)+)"
                  R"(gt(X\,98)*lt(Y\,2)*gt((X-98)*(X-98)+(2-Y)*(2-Y)\,4)+)"
                  R"(gt(X\,97)*gt(Y\,47)*gt((X-97)*(X-97)+(Y-47)*(Y-47)\,9)+)"
                  R"(lt(X\,12.5)*gt(Y\,37.5)*gt((12.5-X)*(12.5-X)+(Y-37.5)*(Y-37.5)\,156.25))"
                  R"(\,1)))");
}

TEST(RoundedMask, BorderPaintsTheBandBetweenOuterAndInnerShapes) {
    // A border of 4 moves the edges in from 100 × 50 to 4–96 and 4–46; the band is inside the
    // outer shape but not the inner.
    const std::string inner = R"(gte(X\,4)*lte(X\,96)*gte(Y\,4)*lte(Y\,46))";
    const std::string band = "(" + kBox100x50 + ")*(1-(" + inner + "))";
    EXPECT_EQ(rounded_mask_filter(100, 50, {}, 0xff8000, 4),
              ",format=rgba,geq=r='if(" + band + R"(\,255\,r(X\,Y))':g='if()" + band +
                  R"(\,128\,g(X\,Y))':b='if()" + band + R"(\,0\,b(X\,Y))':a='if()" + kBox100x50 + R"(\,if()" +
                  band + R"(\,255\,alpha(X\,Y))\,0)')");
}

TEST(RoundedMask, InnerCornersShrinkByTheBorderButNotBelowZero) {
    const std::string text = rounded_mask_filter(100, 50, {.top_left = 10, .top_right = 3}, 0x000000, 4);
    // inner top-left radius 6 centred at (10, 10); inner top-right radius 0 leaves no term
    EXPECT_NE(text.find(R"(lt(X\,10)*lt(Y\,10)*gt((10-X)*(10-X)+(10-Y)*(10-Y)\,36))"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(R"(gt(X\,96)*lt(Y\,4))"), std::string::npos) << text;
}

TEST(RoundedMask, OnlyCornersMakeOutsideTransparent) {
    const std::string outer = rounded_rect_expr(0, 0, 100, 50, {.bottom_left = 8});
    const std::string corners_only =
        R"(,format=rgba,geq=r='r(X\,Y)':g='g(X\,Y)':b='b(X\,Y)':a='if()" + outer + R"(\,alpha(X\,Y)\,0)')";
    EXPECT_EQ(rounded_mask_filter(100, 50, {.bottom_left = 8}, std::nullopt, 0), corners_only);
    // A border needs both a colour and a width; with one of them missing, only the corners count.
    EXPECT_EQ(rounded_mask_filter(100, 50, {.bottom_left = 8}, 0xffffff, 0), corners_only);      // no width
    EXPECT_EQ(rounded_mask_filter(100, 50, {.bottom_left = 8}, std::nullopt, 6), corners_only);  // no colour
    EXPECT_EQ(rounded_mask_filter(100, 50, {}, std::nullopt, 6), "");
    EXPECT_EQ(rounded_mask_filter(100, 50, {}, 0xffffff, 0), "");
}

TEST(HexColours, ReadThreePairsThroughTheColourTextReader) {
    struct Case {
        const char* text;
        ColourBytes bytes;
    };
    // Short text is not expanded, so #fff gives zeros. An unreadable pair gives 0, and digits past
    // the third pair are ignored.
    const Case cases[] = {
        {"#ff8000", {255, 128, 0}}, {"##FF8000", {255, 128, 0}},  {"#fff", {0, 0, 0}},
        {"#ff80zz", {255, 128, 0}}, {"#ff800080", {255, 128, 0}}, {"00ff7f", {0, 255, 127}},
    };
    for (const auto& c : cases) EXPECT_EQ(colour_bytes(parse_colour_text(c.text)), c.bytes) << c.text;
}

}  // namespace
}  // namespace qv::editor
