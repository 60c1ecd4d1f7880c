#include "osprey/testing/capture.hpp"

#include <array>
#include <thread>

namespace osprey::testing {
namespace {

std::string read_all(std::optional<platform::PipeReader> pipe) {
  std::string text;
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  while (true) {
    auto n = pipe->read(buffer);
    if (!n || *n == 0) break;
    text.append(buffer.data(), *n);
  }
  return text;
}

}  // namespace

platform::OsResult<Captured> run_captured(const platform::Command& command) {
  auto child = platform::Child::spawn(command);
  if (!child) return std::unexpected(child.error());
  std::string err;
  std::thread err_reader([&err, pipe = child->take_stderr()]() mutable { err = read_all(std::move(pipe)); });
  Captured captured;
  captured.out = read_all(child->take_stdout());
  err_reader.join();
  captured.err = std::move(err);
  auto code = child->wait();
  if (!code) return std::unexpected(code.error());
  captured.code = *code;
  return captured;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace osprey::testing
