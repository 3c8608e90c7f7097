# The reading half of the codec library: PNG on libpng (with libdeflate for its direct way), the
# structure checks of BMP, JPEG and GIF, and the one rule for transparency.
target_sources(pelorin_codec PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LimitText.h ${CMAKE_CURRENT_LIST_DIR}/LimitText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OverWhite.h ${CMAKE_CURRENT_LIST_DIR}/OverWhite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngReader.h ${CMAKE_CURRENT_LIST_DIR}/PngReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngDirect.h ${CMAKE_CURRENT_LIST_DIR}/PngDirect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Parallel.h
  ${CMAKE_CURRENT_LIST_DIR}/WholeInflate.h ${CMAKE_CURRENT_LIST_DIR}/WholeInflate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InflateCheck.h ${CMAKE_CURRENT_LIST_DIR}/InflateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureProbe.h ${CMAKE_CURRENT_LIST_DIR}/PictureProbe.cpp)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
target_link_libraries(pelorin_codec PRIVATE PkgConfig::PNG PkgConfig::DEFLATE)
