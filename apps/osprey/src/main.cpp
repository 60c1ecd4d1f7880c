/*
 * Sets up the console process, then hands the converted arguments and supported games to
 * osprey_main.
 */
#include "app.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"

int main(int argc, char** argv) {
  osprey::platform::init_console_process();
  return osprey::cli::osprey_main(osprey::platform::command_line_args(argc, argv), osprey::iso::SUPPORTED_GAMES);
}
