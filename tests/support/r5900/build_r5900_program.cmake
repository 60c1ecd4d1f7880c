# cmake -DSOURCE=<file.c> -DOUT=<prefix> [-DGCC=... -DNM=... -DSTRIP=...] -P build_r5900_program.cmake
# Compiles a freestanding C program into a PS2 executable with code from
# 0x100000 and writes <prefix>.elf (with its symbols), <prefix>.nm (its
# defined symbols with sizes, in address order) and <prefix>-stripped.elf.
# The tools default to Debian's MIPS cross tools.
foreach(tool GCC NM STRIP)
  if(NOT ${tool})
    string(TOLOWER "${tool}" name)
    set(${tool} "mipsel-linux-gnu-${name}")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

run("${GCC}" -march=r5900 -msoft-float -O2 -nostdlib -ffreestanding -fno-pic -mno-abicalls -static
    -Wl,-Ttext=0x100000 -Wl,--build-id=none -e _start "${SOURCE}" -o "${OUT}.elf")
execute_process(COMMAND "${NM}" -S --defined-only -n "${OUT}.elf" OUTPUT_FILE "${OUT}.nm" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OUT}.elf: ${result}")
endif()
run("${STRIP}" -o "${OUT}-stripped.elf" "${OUT}.elf")
