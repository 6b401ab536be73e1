# Cross build for s390x, a big-endian host, with Debian's cross compilers;
# the programs are linked static and run under the qemu user-mode emulator,
# which CTest and test discovery put in front of every test program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(ORV_S390X_EMULATOR NAMES qemu-s390x-static qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORV_S390X_EMULATOR})

# Headers and libraries come from the cross tree (and from the prefixes that
# the caller adds, such as a cross-built GoogleTest); programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
