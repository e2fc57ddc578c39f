# The loopback meeting server: a library for the tests and benchmarks, and
# the program meeting_test_server (in <build>/tests) that the README's
# sharing recipe starts. The run build, which has no tests, builds it too.
add_library(orvix_meetingserver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/meetingserver.h ${CMAKE_CURRENT_LIST_DIR}/meetingserver.cpp)
target_include_directories(orvix_meetingserver PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvix_meetingserver PUBLIC Qt5::Network vellumo_rpc)
add_executable(meeting_test_server ${CMAKE_CURRENT_LIST_DIR}/meetingservermain.cpp)
target_link_libraries(meeting_test_server PRIVATE orvix_meetingserver)
set_target_properties(meeting_test_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
