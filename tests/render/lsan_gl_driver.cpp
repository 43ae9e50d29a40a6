// Leak-checker suppressions for the software GL driver (Mesa llvmpipe and
// its LLVM JIT), which sometimes keeps allocations it never frees. Only
// frames inside those libraries are covered, never our own code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libgallium\n";
}
