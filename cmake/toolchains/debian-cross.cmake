# Shared part of the toolchain files for Debian's cross compilers. The including file names
# USBMODEM_CROSS_TRIPLET (the GNU triplet, also Debian's multiarch directory),
# USBMODEM_CROSS_PROCESSOR, USBMODEM_CROSS_DEBIAN_ARCHITECTURE and USBMODEM_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${USBMODEM_CROSS_PROCESSOR})
set(CMAKE_CXX_COMPILER ${USBMODEM_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${USBMODEM_CROSS_TRIPLET})

# Multiarch: the target's libraries (libjsoncpp-dev:ARCH, ...) live beside the build machine's,
# in /usr/lib/TRIPLET, where the cross compiler and CMake's package search look for them.
# pkg-config must read only the target's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${USBMODEM_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Tests run under qemu's user-mode emulation, started explicitly (no binfmt registration is
# assumed). The target's programs run with the dynamic loader and C library of the target's
# packages (libc6:ARCH, which the libraries above bring), at their multiarch paths: the cross
# toolchain's copy in /usr/TRIPLET is for linking, and its loader does not match that C library
# (threads hang).
find_program(USBMODEM_CROSS_EMULATOR ${USBMODEM_CROSS_QEMU})
if(USBMODEM_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${USBMODEM_CROSS_EMULATOR} -L /)
endif()

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${USBMODEM_CROSS_DEBIAN_ARCHITECTURE})
