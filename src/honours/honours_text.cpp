// The text operations of the honours table: fixed-width fields and the score
// as decimal text.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "honours/honours.h"

// The first characters of the text up to the width, blanks after them.
std::string left_justify(int width, const std::string& text) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    return field;
}

// The sign place (a blank, or a minus) and the digits: " 150" for 150.
std::string number_to_text(double number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7g", std::fabs(number));
    return (number < 0 ? "-" : " ") + std::string(digits);
}

// The value at the start of the text after its blanks: a sign, digits and one
// decimal point; 0 when no digit is there.
double text_to_number(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return 0;
    std::string number;
    if (text[at] == '+' || text[at] == '-') number += text[at++];
    bool point = false, digit = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    return digit ? std::strtod(number.c_str(), nullptr) : 0;
}
