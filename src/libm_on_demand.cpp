// The math functions that the libraries linked into the program call (SQLite's SQL
// math functions and full-text ranking, ICU, RE2, the C++ library's rounding-mode
// switches, a few of our own), each loading the system's libm at its first call.
// Linked as a shared library, libm would be opened, mapped, relocated and bound at
// every start, a sixth of a short run's time, though most runs never call it.
//
// Only the program links this file; the tests link libm as usual. A call to a math
// function missing here links libm again: the end-to-end tests hold the program to
// the C library alone.
#include <dlfcn.h>
#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

void* libmFunction(const char* name) {
  static void* const library = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  void* function = library != nullptr ? dlsym(library, name) : nullptr;
  if (function == nullptr) {
    fprintf(stderr, "velmora-il-cli: cannot load %s from libm.so.6: %s\n", name, dlerror());
    abort();
  }
  return function;
}

template <typename Function>
Function* libm(const char* name) {
  return reinterpret_cast<Function*>(libmFunction(name));
}

}  // namespace

#define VL_LIBM_1(name)                                                  \
  extern "C" double name(double x) noexcept {                            \
    static double (*const function)(double) = libm<double(double)>(#name); \
    return function(x);                                                  \
  }
#define VL_LIBM_2(name)                                                                  \
  extern "C" double name(double x, double y) noexcept {                                  \
    static double (*const function)(double, double) = libm<double(double, double)>(#name); \
    return function(x, y);                                                               \
  }

VL_LIBM_1(acos)
VL_LIBM_1(acosh)
VL_LIBM_1(asin)
VL_LIBM_1(asinh)
VL_LIBM_1(atan)
VL_LIBM_1(atanh)
VL_LIBM_1(cos)
VL_LIBM_1(cosh)
VL_LIBM_1(exp)
VL_LIBM_1(log)
VL_LIBM_1(sin)
VL_LIBM_1(sinh)
VL_LIBM_1(sqrt)
VL_LIBM_1(tan)
VL_LIBM_1(tanh)
VL_LIBM_1(trunc)
VL_LIBM_2(atan2)
VL_LIBM_2(fmod)
VL_LIBM_2(pow)

extern "C" double modf(double x, double* whole) noexcept {
  static double (*const function)(double, double*) = libm<double(double, double*)>("modf");
  return function(x, whole);
}

extern "C" int fegetround() noexcept {
  static int (*const function)() = libm<int()>("fegetround");
  return function();
}

extern "C" int fesetround(int mode) noexcept {
  static int (*const function)(int) = libm<int(int)>("fesetround");
  return function(mode);
}
