#include "platform/command_line.hpp"

#include "osprey/core/ascii.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Appends `text` in double quotes by the C runtime rules: backslashes are
// doubled before a quote and at the end, quotes get a backslash, or, with
// `double_quotes`, are written twice (which cmd.exe also sees as balanced).
void append_quoted(std::string& out, std::string_view text, bool double_quotes) {
  out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2, '\\');
      out.append(double_quotes ? "\"\"" : "\\\"");
    } else {
      out.append(backslashes, '\\');
      out.push_back(c);
    }
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
}

}  // namespace

std::string quote_windows_arg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out;
  append_quoted(out, arg, false);
  return out;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !is_blank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t count = 0;
        while (i < n && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg.push_back('"');  // "" inside quotes is one literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

namespace detail {
namespace {

// Characters that cmd.exe may read without quotes; everything else in ASCII
// (its operators, quotes, separators, `%`, `!`, `^`...) forces quoting.
constexpr std::string_view BATCH_PLAIN = "#$*+-./:?@\\_";

// `%` cannot be escaped inside quotes. `%%cd:~,%` is a `%` followed by an
// empty substring of %cd%, so no %NAME% reference survives the expansion.
constexpr std::string_view BATCH_PERCENT = "%%cd:~,%";

void append_batch_text(std::string& out, std::string_view text, bool quote) {
  if (quote) out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      out.append(backslashes, '\\');
      out.push_back('"');  // a doubled quote keeps cmd.exe's quoting balanced
      out.push_back('"');
    } else if (c == '%') {
      out.append(BATCH_PERCENT);
    } else {
      out.push_back(c);
    }
    backslashes = 0;
  }
  if (quote) {
    out.append(backslashes, '\\');
    out.push_back('"');
  }
}

bool needs_batch_quotes(std::string_view arg) {
  if (arg.empty() || arg.back() == '\\') return true;
  for (char c : arg) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) continue;
    if (!ascii_is_alnum(u) && BATCH_PLAIN.find(c) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool is_batch_file(const std::filesystem::path& program) {
  // Compared on the native code units, so no conversion can fail.
  const auto ext = program.extension().native();
  if (ext.size() != 4 || ext[0] != '.') return false;
  std::string lower;
  for (std::size_t i = 1; i < ext.size(); ++i) {
    const auto c = ext[i];
    if (!ascii_is_alpha(c)) return false;
    lower.push_back(static_cast<char>(ascii_to_lower(c)));
  }
  return lower == "bat" || lower == "cmd";
}

std::optional<std::string> quote_batch_arg(std::string_view arg) {
  if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
  std::string out;
  append_batch_text(out, arg, needs_batch_quotes(arg));
  return out;
}

std::optional<std::string> program_command_line(std::string_view program,
                                                const std::vector<std::string>& args,
                                                const std::optional<std::string>& raw_args) {
  if (holds_nul(program) || program.find('"') != std::string_view::npos) return std::nullopt;
  std::string line;
  line.push_back('"');
  line.append(program);
  line.push_back('"');
  for (const auto& arg : args) {
    if (holds_nul(arg)) return std::nullopt;
    line.push_back(' ');
    line.append(quote_windows_arg(arg));
  }
  if (raw_args) {
    if (holds_nul(*raw_args)) return std::nullopt;
    line.push_back(' ');
    line.append(*raw_args);
  }
  return line;
}

std::optional<std::string> batch_command_line(std::string_view cmd_exe, std::string_view script,
                                              const std::vector<std::string>& args,
                                              const std::optional<std::string>& raw_args) {
  if (script.find_first_of(std::string_view("\"\r\n\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  auto line = program_command_line(cmd_exe, {"/d", "/s", "/c"}, std::nullopt);
  if (!line) return std::nullopt;
  // /s makes cmd.exe strip exactly the outer pair of quotes and run the rest.
  line->append(" \"");
  append_batch_text(*line, script, true);
  for (const auto& arg : args) {
    auto quoted = quote_batch_arg(arg);
    if (!quoted) return std::nullopt;
    line->push_back(' ');
    line->append(*quoted);
  }
  if (raw_args) {
    if (holds_nul(*raw_args)) return std::nullopt;
    line->push_back(' ');
    line->append(*raw_args);
  }
  line->push_back('"');
  return line;
}

}  // namespace detail
}  // namespace osprey::platform
