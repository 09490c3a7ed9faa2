# The layers' direction, taken from the libraries' own links: brisolen_<layer>
# may link only layers named before it (so there are no cycles), and the
# layers a layer reaches through its links are the folders its files may include.

# brisolen_write_layers(FILE LAYER...): LAYERs from the bottom up. Writes one
# line per layer, "layer: reachable layers", for cmake/CheckLayers.cmake.
function(brisolen_write_layers file)
  set(below "")
  set(content "")
  foreach(layer ${ARGN})
    get_target_property(links brisolen_${layer} LINK_LIBRARIES)
    set(reach ${layer})
    foreach(link ${links})
      if(NOT link MATCHES "^brisolen_(.+)$")
        continue()
      endif()
      set(dep ${CMAKE_MATCH_1})
      if(NOT dep IN_LIST below)
        message(FATAL_ERROR "brisolen_${layer} links brisolen_${dep}, which is not a layer below it")
      endif()
      list(APPEND reach ${reach_${dep}})
    endforeach()
    list(REMOVE_DUPLICATES reach)
    set(reach_${layer} ${reach})
    list(APPEND below ${layer})
    string(REPLACE ";" " " reachText "${reach}")
    string(APPEND content "${layer}: ${reachText}\n")
  endforeach()
  file(WRITE ${file} "${content}")
endfunction()
