# torlith_folder_library(<name> [OBJECT] [EXCLUDE <file>...] [DEPENDS <target>...])
#
# One folder, one library: every .cpp of the calling folder (a file added later is found at the next build)
# but the EXCLUDEd ones, linked PUBLIC to DEPENDS. A static library unless OBJECT is given: the scene's
# objects go straight into the executable, which is what resolves the callbacks the shell calls.
function(torlith_folder_library name)
  cmake_parse_arguments(F "OBJECT" "" "EXCLUDE;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${F_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  # An empty folder still makes a library, so folders can be built up one at a time.
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "namespace { [[maybe_unused]] int anchor; }\n")
  if(F_OBJECT)
    add_library(${name} OBJECT ${sources} ${anchor})
  else()
    add_library(${name} STATIC ${sources} ${anchor})
  endif()
  if(F_DEPENDS)
    target_link_libraries(${name} PUBLIC ${F_DEPENDS})
  endif()
endfunction()
