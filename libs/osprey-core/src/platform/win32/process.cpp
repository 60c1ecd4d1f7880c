#include "osprey/platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "platform/command_line.hpp"
#include "platform/win32/handle.hpp"
#include "osprey/platform/win32/wide.hpp"

namespace osprey::platform {

// ---- PipeReader ----------------------------------------------------------

namespace {

/// One read of the overlapped read end; none when `stop` (when given) was
/// set first. A blocked ReadFile on an anonymous pipe cannot be called off
/// (CancelSynchronousIo is not dependable), an overlapped one can.
OsResult<std::optional<std::size_t>> overlapped_read(HANDLE pipe, OsHandle& event, std::span<char> buffer,
                                                     HANDLE stop) {
  if (buffer.empty()) return std::optional<std::size_t>(0);
  if (!event.valid()) {
    event = win32::own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return std::unexpected(last_os_error("CreateEventW"));
  }
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
  while (true) {
    if (stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return std::optional<std::size_t>();
    OVERLAPPED request{};
    request.hEvent = win32::raw(event);
    if (!ReadFile(pipe, buffer.data(), wanted, nullptr, &request)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return std::optional<std::size_t>(0);  // the writer closed its end
      if (code != ERROR_IO_PENDING) return std::unexpected(os_error_from_code(static_cast<int>(code)));
      const HANDLE waits[2] = {win32::raw(event), stop};
      const DWORD woke = WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, INFINITE);
      if (woke != WAIT_OBJECT_0) {
        const OsError error = last_os_error("WaitForMultipleObjects");
        // The read is over only once its result is in: cancelled, or done after all.
        CancelIoEx(pipe, &request);
        DWORD got = 0;
        if (GetOverlappedResult(pipe, &request, &got, TRUE) && got > 0) return std::optional<std::size_t>(got);
        if (woke == WAIT_OBJECT_0 + 1) return std::optional<std::size_t>();
        return std::unexpected(error);
      }
    }
    DWORD got = 0;
    if (!GetOverlappedResult(pipe, &request, &got, TRUE)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE) return std::optional<std::size_t>(0);
      return std::unexpected(os_error_from_code(static_cast<int>(code)));
    }
    // A zero-length write by the child is not the end of the stream.
    if (got > 0) return std::optional<std::size_t>(got);
  }
}

}  // namespace

OsResult<std::size_t> PipeReader::read(std::span<char> buffer) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(ERROR_INVALID_HANDLE));
  auto got = overlapped_read(win32::raw(handle_), event_, buffer, nullptr);
  if (!got) return std::unexpected(got.error());
  return **got;
}

OsResult<std::optional<std::size_t>> PipeReader::read(std::span<char> buffer, const ReadStop& stop) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(ERROR_INVALID_HANDLE));
  return overlapped_read(win32::raw(handle_), event_, buffer, reinterpret_cast<HANDLE>(stop.handle()));
}

// ---- ReadStop ------------------------------------------------------------

OsResult<ReadStop> ReadStop::create() {
  OsHandle event = win32::own(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return std::unexpected(last_os_error("CreateEventW"));
  return ReadStop(std::move(event));
}

void ReadStop::stop() { SetEvent(reinterpret_cast<HANDLE>(handle_.get())); }

// ---- Child ---------------------------------------------------------------

struct Child::State {
  OsHandle process;
  DWORD pid = 0;
  // Set by wait_for once the process has ended; kill also takes it as proof that nothing is left
  // to end.
  std::optional<int> exit_code;
  // Holds a reader only if the stream was spawned with Stdio::Pipe, and until it is taken.
  std::optional<PipeReader> out;
  std::optional<PipeReader> err;
};

namespace {

// Keeps the numeric code for callers but replaces the system's general text with the given reason,
// as in "reason (os error 87)".
OsError invalid_argument(const char* why) {
  OsError error = os_error_from_code(ERROR_INVALID_PARAMETER);
  error.text = std::string(why) + " (os error " + std::to_string(ERROR_INVALID_PARAMETER) + ")";
  return error;
}

OsResult<OsHandle> open_null(DWORD access) {
  // TRUE makes the handle inheritable, without which the child could not use it.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OsHandle handle = win32::own(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::unexpected(last_os_error("CreateFileW(NUL)"));
  return handle;
}

constexpr DWORD OUTPUT_PIPE_BUFFER = 64 * 1024;

// A pipe whose read end (ours) is overlapped, so that a waiting read can be
// called off, and whose write end (the child's) is an ordinary inheritable
// handle, written as any pipe. An anonymous pipe cannot be overlapped, so it
// is a named one under a name no other pipe has.
OsResult<OsHandle> output_pipe(OsHandle& read_end) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    const std::wstring name = win32::to_wide(fmt::format(R"(\\.\pipe\osprey-output-{}-{:016x})", GetCurrentProcessId(), tag));
    OsHandle server = win32::own(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, OUTPUT_PIPE_BUFFER,
        OUTPUT_PIPE_BUFFER, 0, nullptr));
    if (!server.valid()) {
      // The name is taken (first instance refused): another one.
      if (GetLastError() == ERROR_ACCESS_DENIED && attempt < 8) continue;
      return std::unexpected(last_os_error("CreateNamedPipeW"));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OsHandle client = win32::own(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inherit, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!client.valid()) return std::unexpected(last_os_error("CreateFileW(pipe)"));
    read_end = std::move(server);
    return client;
  }
}

// The child's end of one output stream, inheritable; `parent_end` receives
// the read end of a pipe.
OsResult<OsHandle> child_output(Stdio mode, DWORD std_handle, OsHandle& parent_end) {
  switch (mode) {
    case Stdio::Pipe:
      return output_pipe(parent_end);
    case Stdio::Null:
      return open_null(GENERIC_WRITE);
    case Stdio::Inherit: {
      HANDLE own = GetStdHandle(std_handle);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) return OsHandle();
      HANDLE copy = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return OsHandle();  // not a real handle: the child goes without
      }
      return win32::own(copy);
    }
  }
  return OsHandle();
}

std::wstring cmd_exe() {
  if (auto comspec = get_env_os("ComSpec"); comspec && !comspec->empty()) return *comspec;
  std::wstring dir(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  // On success the length leaves out the terminator. Zero means failure and a length at or above
  // the buffer size means it did not fit; both lead to the bare "cmd.exe".
  dir.resize(length < dir.size() ? length : 0);
  return dir.empty() ? std::wstring(L"cmd.exe") : dir + L"\\cmd.exe";
}

// NAME=VALUE strings, each ended by NUL, sorted by name ignoring case, and a
// final NUL, as CreateProcessW expects with CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_block(const Environment& env) {
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  for (const auto& [name, value] : env.entries()) entries.emplace_back(win32::to_wide(name), win32::to_wide(value));
  // The stable sort keeps names that differ only in ASCII case in their given order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) {
                     return ascii_uppercase(std::wstring_view(a.first)) < ascii_uppercase(std::wstring_view(b.first));
                   });
  std::wstring block;
  for (const auto& [name, value] : entries) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  // An empty environment still needs two NULs. With entries, the last one's own NUL supplies the
  // first: A=1 and B=2 give "A=1", NUL, "B=2", NUL, NUL.
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The list of handles the child may inherit; every other inheritable handle
// of this process stays out of it.
class AttributeList {
 public:
  // The attribute list stores the address of the handles, not a copy, so the vector must stay
  // alive and unchanged until CreateProcessW has returned.
  OsResult<void> init(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    // This call is expected to fail; it serves to learn the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      // Keeps the destructor from deleting a list that was never initialised.
      list_ = nullptr;
      return std::unexpected(last_os_error("InitializeProcThreadAttributeList"));
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return std::unexpected(last_os_error("UpdateProcThreadAttribute"));
    }
    return {};
  }
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

// Handles are held by local owners, so each early return closes what was opened. On success too,
// the parent's copies of the child's ends close on return; a write end left open here would keep
// PipeReader::read from seeing the end of the stream.
OsResult<Child> Child::spawn(const Command& command) {
  const std::string program = path_to_utf8(command.program);
  std::optional<std::string> line;
  std::wstring application;
  if (detail::is_batch_file(command.program)) {
    // CreateProcessW would run a batch file through cmd.exe with its own
    // quoting; running cmd.exe ourselves keeps the quoting in our hands.
    application = cmd_exe();
    line = detail::batch_command_line(win32::to_utf8_lossy(application), program, command.args, command.raw_args);
    if (!line) return std::unexpected(invalid_argument("argument cannot be passed to a batch file"));
  } else {
    line = detail::program_command_line(program, command.args, command.raw_args);
    if (!line) return std::unexpected(invalid_argument("argument holds a NUL or the program a double quote"));
    // A bare name is looked for by the system's search; a path is used as is.
    if (command.program.has_parent_path()) application = command.program.native();
  }
  // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
  std::wstring wide_line = win32::to_wide(*line);

  auto in = open_null(GENERIC_READ);
  if (!in) return std::unexpected(in.error());
  OsHandle out_read;
  OsHandle err_read;
  auto out = child_output(command.out, STD_OUTPUT_HANDLE, out_read);
  if (!out) return std::unexpected(out.error());
  auto err = child_output(command.err, STD_ERROR_HANDLE, err_read);
  if (!err) return std::unexpected(err.error());

  std::vector<HANDLE> inherited;
  // Streams without a handle are left out. The input is always present, so the list is not empty.
  for (HANDLE h : {win32::raw_or_null(*in), win32::raw_or_null(*out), win32::raw_or_null(*err)}) {
    if (h != nullptr && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);
  }
  AttributeList attributes;
  if (auto ok = attributes.init(inherited); !ok) return std::unexpected(ok.error());

  STARTUPINFOEXW startup{};
  // The size of the extended structure, which must go together with EXTENDED_STARTUPINFO_PRESENT
  // below.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = win32::raw_or_null(*in);
  startup.StartupInfo.hStdOutput = win32::raw_or_null(*out);
  startup.StartupInfo.hStdError = win32::raw_or_null(*err);
  startup.lpAttributeList = attributes.get();

  std::wstring env_block;
  // Without an environment in the command, a null block is passed and the child gets this
  // process's own.
  if (command.env) env_block = environment_block(*command.env);
  const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;

  PROCESS_INFORMATION info{};
  // A null application makes the system take the program from the command line and search for it.
  // Handle inheritance must be TRUE for the list above to take effect.
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), wide_line.data(), nullptr, nullptr, TRUE,
                      flags, command.env ? env_block.data() : nullptr,
                      command.cwd ? command.cwd->c_str() : nullptr, &startup.StartupInfo, &info)) {
    return std::unexpected(last_os_error("CreateProcessW"));
  }
  // The thread handle is not used, and keeping it would leak one handle per child.
  CloseHandle(info.hThread);

  auto state = std::make_unique<State>();
  // Holding this handle keeps the exit code readable and the process id from being reused after
  // the child ends.
  state->process = win32::own(info.hProcess);
  state->pid = info.dwProcessId;
  if (out_read.valid()) state->out.emplace(out_read.release());
  if (err_read.valid()) state->err.emplace(err_read.release());
  return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
// Closes the handles but neither ends the process nor waits for it.
Child::~Child() = default;

// The exchange leaves the member empty, so a second call gives nullopt; a plain move would leave
// it holding a moved-from reader.
std::optional<PipeReader> Child::take_stdout() { return std::exchange(state_->out, std::nullopt); }
std::optional<PipeReader> Child::take_stderr() { return std::exchange(state_->err, std::nullopt); }

namespace {

OsResult<std::optional<int>> wait_exit(Child::State& state, DWORD timeout) {
  if (state.exit_code) return state.exit_code;
  const DWORD rc = WaitForSingleObject(win32::raw(state.process), timeout);
  if (rc == WAIT_TIMEOUT) return std::optional<int>();
  if (rc != WAIT_OBJECT_0) return std::unexpected(last_os_error("WaitForSingleObject"));
  DWORD code = 0;
  if (!GetExitCodeProcess(win32::raw(state.process), &code)) return std::unexpected(last_os_error("GetExitCodeProcess"));
  state.exit_code = static_cast<int>(code);
  return state.exit_code;
}

}  // namespace

OsResult<std::optional<int>> Child::try_wait() { return wait_exit(*state_, 0); }

OsResult<std::optional<int>> Child::wait_for(std::chrono::milliseconds limit) {
  // INFINITE is 0xFFFFFFFF: a bound stays below it.
  const auto bounded = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1);
  return wait_exit(*state_, static_cast<DWORD>(bounded));
}

OsResult<int> Child::wait() {
  auto code = wait_exit(*state_, INFINITE);
  if (!code) return std::unexpected(code.error());
  return **code;
}

// The killed process gets exit code 1. Termination is only requested here and may finish after the
// return, so wait is still needed to collect the code.
OsResult<void> Child::kill() {
  if (state_->exit_code) return {};
  if (!TerminateProcess(win32::raw(state_->process), 1)) {
    // Saved before the wait below, which could replace the last error.
    OsError error = last_os_error("TerminateProcess");
    // Refused because it has ended already: nothing left to do.
    if (WaitForSingleObject(win32::raw(state_->process), 0) == WAIT_OBJECT_0) return {};
    return std::unexpected(error);
  }
  return {};
}

std::uint32_t Child::id() const { return state_->pid; }

}  // namespace osprey::platform
