# Seed inputs made at build time: a real R5900 executable from the MIPS
# cross compiler, small disc images mastered by xorriso and genisoimage
# around it, and the SYSTEM.CNF texts kept in seeds/system_cnf.

find_program(OSPREY_MIPS_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(OSPREY_XORRISO xorriso REQUIRED)
find_program(OSPREY_GENISOIMAGE genisoimage REQUIRED)

set(_seeds "${CMAKE_BINARY_DIR}/made-seeds")
set(_tree "${_seeds}/tree")
set(_elf "${_seeds}/r5900.elf")

# -msoft-float: the cross compiler knows no R5900 double-precision unit.
add_custom_command(OUTPUT "${_elf}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_seeds}"
  COMMAND "${OSPREY_MIPS_GCC}" -march=r5900 -mabi=32 -msoft-float -O1 -nostdlib -static -fno-pic -mno-abicalls
          -Wl,-Ttext=0x100000 -Wl,-e,_start -Wl,-z,max-page-size=16 -Wl,--build-id=none
          -o "${_elf}" "${CMAKE_CURRENT_SOURCE_DIR}/seeds/r5900_start.c"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/r5900_start.c"
  COMMENT "R5900 seed executable"
  VERBATIM)

# The disc tree: SYSTEM.CNF, the boot file, a nested folder, a few files.
set(_tree_stamp "${_seeds}/tree.stamp")
add_custom_command(OUTPUT "${_tree_stamp}"
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_tree}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_tree}/DATA/SUB" "${_tree}/EMPTY"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/seeds/system_cnf/pal.cnf" "${_tree}/SYSTEM.CNF"
  COMMAND "${CMAKE_COMMAND}" -E copy "${_elf}" "${_tree}/SLES_000.01"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/seeds/r5900_start.c" "${_tree}/DATA/SUB/START.C"
  COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt" "${_tree}/DATA/TEXT.TXT"
  COMMAND "${CMAKE_COMMAND}" -E touch "${_tree_stamp}"
  DEPENDS "${_elf}" "${CMAKE_CURRENT_SOURCE_DIR}/seeds/system_cnf/pal.cnf"
  COMMENT "Seed disc tree"
  VERBATIM)

set(OSPREY_ISO_SEEDS "")
foreach(_variant xorriso xorriso-rr genisoimage genisoimage-rr)
  set(_iso "${_seeds}/${_variant}.iso")
  if(_variant MATCHES "^xorriso")
    set(_tool "${OSPREY_XORRISO}" -as mkisofs)
  else()
    set(_tool "${OSPREY_GENISOIMAGE}")
  endif()
  set(_extensions "")
  if(_variant MATCHES "-rr$")
    set(_extensions -R -J)
  endif()
  # -no-pad: the tools' trailing padding would only make every input larger.
  add_custom_command(OUTPUT "${_iso}"
    COMMAND ${_tool} -quiet -no-pad ${_extensions} -V OSPREY_SEED -o "${_iso}" "${_tree}"
    DEPENDS "${_tree_stamp}"
    COMMENT "Seed image ${_variant}.iso"
    VERBATIM)
  list(APPEND OSPREY_ISO_SEEDS "${_iso}")
endforeach()

set(OSPREY_ELF_SEEDS "${_elf}")

# Function-map rows, a NUL, and the R5900 executable they describe.
set(_rows "${_seeds}/recompiler_rows.bin")
add_custom_command(OUTPUT "${_rows}"
  COMMAND sh -c "cat \"$1\" \"$2\" > \"$3\"" sh "${CMAKE_CURRENT_SOURCE_DIR}/seeds/recompiler_rows/rows.txt" "${_elf}" "${_rows}"
  DEPENDS "${_elf}" "${CMAKE_CURRENT_SOURCE_DIR}/seeds/recompiler_rows/rows.txt"
  COMMENT "Seed map rows with their executable"
  VERBATIM)
set(OSPREY_RECOMPILER_ROWS_SEEDS "${_rows}")
set(OSPREY_CNF_SEEDS "${CMAKE_CURRENT_SOURCE_DIR}/seeds/system_cnf")
