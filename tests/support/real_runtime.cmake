# The real PS2Recomp runtime's own dependencies for the tests that build the
# game: the sources of raylib, imgui and rlImGui from their archives beside
# the repository (the folder of the recompiler's archives), unpacked into the
# build tree once and reused by every later configure. PS2Recomp's runtime
# project fetches them by name; the options below make it take these folders
# instead of downloading. Nothing of them enters the repository or the product.
#
# What tests use (this is the one place that documents it):
#   OSPREY_RUNTIME_FETCH_ARGS  the -D options for the game build's configure
#                              run, or empty when an archive is missing
#   OSPREY_REAL_GAME_JOBS      parallel compile jobs of the tests' game builds
#                              (cache; empty: the build step's own count)

set(OSPREY_REAL_GAME_JOBS "" CACHE STRING
    "Parallel compile jobs of the real-game tests' game builds (empty: as osprey's build step chooses)")

# FetchContent name, archive name (without .tar.gz), unpacked folder.
set(_osprey_runtime_deps
  "RAYLIB|raylib-5.5|raylib"
  "IMGUI|imgui-v1.92.7-docking|imgui"
  "RLIMGUI|rlImGui-Raylib_5_5|rlImGui")

set(OSPREY_RUNTIME_FETCH_ARGS "")
set(_osprey_runtime_unpacked "${CMAKE_BINARY_DIR}/runtime-deps")
set(_osprey_runtime_args "-DFETCHCONTENT_FULLY_DISCONNECTED=ON")
set(_osprey_runtime_complete TRUE)
foreach(dep IN LISTS _osprey_runtime_deps)
  string(REPLACE "|" ";" dep "${dep}")
  list(GET dep 0 fetch_name)
  list(GET dep 1 archive_name)
  list(GET dep 2 folder)
  set(archive "${OSPREY_PS2RECOMP_DEPS_ARCHIVES}/${archive_name}.tar.gz")
  if(NOT EXISTS "${archive}")
    set(_osprey_runtime_complete FALSE)
    break()
  endif()
  if(NOT EXISTS "${_osprey_runtime_unpacked}/.${archive_name}")
    message(STATUS "Unpacking ${archive_name} for the real-game tests")
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${_osprey_runtime_unpacked}")
    file(TOUCH "${_osprey_runtime_unpacked}/.${archive_name}")
  endif()
  list(APPEND _osprey_runtime_args "-DFETCHCONTENT_SOURCE_DIR_${fetch_name}=${_osprey_runtime_unpacked}/${folder}")
endforeach()

if(_osprey_runtime_complete)
  set(OSPREY_RUNTIME_FETCH_ARGS "${_osprey_runtime_args}")
else()
  message(WARNING "The sources of raylib, imgui and rlImGui are not beside the repository "
                  "(${OSPREY_PS2RECOMP_DEPS_ARCHIVES}): the real-game tests are left out")
endif()
