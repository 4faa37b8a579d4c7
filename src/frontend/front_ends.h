// The front ends a program holds, chosen at run time from one table: the
// options pick the first whose test they pass. An entry runs its front end
// here, or hands the whole run to the program that holds its code (the
// window's, so that a headless run never loads SDL or X).
#pragma once

#include <span>

#include "frontend/options.h"

struct FrontEndChoice {
    const char* name;
    // Whether the options ask for it.
    bool (*chosen)(const Options& options);
    // Runs it in this program, to the exit status; nullptr where it hands over.
    int (*run)(const Options& options);
    // Starts the program that holds it with the same arguments, in place of
    // this one (returning only by throwing ProgramEnd); nullptr where it runs here.
    void (*hand_over)(char** argv);
    // Whether its run keeps the honours table in the player's folder.
    bool user_folders;
};

// The table of this program, in the order the options are tried.
std::span<const FrontEndChoice> front_ends();
// The front end the options choose.
const FrontEndChoice& chosen_front_end(const Options& options);
