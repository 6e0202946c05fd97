/*
 * Program entry: runs the CLI with the arguments and the command table, returning its exit status.
 */
#include "cli/root.h"
#include "commands/commands.h"

int main(int argc, char** argv) { return vl::cli::runMain(argc, argv, vl::commands::commandRows()); }
