# arm64 with Debian's g++-aarch64-linux-gnu and the arm64 packages of the libraries.
set(USBMODEM_CROSS_TRIPLET aarch64-linux-gnu)
set(USBMODEM_CROSS_PROCESSOR aarch64)
set(USBMODEM_CROSS_DEBIAN_ARCHITECTURE arm64)
set(USBMODEM_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
