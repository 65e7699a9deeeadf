/*
 * Passes the process arguments to run() and returns its exit status.
 */
#include "cli.hpp"

int main(int argc, char** argv) { return kovra::cli::run(argc, argv); }
