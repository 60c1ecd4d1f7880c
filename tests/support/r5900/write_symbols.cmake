# cmake -DNM=... -DELF=... -DOUT=... -P write_symbols.cmake: the executable's
# defined symbols with their sizes, in address order.
execute_process(COMMAND "${NM}" -S --defined-only -n "${ELF}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ELF}: ${result}")
endif()
