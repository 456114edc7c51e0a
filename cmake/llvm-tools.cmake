# Where a toolchain file looks for one of LLVM's tools that is not on the
# PATH by its version-free name (Debian's clang, lld and llvm packages put
# it there): ELAPSED_LLVM_DIRS, the folders of the LLVMs installed, the
# newest first.
file(GLOB ELAPSED_LLVM_DIRS /usr/lib/llvm-*/bin)
list(SORT ELAPSED_LLVM_DIRS COMPARE NATURAL ORDER DESCENDING)
