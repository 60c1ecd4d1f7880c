#pragma once

#include <string>
#include <string_view>

namespace osprey::launcher {

/// Builds window.__OSPREY__ over one native call, `post(text) -> Promise<text>`,
/// whose answer is {"ok":bool,"value":...}. Events arrive through
/// window.__OSPREY__.__deliver(event, payload). `post_expression` is the
/// host's way of sending one message, as a JS function expression.
std::string bridge_script(std::string_view post_expression);

/// The script that delivers one event to the page's listeners.
std::string event_script(std::string_view event, std::string_view payload_json);

}  // namespace osprey::launcher
