# Resources of the Windows executables, compiled by mingw's windres: the
# version information, from the project version, which both executables
# carry. The launcher adds its icon group and manifest (launcher/resources).

set(OSPREY_COMPANY_NAME "osprey")
set(OSPREY_PRODUCT_NAME "OSPREY PROJECT")
set(OSPREY_RESOURCE_DIR "${CMAKE_BINARY_DIR}/resources")

if(WIN32)
  enable_language(RC)
  set(_tweak "${PROJECT_VERSION_TWEAK}")
  if(_tweak STREQUAL "")
    set(_tweak 0)
  endif()
  set(OSPREY_RC_VERSION_NUMBERS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${_tweak}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/version.rc.in" "${OSPREY_RESOURCE_DIR}/osprey-version.rc" @ONLY)
endif()

# osprey_version_resource(TARGET): gives a Windows executable the version
# information; nothing in the native build.
function(osprey_version_resource target)
  if(WIN32)
    target_sources(${target} PRIVATE "${OSPREY_RESOURCE_DIR}/osprey-version.rc")
  endif()
endfunction()
