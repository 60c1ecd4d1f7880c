# Builds PS2Recomp's recompiler, ps2_recomp.exe, from a PS2Recomp checkout with
# Visual Studio's C++ tools, CMake and Ninja, and leaves it at
# tools\ps2_recomp.exe under the resources root, the first place osprey looks.
#
# Twin of scripts/build-ps2recomp.sh (Linux): both take the same steps,
# numbered alike below, with the same CMake line; a change to one belongs in
# the other. Step 2 differs: here the tools are Visual Studio's, found through
# vswhere.exe as osprey finds them.
#
# Usage: scripts\build-ps2recomp.ps1 [-Source DIR] [-Deps DIR] [-Build DIR] [-Root DIR] [-Jobs N]
#   -Source DIR  the PS2Recomp checkout (default: $env:OSPREY_PS2RECOMP_SRC,
#                else third_party\PS2Recomp in this repository)
#   -Deps DIR    unpacked sources of the recompiler's dependencies, one folder
#                each: elfio, toml11, fmt, libdwarf, rabbitizer. Without it
#                CMake downloads them, as PS2Recomp's project says.
#   -Build DIR   the build folder (default: build\ps2recomp in this
#                repository); configured once, later runs build in it again
#                (delete it to configure afresh)
#   -Root DIR    the resources root that receives tools\ps2_recomp.exe
#                (default: $env:OSPREY_RESOURCES, else this repository)
#   -Jobs N      parallel compile jobs (default: every processor)
param(
  [string]$Source = "",
  [string]$Deps = "",
  [string]$Build = "",
  [string]$Root = "",
  [int]$Jobs = 0
)
$ErrorActionPreference = "Stop"

$repo = Split-Path -Parent $PSScriptRoot
if (-not $Source) { $Source = if ($env:OSPREY_PS2RECOMP_SRC) { $env:OSPREY_PS2RECOMP_SRC } else { Join-Path $repo "third_party\PS2Recomp" } }
if (-not $Build) { $Build = Join-Path $repo "build\ps2recomp" }
if (-not $Root) { $Root = if ($env:OSPREY_RESOURCES) { $env:OSPREY_RESOURCES } else { $repo } }
if ($Jobs -le 0) { $Jobs = [Environment]::ProcessorCount }

function Fail([string]$message) {
  [Console]::Error.WriteLine("build-ps2recomp: $message")
  exit 1
}

# 1. The sources: a checkout holding the recompiler's project.
if (-not (Test-Path -LiteralPath (Join-Path $Source "ps2xRecomp\CMakeLists.txt") -PathType Leaf)) {
  Fail "PS2Recomp's sources are missing at $Source. Set OSPREY_PS2RECOMP_SRC or run ``git submodule update --init third_party/PS2Recomp``."
}

# 2. The build tools: the newest Visual Studio with the x64 C++ tools, its
#    developer environment, and the CMake and Ninja it carries.
$programFilesX86 = if (Test-Path Env:"ProgramFiles(x86)") { ${env:ProgramFiles(x86)} } else { "C:\Program Files (x86)" }
$vswhere = Join-Path $programFilesX86 "Microsoft Visual Studio\Installer\vswhere.exe"
if (-not (Test-Path -LiteralPath $vswhere -PathType Leaf)) {
  Fail "Visual Studio's installer (vswhere.exe) was not found. Install Visual Studio 2022 Build Tools with the `"Desktop development with C++`" workload."
}
$vs = (& $vswhere -latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath -utf8 | Select-Object -First 1)
if (-not $vs -or -not $vs.Trim()) {
  Fail "Visual Studio's C++ tools were not found. Install Visual Studio 2022 Build Tools with the `"Desktop development with C++`" workload."
}
$vs = $vs.Trim()
$devCmd = Join-Path $vs "Common7\Tools\VsDevCmd.bat"
if (-not (Test-Path -LiteralPath $devCmd -PathType Leaf)) { Fail "$devCmd is missing" }
$cmakeDir = Join-Path $vs "Common7\IDE\CommonExtensions\Microsoft\CMake"
$cmake = Join-Path $cmakeDir "CMake\bin\cmake.exe"
$ninja = Join-Path $cmakeDir "Ninja\ninja.exe"
if (-not (Test-Path -LiteralPath $cmake -PathType Leaf) -or -not (Test-Path -LiteralPath $ninja -PathType Leaf)) {
  Fail "Visual Studio's CMake tools are missing. In the Visual Studio Installer, add `"C++ CMake tools for Windows`"."
}
# The developer environment, taken over into this process for CMake's children.
$vars = & cmd.exe /d /s /c "`"`"$devCmd`" -arch=amd64 -host_arch=amd64 -no_logo && set`""
if ($LASTEXITCODE -ne 0) { Fail "$devCmd failed (exit code: $LASTEXITCODE)" }
foreach ($line in $vars) {
  $eq = $line.IndexOf("=")
  if ($eq -gt 0) { [Environment]::SetEnvironmentVariable($line.Substring(0, $eq), $line.Substring($eq + 1)) }
}
if (-not $env:VCToolsInstallDir) { Fail "VsDevCmd.bat did not set up the C++ tools (no VCToolsInstallDir)" }

# 3. The dependencies: the unpacked sources when given, else a download.
$fetchArgs = @()
if ($Deps) {
  foreach ($dep in "elfio", "toml11", "fmt", "libdwarf", "rabbitizer") {
    if (-not (Test-Path -LiteralPath (Join-Path $Deps $dep) -PathType Container)) { Fail "the dependency sources lack $(Join-Path $Deps $dep)" }
  }
  $Deps = (Resolve-Path -LiteralPath $Deps).Path -replace "\\", "/"
  $fetchArgs = @("-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
                 "-DFETCHCONTENT_SOURCE_DIR_ELFIO=$Deps/elfio",
                 "-DFETCHCONTENT_SOURCE_DIR_TOML11=$Deps/toml11",
                 "-DFETCHCONTENT_SOURCE_DIR_FMT=$Deps/fmt",
                 "-DFETCHCONTENT_SOURCE_DIR_LIBDWARF=$Deps/libdwarf",
                 "-DFETCHCONTENT_SOURCE_DIR_RABBITIZER=$Deps/rabbitizer")
}

# 4. Configure once: the top-level project with only the recompiler on
#    (here also naming Visual Studio's Ninja).
if (-not (Test-Path -LiteralPath (Join-Path $Build "build.ninja") -PathType Leaf)) {
  & $cmake -S $Source -B $Build -G Ninja -DCMAKE_BUILD_TYPE=Release `
    -DPS2X_BUILD_RUNTIME=OFF -DPS2X_BUILD_ANALYZER=OFF -DPS2X_BUILD_TEST=OFF -DPS2X_BUILD_STUDIO=OFF `
    "-DCMAKE_MAKE_PROGRAM=$($ninja -replace '\\', '/')" @fetchArgs
  if ($LASTEXITCODE -ne 0) { Fail "configuring failed; see the output above" }
}

# 5. Build the recompiler alone.
& $cmake --build $Build --target ps2_recomp --parallel $Jobs
if ($LASTEXITCODE -ne 0) { Fail "the build failed; see the output above" }

# 6. Leave it where osprey looks first, replacing an older one in one step.
$built = Join-Path $Build "ps2xRecomp\ps2_recomp.exe"
if (-not (Test-Path -LiteralPath $built -PathType Leaf)) { Fail "the build finished but $built is missing" }
$tools = Join-Path $Root "tools"
New-Item -ItemType Directory -Force -Path $tools | Out-Null
$target = Join-Path $tools "ps2_recomp.exe"
Copy-Item -LiteralPath $built -Destination "$target.part" -Force
Move-Item -LiteralPath "$target.part" -Destination $target -Force
Write-Output "ps2_recomp: $target"
