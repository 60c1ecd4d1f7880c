# cmake -DDEST=<folder> -DSEEDS=<files or folders, separated by |> -P copy_seeds.cmake
# Copies each seed file, and every file of each seed folder, into DEST.
string(REPLACE "|" ";" SEEDS "${SEEDS}")
foreach(seed IN LISTS SEEDS)
  if(IS_DIRECTORY "${seed}")
    file(GLOB files "${seed}/*")
    file(COPY ${files} DESTINATION "${DEST}")
  else()
    file(COPY "${seed}" DESTINATION "${DEST}")
  endif()
endforeach()
