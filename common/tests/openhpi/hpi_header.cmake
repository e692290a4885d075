# Test that compares the constants and type sizes of common/SaHpi.h with an
# independent public header of the same standard (/usr/include/openhpi/SaHpi.h,
# Debian package libopenhpi-dev). Built only when that header is installed.
#
# The names both headers define are found here, at configure time; two
# generated sources list them, one compiled against each header, and the test
# compares the two tables.
set(_ref_header /usr/include/openhpi/SaHpi.h)
if(NOT EXISTS ${_ref_header})
  return()
endif()
set(_own_header ${CMAKE_SOURCE_DIR}/common/SaHpi.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_own_header} ${_ref_header})

set(_name_re "(SAHPI|SA)_[A-Z0-9_]+")
set(_type_re "SaHpi[A-Za-z0-9]+T")

# Constants of the reference: macros and enumerators.
file(STRINGS ${_ref_header} _lines REGEX "^[ \t]*(#define[ \t]+)?${_name_re}[ \t]*(=|,|\\(|[ \t]|$)")
set(_ref_names)
foreach(_l IN LISTS _lines)
  if(_l MATCHES "^[ \t]*#define[ \t]+(${_name_re})[ \t(]")
    set(_n ${CMAKE_MATCH_1})
    if(NOT _l MATCHES "^[ \t]*#define[ \t]+${_name_re}\\(")  # no function-like macros
      list(APPEND _ref_names ${_n})
    endif()
  elseif(_l MATCHES "^[ \t]*(${_name_re})[ \t]*(=|,|$)")
    list(APPEND _ref_names ${CMAKE_MATCH_1})
  endif()
endforeach()
# Types of the reference.
file(STRINGS ${_ref_header} _lines REGEX "(}|typedef .*)[ \t]*${_type_re}[ \t]*;")
set(_ref_types)
foreach(_l IN LISTS _lines)
  if(_l MATCHES "(${_type_re})[ \t]*;")
    list(APPEND _ref_types ${CMAKE_MATCH_1})
  endif()
endforeach()

# Constants and types of our header.
file(STRINGS ${_own_header} _lines REGEX "inline constexpr [A-Za-z0-9_]+ ${_name_re} =")
set(_names)
foreach(_l IN LISTS _lines)
  if(_l MATCHES "inline constexpr [A-Za-z0-9_]+ (${_name_re}) =" AND CMAKE_MATCH_1 IN_LIST _ref_names)
    list(APPEND _names ${CMAKE_MATCH_1})
  endif()
endforeach()
file(STRINGS ${_own_header} _lines REGEX "(}|typedef .*)[ \t]*${_type_re}[ \t]*;")
set(_types)
foreach(_l IN LISTS _lines)
  if(_l MATCHES "(${_type_re})[ \t]*;" AND CMAKE_MATCH_1 IN_LIST _ref_types)
    list(APPEND _types ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES _names)
list(REMOVE_DUPLICATES _types)

set(_rows "")
foreach(_n IN LISTS _names)
  string(APPEND _rows "    {\"${_n}\", static_cast<long long>(${_n})},\n")
endforeach()
foreach(_t IN LISTS _types)
  string(APPEND _rows "    {\"sizeof(${_t})\", static_cast<long long>(sizeof(${_t}))},\n")
endforeach()
foreach(_which own ref)
  if(_which STREQUAL "own")
    set(_include "\"common/SaHpi.h\"")
  else()
    set(_include "<openhpi/SaHpi.h>")
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/hpi_header/${_which}_values.cpp CONTENT
"// Generated from common/tests/openhpi/hpi_header.cmake: do not edit.
#include ${_include}
#include \"common/tests/openhpi/hpi_header_values.h\"

const HpiHeaderValue kHpiHeaderValues_${_which}[] = {
${_rows}    {\"sizeof(SaHpiDimiEventT::DimiTestPercentCompleted)\",
     static_cast<long long>(sizeof(SaHpiDimiEventT::DimiTestPercentCompleted))},
    {nullptr, 0},
};
")
endforeach()

add_executable(common_hpi_header_tests
  ${CMAKE_SOURCE_DIR}/common/tests/openhpi/hpi_header_test.cpp
  ${CMAKE_BINARY_DIR}/hpi_header/own_values.cpp
  ${CMAKE_BINARY_DIR}/hpi_header/ref_values.cpp)
target_link_libraries(common_hpi_header_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(common_hpi_header_tests DISCOVERY_TIMEOUT 60)
