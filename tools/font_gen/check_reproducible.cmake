# Runs the font generator into a scratch folder and compares its output with the committed files.
# cmake -DGENERATOR=<font_gen> -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P check_reproducible.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} --out ${WORK_DIR} RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "font_gen failed: ${result}")
endif()
foreach(name font_bitmap.cpp font_metrics.cpp box_textures.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${SOURCE_DIR}/overlay/${name}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "overlay/${name} differs from what tools/font_gen makes")
  endif()
endforeach()
