#pragma once

#include <string>

namespace osprey::pipeline {

/// How an outside program ended, for failure messages: "exit code: 3", or
/// "exit code: 0xc0000005" when the code's top bit is set (a Windows status).
std::string exit_status_text(int code);

}  // namespace osprey::pipeline
