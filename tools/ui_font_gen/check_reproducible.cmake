# Runs the UI font generator into a scratch folder and compares its output with the committed files.
# cmake -DGENERATOR=<ui_font_gen> -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P check_reproducible.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${GENERATOR} --out ${WORK_DIR} RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ui_font_gen failed: ${result}")
endif()
foreach(name presenter_ui_font.cpp presenter_box_icons.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${name} ${SOURCE_DIR}/platform/host/${name}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "platform/host/${name} differs from what tools/ui_font_gen makes")
  endif()
endforeach()
