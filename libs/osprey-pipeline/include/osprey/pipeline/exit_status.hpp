#pragma once

#include <string>

namespace osprey::pipeline {

/// How a child program ended, for messages: "exit code: 3", or the code in
/// lower-case hexadecimal ("exit code: 0xc0000005") when its top bit is set,
/// as Windows status codes are read.
std::string exit_status_text(int code);

}  // namespace osprey::pipeline
