# The connection part of the session library: login exchange, session,
# database handle, notice-stream watch and error texts. No Qt here.
add_library(varnik_connection STATIC
  ${CMAKE_CURRENT_LIST_DIR}/connection/CFwClientConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection/LocalPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection/Login.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connection/QVErrorMessage.cpp)
target_include_directories(varnik_connection
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/connection)
target_link_libraries(varnik_connection
  PUBLIC varnik_vorn
  PRIVATE varnik_vorn_internal varnik_proto)
# "*localdb" runs the server's service in this process.
target_include_directories(varnik_connection PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../server/include)
target_link_libraries(varnik_connection PRIVATE varnik_server)
