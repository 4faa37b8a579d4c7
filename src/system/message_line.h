// The program's own messages on the standard error: each one line, with
// nothing a terminal would take as a command, whatever bytes it quotes (a
// script's line, a file's name, a damaged setting).
#pragma once

#include <string>

// The message as one printable line: line breaks and tabs become blanks, any
// other control character a question mark.
std::string printable_line(std::string message);
// Writes "keglarix: MESSAGE" as one printable line on the standard error.
void tell_on_stderr(const std::string& message);
