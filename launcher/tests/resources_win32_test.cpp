// The resources of the two Windows executables, read back through Windows'
// own calls: the version information of both, the launcher's icon group and
// its manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "resource_ids.h"

namespace {

struct Executable {
  const char* name;
  const wchar_t* path;
};
const Executable EXECUTABLES[] = {
    {"osprey-launcher", OSPREY_LAUNCHER_EXE},
    {"osprey", OSPREY_EXE},
};

std::wstring version_text(const std::vector<char>& info, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
  if (!::VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return L"<none>";
  return std::wstring(static_cast<const wchar_t*>(value));
}

// A module loaded for its resources only.
class Resources {
 public:
  // Mapped as data, the executable runs none of its code. A failed load leaves module_ null, which
  // the tests must rule out through loaded() before they call get().
  explicit Resources(const wchar_t* path)
      : module_(::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Resources() {
    if (module_) ::FreeLibrary(module_);
  }
  // A copy would hold the same handle, and the module would be freed twice.
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  bool loaded() const { return module_ != nullptr; }
  /// The bytes of one resource; empty when there is none.
  std::string_view get(int id, const wchar_t* type) const {
    // With a null module Windows would search the test program's own resources, hence the check of
    // loaded() first.
    HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    HGLOBAL data = ::LoadResource(module_, found);
    // The view points into the mapped module and copies nothing, so it is valid only as long as
    // this object lives.
    return {static_cast<const char*>(::LockResource(data)), ::SizeofResource(module_, found)};
  }

 private:
  HMODULE module_;
};

TEST(WindowsResources, BothExecutablesCarryTheVersionInformation) {
  const std::wstring version = OSPREY_VERSION_TEXT;
  for (const auto& exe : EXECUTABLES) {
    SCOPED_TRACE(exe.name);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe.path, &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    // The caller owns this buffer, and the pointers that VerQueryValueW hands out point into it.
    // It must outlive fixed and may not be resized while that is in use.
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(exe.path, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first, so the major number ends up in the high word: version 2.3
    // would give 0x00020003. In the second half the patch number is the high word and the fourth
    // number is 0.
    const DWORD ms = MAKELONG(OSPREY_VERSION_MINOR, OSPREY_VERSION_MAJOR);
    const DWORD ls = MAKELONG(0, OSPREY_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);

    EXPECT_EQ(version_text(info, L"CompanyName"), L"osprey");
    EXPECT_EQ(version_text(info, L"FileDescription"), L"OSPREY PROJECT");
    EXPECT_EQ(version_text(info, L"ProductName"), L"OSPREY PROJECT");
    EXPECT_EQ(version_text(info, L"FileVersion"), version);
    EXPECT_EQ(version_text(info, L"ProductVersion"), version);
  }
}

#pragma pack(push, 2)
// The layout must match the resource byte for byte: 6 bytes here and 14 for each entry that
// follows. Without the packing to 2 bytes, GroupEntry would be padded to 16 because of its DWORD,
// and every entry after the first would be read from the wrong place.
struct GroupHeader {
  WORD reserved;
  WORD type;  // 1: icons
  WORD count;
};
struct GroupEntry {
  BYTE width;  // 0: 256
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  // The id of the RT_ICON resource that holds this entry's image; the group itself has no pixels.
  WORD id;
};
#pragma pack(pop)

TEST(WindowsResources, LauncherIconGroupHoldsSevenSizesThatWindowsCanDraw) {
  const Resources launcher(OSPREY_LAUNCHER_EXE);
  ASSERT_TRUE(launcher.loaded());
  const std::string_view group = launcher.get(OSPREY_ICON_ID, RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  GroupHeader header{};
  std::memcpy(&header, group.data(), sizeof header);
  EXPECT_EQ(header.type, 1);
  // The entries must fill the rest of the resource exactly: seven of them make 6 + 7 * 14 = 104
  // bytes. This also keeps the copies in the loop within the group's bytes.
  ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupEntry));

  std::set<int> sizes;
  for (WORD i = 0; i < header.count; ++i) {
    GroupEntry entry{};
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    // A byte ends at 255, so 256 is stored as 0 and has to be turned back before it is used as a
    // size.
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(size);
    sizes.insert(size);
    EXPECT_EQ(entry.width, entry.height);
    const std::string_view image = launcher.get(entry.id, RT_ICON);
    ASSERT_EQ(image.size(), entry.bytes);
    // The image itself: Windows makes an icon of it at its own size.
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size,
                                            LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    ICONINFO parts{};
    ASSERT_TRUE(::GetIconInfo(icon, &parts));
    BITMAP bitmap{};
    // A black-and-white icon has no colour bitmap, so its mask is measured instead. That mask
    // holds two images one above the other, which is why only the width is compared with the size.
    ASSERT_NE(::GetObjectW(parts.hbmColor ? parts.hbmColor : parts.hbmMask, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, size);
    // GetIconInfo makes new bitmaps that belong to the caller; destroying the icon does not free
    // them.
    if (parts.hbmColor) ::DeleteObject(parts.hbmColor);
    if (parts.hbmMask) ::DeleteObject(parts.hbmMask);
    ::DestroyIcon(icon);
  }
  // A set compares equal whatever order the group lists its entries in.
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(WindowsResources, LauncherManifestAsksForCommonControlsSix) {
  const Resources launcher(OSPREY_LAUNCHER_EXE);
  ASSERT_TRUE(launcher.loaded());
  // Id 1 is where Windows looks for the manifest when it starts a program.
  const std::string manifest(launcher.get(1, RT_MANIFEST));
  ASSERT_FALSE(manifest.empty());
  const auto dependency = manifest.find("name=\"Microsoft.Windows.Common-Controls\"");
  ASSERT_NE(dependency, std::string::npos) << manifest;
  // Cuts out the one element around the name, from the last '<' before it to the "/>" after it.
  // The version and the token are then looked for in that element alone, and the same text
  // elsewhere in the manifest cannot satisfy the test.
  const auto identity_start = manifest.rfind('<', dependency);
  const auto identity_end = manifest.find("/>", dependency);
  const std::string identity = manifest.substr(identity_start, identity_end - identity_start);
  EXPECT_NE(identity.find("version=\"6.0.0.0\""), std::string::npos) << identity;
  EXPECT_NE(identity.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << identity;
}

}  // namespace
