# The data the tests and benchmarks read, all inside the checkout: tests/data as it is, and the
# million-triangle grid (20 MB as a file) kept packed beside it and unpacked into the build tree.
set(VELMAR_TEST_DATA_DIR ${CMAKE_SOURCE_DIR}/tests/data CACHE INTERNAL "")
set(VELMAR_BUILT_DATA_DIR ${CMAKE_BINARY_DIR}/test-data CACHE INTERNAL "")
file(MAKE_DIRECTORY ${VELMAR_BUILT_DATA_DIR}/alembic)
add_custom_command(OUTPUT ${VELMAR_BUILT_DATA_DIR}/alembic/perf_big.abc
  COMMAND ${CMAKE_COMMAND} -E tar xf ${VELMAR_TEST_DATA_DIR}/alembic/perf_big.abc.tar.xz --touch
  WORKING_DIRECTORY ${VELMAR_BUILT_DATA_DIR}/alembic
  DEPENDS ${VELMAR_TEST_DATA_DIR}/alembic/perf_big.abc.tar.xz
  COMMENT "Unpacking the million-triangle grid")
add_custom_target(velmar_test_data ALL DEPENDS ${VELMAR_BUILT_DATA_DIR}/alembic/perf_big.abc)
