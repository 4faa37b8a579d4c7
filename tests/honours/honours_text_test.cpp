// The text operations: fixed-width fields and scores as text and back.
#include <gtest/gtest.h>

#include <string>

#include "honours/honours.h"

TEST(LeftJustify, CutsOrFillsToTheWidth) {
    struct Case {
        int width;
        std::string text, field;
    };
    // Text that is too long loses its end: " 1500" becomes " 150" in a score field of four, so a
    // score keeps its sign place and three digits.
    const Case cases[] = {
        {12, "Ann", "Ann         "}, {12, "", "            "}, {12, "Bartholomew Q", "Bartholomew "},
        {4, " 150", " 150"},         {4, " 95", " 95 "},       {4, " 1500", " 150"},
    };
    for (const Case& c : cases) EXPECT_EQ(left_justify(c.width, c.text), c.field) << c.text;
}

TEST(NumberToText, SignPlaceThenDigits) {
    struct Case {
        double number;
        std::string text;
    };
    // Numbers from 0 up get a blank where the minus would stand, so 9999 takes five characters and
    // would not fit a score field uncut.
    const Case cases[] = {
        {150, " 150"}, {95, " 95"}, {5, " 5"},     {0, " 0"},
        {300, " 300"}, {-7, "-7"},  {1.5, " 1.5"}, {9999, " 9999"},
    };
    for (const Case& c : cases) EXPECT_EQ(number_to_text(c.number), c.text) << c.number;
}

TEST(TextToNumber, ReadsTheLeadingNumberOnly) {
    struct Case {
        std::string text;
        double number;
    };
    // Reading stops at the first character that cannot continue the number: "1.2.3" gives 1.2, " 1
    // 5" gives 1, and "1e99" gives 1 because exponents are not read. The zero byte stands in a
    // literal of its own, since "\012" would be one octal escape.
    const Case cases[] = {
        {" 150", 150},
        {" 95 ", 95},
        {"", 0},
        {"    ", 0},
        {"12ab", 12},
        {"-42", -42},
        {"+7", 7},
        {" 1.5", 1.5},
        {"1.2.3", 1.2},
        {"ab12", 0},
        {"-", 0},
        {".", 0},
        {"9999", 9999},
        {" 1 5", 1},
        {std::string("\0"
                     "12",
                     3),
         0},
        {"1e99", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_number(c.text), c.number) << c.text;
}

TEST(TextToNumber, ReadsBackWhatNumberToTextWrote) {
    for (double score : {0.0, 1.0, 7.0, 99.0, 100.0, 299.0, 300.0})
        EXPECT_EQ(text_to_number(number_to_text(score)), score);
}
