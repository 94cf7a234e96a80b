// The command line's options: runs that edit nothing, open no console and
// print no title.
#pragma once

constexpr int EDITING_RUN = -1;

// Only the first argument can be an option. When it asks for an option run
// (-h, --help, --version, --list FILE, or an unknown option), carries it out
// and returns its exit status, standard output flushed. Else returns
// EDITING_RUN; after a "--", argc and argv are narrowed to what follows it,
// the "--" standing where the program's name stood.
int option_run(int& argc, char**& argv);

// An option run's refusal on standard error, "kelmo: WHAT: WHY", WHAT
// escaped (it may be a name the user gave); returns the exit status, 1.
int refuse(const char* what, const char* why);

// --render FILE OUT.png [--size WxH] [--eye X,Y,Z] [--look X,Y,Z] [--fov DEGREES],
// with the arguments after --render (render_option.cpp).
int render_file(int argc, char** argv);
