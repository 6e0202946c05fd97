#include "cli/root.h"

int main(int argc, char** argv) { return vl::cli::runMain(argc, argv); }
