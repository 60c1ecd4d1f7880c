#pragma once

#include <filesystem>

namespace osprey::testing {

/// The stand-in child program `osprey-stand-in`. It runs its arguments as a
/// list of actions, in order:
///   out TEXT / err TEXT      write TEXT on stdout / stderr as given
///   outln TEXT / errln TEXT  the same followed by a line feed
///   outhex HEX / errhex HEX  write the bytes given in hex (e.g. 610d0a62)
///   lines N                  write "line 1" .. "line N", each with a line feed, on stdout
///   bulk N                   write N lines of 1023 letters and a line feed (N KiB) on stdout
///   flat N                   write N KiB of the letter x, no line feed, on stdout
///   stream out|err           the later lines, bulk and flat write on this stream
///   env NAME                 write the variable's value, or "<unset>", and a line feed
///   cwd                      write the current folder and a line feed
///   stdin                    write the number of bytes on stdin and a line feed
///   sleep MS                 wait MS milliseconds
///   leave MS                 start a copy of this program that holds this
///                            one's stdout and stderr, leaves for a session
///                            of its own and sleeps MS milliseconds; do not
///                            wait for it
///   session                  leave this process's session (POSIX)
///   exit CODE                end with CODE
///   args ...                 write every following argument on its own line and end
/// Without `exit` it ends with 0.
std::filesystem::path stand_in_program();

}  // namespace osprey::testing
