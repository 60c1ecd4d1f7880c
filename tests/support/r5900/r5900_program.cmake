# R5900 test programs: small freestanding C programs compiled with Debian's
# MIPS cross compiler (scripts/setup.sh installs it) into PS2 executables.
#
# osprey_add_r5900_program(<name> SOURCE <file.c>) adds the target <name>,
# which writes, in the current binary folder:
#   <name>.elf           the executable, code from 0x100000, with its symbols
#   <name>.nm            its defined symbols with sizes (nm -S -n)
#   <name>-stripped.elf  the same without symbols, as a game disc holds it
# and sets <name>_ELF, <name>_NM and <name>_STRIPPED_ELF in the caller's scope.
# OSPREY_HAVE_R5900_GCC is false when the compiler is missing; then nothing is
# added and the callers leave their tests out.

find_program(OSPREY_MIPSEL_GCC mipsel-linux-gnu-gcc)
find_program(OSPREY_MIPSEL_NM mipsel-linux-gnu-nm)
find_program(OSPREY_MIPSEL_STRIP mipsel-linux-gnu-strip)
if(OSPREY_MIPSEL_GCC AND OSPREY_MIPSEL_NM AND OSPREY_MIPSEL_STRIP)
  set(OSPREY_HAVE_R5900_GCC TRUE)
else()
  set(OSPREY_HAVE_R5900_GCC FALSE)
  message(WARNING "mipsel-linux-gnu-gcc not found: the R5900 program tests are left out (scripts/setup.sh installs it)")
endif()
set(_osprey_r5900_dir "${CMAKE_CURRENT_LIST_DIR}")

function(osprey_add_r5900_program name)
  cmake_parse_arguments(ARG "" "SOURCE" "" ${ARGN})
  if(NOT OSPREY_HAVE_R5900_GCC)
    return()
  endif()
  set(elf "${CMAKE_CURRENT_BINARY_DIR}/${name}.elf")
  set(nm "${CMAKE_CURRENT_BINARY_DIR}/${name}.nm")
  set(stripped "${CMAKE_CURRENT_BINARY_DIR}/${name}-stripped.elf")
  add_custom_command(OUTPUT "${elf}" "${nm}" "${stripped}"
    COMMAND "${CMAKE_COMMAND}" -DGCC=${OSPREY_MIPSEL_GCC} -DNM=${OSPREY_MIPSEL_NM} -DSTRIP=${OSPREY_MIPSEL_STRIP}
            -DSOURCE=${ARG_SOURCE} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${name}
            -P "${_osprey_r5900_dir}/build_r5900_program.cmake"
    DEPENDS "${ARG_SOURCE}" "${_osprey_r5900_dir}/build_r5900_program.cmake"
    COMMENT "Compiling the R5900 program ${name}")
  add_custom_target(${name} DEPENDS "${elf}" "${nm}" "${stripped}")
  set(${name}_ELF "${elf}" PARENT_SCOPE)
  set(${name}_NM "${nm}" PARENT_SCOPE)
  set(${name}_STRIPPED_ELF "${stripped}" PARENT_SCOPE)
endfunction()

# The whole-road program, which suites in several folders use:
# osprey-r5900-road_ELF, osprey-r5900-road_NM, osprey-r5900-road_STRIPPED_ELF.
osprey_add_r5900_program(osprey-r5900-road SOURCE "${_osprey_r5900_dir}/road.c")
