# Prints the folder matrix of the tree and checks the folder order:
#   cmake -P cmake/folder-matrix.cmake [-DROOT=<tree>]
if(NOT ROOT)
  get_filename_component(ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Halvana.cmake)
halvana_check_folder_order(ROOT ${ROOT} ORDER ${HALVANA_FOLDER_ORDER} PRINT)
