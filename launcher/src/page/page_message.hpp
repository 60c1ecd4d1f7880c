#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/commands.hpp"
#include "host/launcher_app.hpp"
#include "page/window_protocol.hpp"

namespace osprey::launcher {

/// Handles one message of the bridge script: a command
/// {"kind":"command","command":NAME,"args":{...}} or a window operation
/// {"kind":"window","op":NAME,"args":{...}}. `answer` gets the bridge's
/// answer, {"ok":BOOL,"value":JSON}: at once, or later from a pool thread
/// (a command) or the main thread (a dialog).
void handle_page_message(std::string_view text, const Launcher& launcher, const std::shared_ptr<Host>& host,
                         BlockingPool& pool, PageWindow& window, std::function<void(std::string)> answer);

}  // namespace osprey::launcher
