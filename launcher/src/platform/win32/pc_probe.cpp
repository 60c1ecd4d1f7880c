// The PC probe on Windows: DXGI for the adapter, RtlGetVersion for the
// system's real version, GetSystemInfo for the processors.
#include <windows.h>
#include <dxgi1_6.h>

#include "commands/pc_probe.hpp"
#include "osprey/platform/win32/wide.hpp"

namespace osprey::launcher {
namespace {

// Takes the pointer by reference so that the caller's copy becomes null too; a null pointer is
// accepted.
template <typename T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

/// The text of a fixed-size field, up to its first NUL (or all of it).
std::string from_wide(const WCHAR* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return osprey::platform::win32::to_utf8_lossy(std::wstring_view(text, length));
}

using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);

// Walks the adapters until one qualifies; the ones looked at before it are
// read too, since the choice itself is made by choose_adapter.
void read_adapters(ProbeReadings& readings) {
  // Each failure on the way returns with the adapter list as it was, so a PC without usable DXGI
  // yields no adapters instead of an error.
  HMODULE dxgi = ::LoadLibraryW(L"dxgi.dll");
  if (!dxgi) return;
  auto create = reinterpret_cast<CreateFactory>(reinterpret_cast<void*>(::GetProcAddress(dxgi, "CreateDXGIFactory1")));
  IDXGIFactory1* factory = nullptr;
  if (!create || FAILED(create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))) || !factory) {
    ::FreeLibrary(dxgi);
    return;
  }
  // IDXGIFactory6 exists only on newer systems. With it the adapters come fastest first; without
  // it factory6 stays null and EnumAdapters1 gives the default order.
  IDXGIFactory6* factory6 = nullptr;
  if (FAILED(factory->QueryInterface(__uuidof(IDXGIFactory6), reinterpret_cast<void**>(&factory6)))) factory6 = nullptr;
  for (UINT index = 0;; ++index) {
    IDXGIAdapter1* adapter = nullptr;
    const HRESULT got = factory6 ? factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                                        __uuidof(IDXGIAdapter1),
                                                                        reinterpret_cast<void**>(&adapter))
                                 : factory->EnumAdapters1(index, &adapter);
    // Asking for an index past the last adapter fails, and that is how the enumeration ends.
    if (FAILED(got) || !adapter) break;
    DXGI_ADAPTER_DESC1 desc{};
    if (FAILED(adapter->GetDesc1(&desc))) {
      // continue skips the release further down, so this path needs its own; the index still
      // advances.
      release(adapter);
      continue;
    }
    AdapterReading reading;
    reading.description = from_wide(desc.Description, sizeof desc.Description / sizeof desc.Description[0]);
    reading.vendor_id = desc.VendorId;
    reading.dedicated_video_memory = desc.DedicatedVideoMemory;
    reading.software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    LARGE_INTEGER version{};
    // On failure driver_version keeps its default. On success it holds the four 16-bit version
    // parts packed into one 64-bit number.
    if (SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) {
      reading.driver_version = static_cast<std::uint64_t>(version.QuadPart);
    }
    release(adapter);
    readings.adapters.push_back(std::move(reading));
    // The whole list so far is judged after each addition, so the walk stops at the first adapter
    // that makes a choice possible.
    if (choose_adapter(readings.adapters)) break;
  }
  // The COM objects go before FreeLibrary because their code lives in dxgi.dll.
  release(factory6);
  release(factory);
  ::FreeLibrary(dxgi);
}

using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);

std::string read_os() {
  // ntdll.dll is mapped into every Windows process, so its handle is only looked up, with no load
  // and nothing to free.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion returns zero on success; any other status takes the same unknown-version path as
  // a missing function.
  if (!get || get(&info) != 0) return windows_name(std::nullopt);
  return windows_name(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

}  // namespace

ProbeReadings read_probe() {
  ProbeReadings readings;
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  readings.processors = system.dwNumberOfProcessors;
  readings.os = read_os();
  read_adapters(readings);
  return readings;
}

}  // namespace osprey::launcher
