# Runs the generator into a fresh folder and compares its files with the
# committed ones byte for byte.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-artwork failed: ${status}")
endif()
foreach(name Texture.png commonTextures.png Texture_150.png commonTextures_150.png Texture_200.png
    commonTextures_200.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${RESOURCES}/${name} ${OUTPUT}/${name}
    RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "resources/${name} differs from what make-artwork draws; "
      "rebuild it with the update-artwork target")
  endif()
endforeach()
