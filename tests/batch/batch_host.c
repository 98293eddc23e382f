/* The batch library as a C host sees it: loaded with dlopen, its functions
   resolved by name and called through the header's types; and its dynamic
   symbol table, read from the ELF file, defines no name without the
   pointproto_ prefix. */
#include <dlfcn.h>
#include <elf.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/host.h"
#include "pointproto_batch.h"

static unsigned char *readFile(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *data = n > 0 ? malloc((size_t)n) : NULL;
  if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = data ? (size_t)n : 0;
  return data;
}

/* Counts the defined global and weak symbols of .dynsym; prints and counts
   as failures those whose name lacks the prefix. */
static int checkDynamicSymbols(const char *path) {
  size_t size = 0;
  unsigned char *data = readFile(path, &size);
  if (!data || size < sizeof(Elf64_Ehdr) || memcmp(data, ELFMAG, SELFMAG) != 0 || data[EI_CLASS] != ELFCLASS64) {
    fprintf(stderr, "%s is not a readable 64-bit ELF file\n", path);
    free(data);
    return -1;
  }
  const Elf64_Ehdr *eh = (const Elf64_Ehdr *)data;
  const Elf64_Shdr *sections = (const Elf64_Shdr *)(data + eh->e_shoff);
  int defined = 0;
  for (int s = 0; s < eh->e_shnum; ++s) {
    if (sections[s].sh_type != SHT_DYNSYM) continue;
    const Elf64_Sym *symbols = (const Elf64_Sym *)(data + sections[s].sh_offset);
    const char *names = (const char *)(data + sections[sections[s].sh_link].sh_offset);
    const size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      const int bind = ELF64_ST_BIND(symbols[k].st_info);
      if (symbols[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      /* The names of the symbol versions (POINTPROTO_BATCH_1, ...) are absolute symbols, not functions. */
      if (symbols[k].st_shndx == SHN_ABS && ELF64_ST_TYPE(symbols[k].st_info) == STT_OBJECT && symbols[k].st_value == 0)
        continue;
      const char *name = names + symbols[k].st_name;
      ++defined;
      if (strncmp(name, "pointproto_", 11) != 0) {
        fprintf(stderr, "exported symbol without the prefix: %s\n", name);
        ++host_failures;
      }
    }
  }
  free(data);
  return defined;
}

int main(int argc, char **argv) {
  host_open(argc, argv);
  const int defined = checkDynamicSymbols(argv[1]);
  HOST_CHECK(defined >= 3); /* at least pdist, cdist and version */

  HOST_ROUTINE(pointproto_pdist);
  HOST_ROUTINE(pointproto_cdist);
  HOST_ROUTINE(pointproto_version);
  HOST_CHECK(strchr(pointproto_version_fn(), '.') != NULL);

  /* Trains {1}, {1.5}, {0, 10}; all costs 1. */
  const double values[] = {1.0, 1.5, 0.0, 10.0};
  const int64_t offsets[] = {0, 1, 2, 4};
  const pointproto_collection trains = {values, offsets, 3, 1};
  pointproto_metric vp;
  memset(&vp, 0, sizeof vp);
  vp.kind = POINTPROTO_METRIC_VP;
  vp.shiftCost = vp.insertCost = vp.deleteCost = 1.0;
  double out[3] = {-1, -1, -1};
  char message[128] = "unset";
  HOST_CHECK(pointproto_pdist_fn(&trains, &vp, NULL, out, 3, message, sizeof message) == POINTPROTO_OK);
  HOST_CHECK(message[0] == '\0');
  HOST_CHECK(out[0] == 0.5); /* {1} to {1.5}: a shift of 0.5 */
  HOST_CHECK(out[1] == 2.0); /* {1} to {0, 10}: shift to 0, insert 10 */
  HOST_CHECK(out[2] == 2.5); /* {1.5} to {0, 10}: shift 1.5 to 0, insert 10 */

  double row[3] = {-1, -1, -1};
  HOST_CHECK(pointproto_cdist_fn(&trains, &trains, 2, 3, &vp, NULL, row, 3, message, sizeof message) == POINTPROTO_OK);
  HOST_CHECK(row[0] == 2.0 && row[1] == 2.5 && row[2] == 0.0);

  vp.shiftCost = -1.0;
  HOST_CHECK(pointproto_pdist_fn(&trains, &vp, NULL, out, 3, message, sizeof message) == POINTPROTO_INVALID_ARGUMENT);
  HOST_CHECK(strstr(message, "shiftCost") != NULL);

  return host_close();
}
