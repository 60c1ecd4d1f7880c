# The real PS2Recomp recompiler as a test tool, native build only. It is built
# with scripts/build-ps2recomp.sh, the recipe users run, from the PS2Recomp
# copy beside the repository and the source archives of its dependencies,
# which are unpacked into the build tree once; the script configures its build
# folder once and later builds reuse it. Nothing of it enters the repository
# or the product.
#
# What tests use (this is the one place that documents it):
#   OSPREY_PS2RECOMP_TEST_SOURCES  the PS2Recomp copy (cache path, default
#                                  shared/ps2recomp beside the repository)
#   OSPREY_REAL_PS2RECOMP          the built recompiler's path, or empty when
#                                  it is not built (the Windows cross build,
#                                  or no copy or archives beside the repository)
#   OSPREY_REAL_PS2RECOMP_WORK     its folder in the build tree: deps/ (the
#                                  unpacked dependencies), build/ (the
#                                  script's build folder), tools/
#   osprey_use_real_ps2recomp(<target>)
#                                  builds it before <target> and defines there
#                                  OSPREY_REAL_PS2RECOMP="<path>",
#                                  OSPREY_REAL_PS2RECOMP_WORK="<folder>",
#                                  OSPREY_PS2RECOMP_TEST_SOURCES="<copy>" and
#                                  OSPREY_BUILD_PS2RECOMP_SCRIPT="<the script>"
#                                  (does nothing when it is not built)

cmake_path(ABSOLUTE_PATH PROJECT_SOURCE_DIR NORMALIZE OUTPUT_VARIABLE _osprey_shared)
cmake_path(GET _osprey_shared PARENT_PATH _osprey_shared)
set(OSPREY_PS2RECOMP_TEST_SOURCES "${_osprey_shared}/shared/ps2recomp" CACHE PATH
    "A PS2Recomp checkout that the tests read (never modified)")
set(OSPREY_PS2RECOMP_DEPS_ARCHIVES "${_osprey_shared}/shared/third_party" CACHE PATH
    "Source archives of the recompiler's dependencies (elfio, toml11, fmt, libdwarf, rabbitizer)")
set(OSPREY_PS2RECOMP_JOBS 4 CACHE STRING "Parallel compile jobs of the recompiler's build")

set(OSPREY_REAL_PS2RECOMP "")
set(_osprey_ps2recomp_deps elfio toml11 fmt libdwarf rabbitizer)
set(_osprey_ps2recomp_archives "")
foreach(dep IN LISTS _osprey_ps2recomp_deps)
  file(GLOB archive "${OSPREY_PS2RECOMP_DEPS_ARCHIVES}/${dep}-*.tar.gz")
  list(LENGTH archive found)
  if(found EQUAL 1)
    list(APPEND _osprey_ps2recomp_archives "${archive}")
  endif()
endforeach()
list(LENGTH _osprey_ps2recomp_archives _found)

if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND _found EQUAL 5
   AND EXISTS "${OSPREY_PS2RECOMP_TEST_SOURCES}/ps2xRecomp/CMakeLists.txt")
  set(OSPREY_REAL_PS2RECOMP_WORK "${CMAKE_BINARY_DIR}/ps2recomp")
  set(_work "${OSPREY_REAL_PS2RECOMP_WORK}")
  # Each archive unpacks into one folder named after its library.
  foreach(archive IN LISTS _osprey_ps2recomp_archives)
    cmake_path(GET archive FILENAME name)
    if(NOT EXISTS "${_work}/deps/.${name}")
      message(STATUS "Unpacking ${name} for the recompiler's build")
      file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${_work}/deps")
      file(TOUCH "${_work}/deps/.${name}")
    endif()
  endforeach()

  set(OSPREY_REAL_PS2RECOMP "${_work}/tools/ps2_recomp.exe")
  set(_script "${PROJECT_SOURCE_DIR}/scripts/build-ps2recomp.sh")
  add_custom_command(OUTPUT "${OSPREY_REAL_PS2RECOMP}"
    COMMAND "${_script}" --source "${OSPREY_PS2RECOMP_TEST_SOURCES}" --deps "${_work}/deps"
            --build "${_work}/build" --root "${_work}" --jobs ${OSPREY_PS2RECOMP_JOBS}
    # The script leaves an unchanged recompiler untouched; the stamp is the time.
    COMMAND "${CMAKE_COMMAND}" -E touch "${OSPREY_REAL_PS2RECOMP}"
    DEPENDS "${_script}"
    COMMENT "Building PS2Recomp's recompiler with scripts/build-ps2recomp.sh"
    USES_TERMINAL)
  add_custom_target(osprey-real-ps2recomp DEPENDS "${OSPREY_REAL_PS2RECOMP}")
elseif(NOT CMAKE_CROSSCOMPILING)
  message(WARNING "No PS2Recomp copy with its dependency archives beside the repository "
                  "(${OSPREY_PS2RECOMP_TEST_SOURCES}): the real-recompiler tests are left out")
endif()

function(osprey_use_real_ps2recomp target)
  if(OSPREY_REAL_PS2RECOMP)
    add_dependencies(${target} osprey-real-ps2recomp)
    target_compile_definitions(${target} PRIVATE
      OSPREY_REAL_PS2RECOMP="${OSPREY_REAL_PS2RECOMP}"
      OSPREY_REAL_PS2RECOMP_WORK="${OSPREY_REAL_PS2RECOMP_WORK}"
      OSPREY_PS2RECOMP_TEST_SOURCES="${OSPREY_PS2RECOMP_TEST_SOURCES}"
      OSPREY_BUILD_PS2RECOMP_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/build-ps2recomp.sh")
  endif()
endfunction()
