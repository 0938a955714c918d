# Every external library the project uses, found once here so that each
# folder's CMakeLists only names targets (Qt6::Core, PkgConfig::AVFORMAT, ...).
# Found here, the targets are seen from every folder (a library found inside
# a folder is seen only there), as the header check needs.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets OpenGL Concurrent DBus Multimedia MultimediaWidgets Qml Test
  Network)
set(CMAKE_AUTOMOC ON)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)

pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(SWRESAMPLE REQUIRED IMPORTED_TARGET libswresample)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
# The photo decoder reads PNG rows one at a time (Qt's decoder reads whole pictures).
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Tests write JPEG files with restart markers and progressive scans.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
# TIFF is read strip by strip, WebP at a reduced size and GIF row by row
# (Qt's decoders read whole pictures).
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
find_package(GIF 5 REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(BURN REQUIRED IMPORTED_TARGET libburn-1)
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
# The decode helper's system filter.
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
# The window frames read the X server's own state; the system proxy settings
# come from GIO; the tests' loopback servers are cpp-httplib.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

find_package(benchmark QUIET)
