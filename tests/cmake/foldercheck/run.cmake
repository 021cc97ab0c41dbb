# Writes a stand-in source tree for CASE into WORK (folder low below high) and runs the folder
# order check over it: cmake -DHALVANA_CMAKE_DIR=... -DWORK=... -DCASE=... -P run.cmake
include(${HALVANA_CMAKE_DIR}/Halvana.cmake)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/low/a.h "#pragma once\n")
file(WRITE ${WORK}/low/a.cpp "#include \"low/a.h\"\n")
# Includes of folders outside the order (Qt's, tests') do not count.
file(WRITE ${WORK}/high/b.h "#pragma once\n#include \"low/a.h\"\n#include <QtCore/QString>\n#include \"support/x.h\"\n")
file(WRITE ${WORK}/other/c.cpp "#include \"high/b.h\"\n")
if(CASE STREQUAL "upward")
  file(APPEND ${WORK}/low/a.cpp "#include \"high/b.h\"\n")
elseif(CASE STREQUAL "nested")
  file(WRITE ${WORK}/low/sub/d.cpp "// a subfolder, a spaced directive\n  #  include \"high/b.h\"\n")
endif()
halvana_check_folder_order(ROOT ${WORK} ORDER low high)
message(STATUS "folder order accepted")
