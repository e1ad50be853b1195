# varnik_notice_bench: change notices under load, against real varnik-server
# processes (bench/README.md, "Change notices"). A program that measures; not
# a test.
add_executable(varnik_notice_bench ${CMAKE_CURRENT_LIST_DIR}/notices/notice_bench.cpp)
target_link_libraries(varnik_notice_bench PRIVATE
  varnik_editing varnik_session_ui varnik_connection varnik_server_testing varnik_server_core
  varnik_proto
  Qt6::Widgets)
target_compile_definitions(varnik_notice_bench PRIVATE
  VARNIK_BENCH_SCHEMA_DIR="${VARNIK_DATA_OUT}/schema")
add_dependencies(varnik_notice_bench varnik-server)
