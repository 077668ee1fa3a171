/*
 * Hands the process arguments to runConsoleMain, whose result becomes the exit status.
 */
#include "console.h"

int main(int argc, char** argv) {
  return hst::runConsoleMain(argc, argv);
}
