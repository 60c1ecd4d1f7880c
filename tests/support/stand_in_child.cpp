// A small child program for the process tests: it runs its arguments as a
// list of actions (see osprey/testing/stand_in.hpp).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/leftover.hpp"

namespace {

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // Flushed at once so that a reader sees the text before a later action sleeps or waits on
  // standard input.
  std::fflush(stream);
}

// Turns two digits into one byte: "0aff" gives 0x0A and 0xFF. An odd last digit is dropped, and a
// pair such as "zz" makes std::stoi throw.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::size_t count_stdin() {
  std::size_t total = 0;
  char buffer[4096];
  while (true) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    total += n;
    // fread blocks until the buffer is full, so a short count means end of input or an error. An
    // input of exactly 8192 bytes takes two full reads and a third of 0 bytes.
    if (n < sizeof buffer) break;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace osprey::platform;
  init_console_process();
  const std::vector<std::string> args = command_line_args(argc, argv);
  std::FILE* target = stdout;  // where lines, bulk and flat write

  // Actions run from left to right, starting after the program name. "out hi exit 3" writes "hi"
  // and ends with code 3.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& action = args[i];
    const bool has_value = i + 1 < args.size();
    const std::string value = has_value ? args[i + 1] : std::string();
    if (action == "args") {
      // Takes all the remaining arguments as data, even those that spell an action, so nothing can
      // follow it.
      for (std::size_t j = i + 1; j < args.size(); ++j) write(stdout, args[j] + "\n");
      return 0;
    }
    if (action == "cwd") {
      auto cwd = current_dir();
      write(stdout, (cwd ? path_to_utf8(*cwd) : std::string("<error>")) + "\n");
      continue;
    }
    if (action == "session") {
      osprey::testing::leave_session();
      continue;
    }
    if (action == "stdin") {
      write(stdout, std::to_string(count_stdin()) + "\n");
      continue;
    }
    // The actions below all take a value. This test comes before their names are compared, so an
    // unknown word in last place is also reported as needing a value.
    if (!has_value) {
      write(stderr, "stand-in: " + action + " needs a value\n");
      return 99;
    }
    // Steps over the value so that the loop does not run it as the next action.
    ++i;
    if (action == "out") {
      write(stdout, value);
    } else if (action == "err") {
      write(stderr, value);
    } else if (action == "outln") {
      write(stdout, value + "\n");
    } else if (action == "errln") {
      write(stderr, value + "\n");
    } else if (action == "outhex") {
      write(stdout, from_hex(value));
    } else if (action == "errhex") {
      write(stderr, from_hex(value));
    } else if (action == "lines") {
      const int count = std::stoi(value);
      // Stops at the first failed write (a closed pipe).
      for (int n = 1; n <= count && std::fprintf(target, "line %d\n", n) > 0 && !std::ferror(target); ++n) {
      }
      std::fflush(target);
    } else if (action == "bulk") {
      // N lines of 1023 letters and a line feed, in large writes.
      const long count = std::stol(value);
      // 64 lines of 1024 bytes make a block of 64 KiB. The letter changes from line to line and
      // starts again at 'a' after 26 lines.
      const std::string block = [] {
        std::string lines;
        for (int n = 0; n < 64; ++n) lines.append(std::string(1023, static_cast<char>('a' + n % 26)) + "\n");
        return lines;
      }();
      for (long n = 0; n < count; n += 64) {
        // The last write is cut to what remains: a count of 100 writes 64 lines (65536 bytes),
        // then 36 (36864 bytes).
        const std::size_t size = static_cast<std::size_t>(std::min<long>(64, count - n)) * 1024;
        if (std::fwrite(block.data(), 1, size, target) != size) break;
      }
      std::fflush(target);
    } else if (action == "flat") {
      // N KiB of one letter without a line feed, in large writes.
      const long count = std::stol(value);
      const std::string block(64 * 1024, 'x');
      for (long n = 0; n < count; n += 64) {
        const std::size_t size = static_cast<std::size_t>(std::min<long>(64, count - n)) * 1024;
        if (std::fwrite(block.data(), 1, size, target) != size) break;
      }
      std::fflush(target);
    } else if (action == "env") {
      write(stdout, get_env(value).value_or("<unset>") + "\n");
    } else if (action == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    } else if (action == "stream") {
      // Holds for later lines, bulk and flat actions only; out and err keep their own streams. A
      // value other than "err" selects standard output.
      target = value == "err" ? stderr : stdout;
    } else if (action == "leave") {
      auto self = executable_path();
      Command copy;
      copy.program = self ? *self : path_from_utf8(args[0]);
      // The copy runs this same action list: it leaves the session first, then sleeps for the
      // given milliseconds.
      copy.args = {"session", "sleep", value};
      if (!osprey::testing::leave_behind(copy)) {
        write(stderr, "stand-in: cannot leave a process behind\n");
        return 99;
      }
    } else if (action == "exit") {
      // Ends the program here, so actions after it do not run.
      return std::stoi(value);
    } else {
      write(stderr, "stand-in: unknown action " + action + "\n");
      return 99;
    }
  }
  return 0;
}
