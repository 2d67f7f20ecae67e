// The desktop host's life: start-up, the main loop and the shutdown.
#pragma once

struct GameHostDescriptor;
struct HostArgs;

extern "C" {
// Returns the process exit code: 0 normal end, "--help" or quitting from the
// launcher; 1 start-up failure; 2 bad descriptor or arguments; 3 an input
// script's time limit ran out.
int corvane_desktop_main(const GameHostDescriptor *desc, int argc, char **argv);
}

// What start-up has settled by the time the working directory is anchored.
struct HostStartup {
  const GameHostDescriptor *desc;
  HostArgs *args;
  int argc;        // what is left of the command line after parsing
  char **argv;
  const char *program;   // g_program_path
  bool anchored;         // the working directory moved to the executable's folder
};

// The program name as started (the first argument), or null.
extern const char *g_program_path;

// Copies "last_run_report.json" to "last_run_report.prev.json" when it
// exists. Only a regular file of at most kHostReportMaxBytes is copied, and
// the copy replaces the old one only when written whole; anything else is
// noted and the old copy stays.
void host_keep_previous_report(void);

// The rest of start-up from the configuration on, and the main loop.
int corvane_desktop_run(HostStartup *startup);
