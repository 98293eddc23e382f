/* A stand-in for the host program: it loads the library with dlopen,
   resolves each routine by its exported name and passes every argument by
   reference. Each family's host test includes this file. */
#ifndef POINTPROTO_TEST_HOST_H
#define POINTPROTO_TEST_HOST_H

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *host_library;
static int host_failures;

static void host_open(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s path/to/libpointproto.so\n", argv[0]);
    exit(2);
  }
  host_library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!host_library) {
    fprintf(stderr, "dlopen failed: %s\n", dlerror());
    exit(1);
  }
}

static void *host_resolve(const char *name) {
  void *symbol = dlsym(host_library, name);
  if (!symbol) {
    fprintf(stderr, "routine %s not found: %s\n", name, dlerror());
    exit(1);
  }
  return symbol;
}

/* Stores the resolved address in a function pointer without casting an
   object pointer to a function pointer, which ISO C leaves undefined. */
static void host_bind(void *slot, size_t size, const char *name) {
  void *symbol = host_resolve(name);
  memcpy(slot, &symbol, size);
}

/* A pointer named name_fn to the routine `name`, of the type the header
   declares for it, bound to the library's symbol of that name. */
#define HOST_ROUTINE(name)     \
  __typeof__(name) *name##_fn; \
  host_bind(&name##_fn, sizeof name##_fn, #name)

#define HOST_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++host_failures;                                                         \
    }                                                                          \
  } while (0)

#define HOST_NEAR(a, b) HOST_CHECK(fabs((a) - (b)) <= 1e-12 * (1.0 + fabs(b)))

static int host_close(void) {
  dlclose(host_library);
  if (host_failures) fprintf(stderr, "%d host check(s) failed\n", host_failures);
  return host_failures ? 1 : 0;
}

#endif
