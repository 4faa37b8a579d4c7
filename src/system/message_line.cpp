// The program's messages on the standard error, one printable line each.
#include "system/message_line.h"

#include <cstdio>

std::string printable_line(std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return message;
}

void tell_on_stderr(const std::string& message) {
    std::fprintf(stderr, "keglarix: %s\n", printable_line(message).c_str());
}
