/*
 * Starts the client with its launch configuration and command-line arguments.
 */
#include "shell/launch.h"

int main(int argc, char** argv) { kesu_ui::launch::run_or_exit(dbc::make_launch_config(), argc, argv); }
