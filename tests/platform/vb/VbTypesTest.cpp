/*
 * Checks how text, numbers and variants are read and converted as the runtime does it. Numeric
 * text either parses to a value or is rejected, and `numericValue` and `isNumeric` must agree.
 * Conversion to 16- and 32-bit integers rounds halves to the even neighbour and throws an `Error`
 * carrying `errnum::Overflow` past the type's range. Variants turn into their display text.
 */
#include "platform/vb/VbTypes.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>

using namespace varnel::platform;

TEST(VbTypes, NumericTextAsTheRuntimeReadsIt) {
    struct Case {
        const char* text;
        bool numeric;
        double value;
    };
    // Surrounding spaces, a leading dot, an exponent and the `&H` hexadecimal prefix are accepted.
    // Empty text, a lone sign and an exponent without digits are not numeric.
    const Case cases[] = {{"1", true, 1},    {" 42 ", true, 42},  {"-3", true, -3},   {"0.5", true, 0.5},
                          {".5", true, 0.5}, {"1e3", true, 1000}, {"&H1F", true, 31}, {"", false, 0},
                          {"abc", false, 0}, {"1a", false, 0},    {"-", false, 0},    {"1e", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = numericValue(c.text);
        EXPECT_EQ(value.has_value(), c.numeric);
        EXPECT_EQ(isNumeric(c.text), c.numeric);
        if (value) {
            EXPECT_DOUBLE_EQ(*value, c.value);
        }
    }
}

TEST(VbTypes, ConversionRoundsHalvesToEvenAndOverflows) {
    // Halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, and -2.5 gives -2.
    // Any fraction above a half rounds away from zero, so 0.6 gives 1.
    EXPECT_EQ(toInt16(0.5), 0);
    EXPECT_EQ(toInt16(1.5), 2);
    EXPECT_EQ(toInt16(2.5), 2);
    EXPECT_EQ(toInt16(0.6), 1);
    EXPECT_EQ(toInt32(-2.5), -2);
    EXPECT_EQ(toInt16(32767), 32767);
    try {
        // 32768 is one past the largest 16-bit value, so it must throw rather than wrap.
        toInt16(32768);
        FAIL() << "no overflow";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), errnum::Overflow);
    }
    EXPECT_THROW(toInt32(3e9), Error);
}

TEST(VbTypes, VariantsConvertToText) {
    EXPECT_EQ(variantToString(Variant{}), "");
    EXPECT_EQ(variantToString(Variant{true}), "True");
    EXPECT_EQ(variantToString(Variant{std::int32_t{7}}), "7");
    EXPECT_EQ(variantToString(Variant{2.5}), "2.5");
    EXPECT_EQ(variantToString(Variant{std::string("x y")}), "x y");
}
