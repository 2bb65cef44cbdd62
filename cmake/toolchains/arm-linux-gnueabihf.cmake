# armhf (ARMv7, hard float) with Debian's g++-arm-linux-gnueabihf and the armhf packages of the
# libraries.
set(USBMODEM_CROSS_TRIPLET arm-linux-gnueabihf)
set(USBMODEM_CROSS_PROCESSOR arm)
set(USBMODEM_CROSS_DEBIAN_ARCHITECTURE armhf)
set(USBMODEM_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes at every call that passes certain classes that their passing changed in GCC 7.1;
# everything here is built by a later GCC.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
