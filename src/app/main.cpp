/*
 * Entry point: passes arguments to applicationMain and returns its result.
 */
#include "app/ApplicationMain.h"

int main(int argc, char** argv) { return tessaly::applicationMain(argc, argv); }
