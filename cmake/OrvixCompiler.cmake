# Compiler settings shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)
# Qt's headers use deprecated copy idioms that g++ 12 reports under -Wextra.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-copy>)

if(ORVIX_SANITIZE)
  # The test build, leak detection included; Qt's and the system libraries'
  # process-lifetime allocations are suppressed by tests/support/lsan.supp.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled Qt headers for the larger Qt targets.
function(orvix_use_qt_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QtCore>
    <QtGui/QtGui>
    <QtWidgets/QtWidgets>)
endfunction()
