# The PNG and JPEG writers: target_sources(pelorin_codec PRIVATE ...) and their libraries.
find_package(Threads REQUIRED)
target_sources(pelorin_codec PRIVATE
  PngWriter.h PngWriter.cpp PngRows.h PngRows.cpp PngBands.h PngBands.cpp
  JpegWriter.h JpegWriter.cpp
  ZlibStream.h ZlibStream.cpp ZopfliStream.h ZopfliStream.cpp)
target_link_libraries(pelorin_codec PRIVATE PkgConfig::PNG PkgConfig::JPEG PkgConfig::ZLIB Zopfli::zopfli pelorin_core Threads::Threads)
