# Debian packages the project links; scripts/install-deps installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
# Song pictures are decoded from memory.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF 5 REQUIRED)
# Volume labels and serial numbers of removable disks.
pkg_check_modules(BLKID REQUIRED IMPORTED_TARGET blkid)
if(NOT SONAVIX_FUZZ)
  # The skinned user interface; the fuzz tree reaches only its Qt-free readers.
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  if(SONAVIX_TESTS)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    find_package(GTest REQUIRED)
  endif()
  if(SONAVIX_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
