/* Drives the mod runtime through its plain C interface only, compiled as
 * C11: initialise, walk the provider's rows, set options, commit images.
 * Usage: mod_provider_walk ROOT SHA256 HEADERED_IMAGE PLAIN_IMAGE WRONG_IMAGE
 * Prints one line per row or result; the test compares the whole output. */
#include <stdio.h>
#include <string.h>

#include "mods/recomp_launcher_mod_provider.h"
#include "mods/snes_mod_runtime.h"

/* Options and then resources are read by index from 0 until the getter returns 0, so the getter's
   refusal is the only end marker. Each record is zeroed first so a row never carries fields left
   over from the row before it. */
static void walk_feature(const RecompLauncherCModProvider *p, const char *pkg, const char *feat) {
  for (int i = 0;; i++) {
    RecompLauncherCModOption o;
    memset(&o, 0, sizeof o);
    if (!p->feature_option_get(p->user_data, pkg, feat, i, &o)) break;
    printf("  option %s kind=%d value=%s default=%s range=%lld..%lld/%lld choices=%d\n", o.id, (int)o.kind, o.value,
           o.default_value, (long long)o.minimum, (long long)o.maximum, (long long)o.step, (int)o.choice_count);
  }
  for (int i = 0;; i++) {
    RecompLauncherCModResource r;
    memset(&r, 0, sizeof r);
    if (!p->feature_resource_get(p->user_data, pkg, feat, i, &r)) break;
    printf("  resource %s required=%d valid=%d status=%s patterns=%s\n", r.id, (int)r.required, (int)r.valid,
           r.status, r.file_patterns);
  }
}

int main(int argc, char **argv) {
  /* Wrong usage exits with 2. A failed initialise or a missing provider exits with 1, and only the
     initialise failure prints the runtime's last error. */
  if (argc != 6) return 2;
  if (!snes_mod_runtime_initialize_c(argv[1], "thistlemoor", argv[2])) {
    printf("init failed: %s\n", snes_mod_runtime_last_error_c());
    return 1;
  }
  const RecompLauncherCModProvider *p = snes_mod_runtime_launcher_provider_c();
  if (!p) return 1;
  int packages = p->package_count(p->user_data);
  for (int i = 0; i < packages; i++) {
    RecompLauncherCModPackage row;
    memset(&row, 0, sizeof row);
    /* A package whose row cannot be read is skipped without any output line. */
    if (p->package_get(p->user_data, i, &row))
      printf("package %s %s enabled=%d options=%d status=%s\n", row.id, row.version, (int)row.enabled,
             (int)row.option_count, row.status);
  }
  int features = p->feature_count(p->user_data);
  for (int i = 0; i < features; i++) {
    RecompLauncherCModFeature row;
    memset(&row, 0, sizeof row);
    /* A feature whose row cannot be read is skipped together with its options and resources. */
    if (!p->feature_get(p->user_data, i, &row)) continue;
    printf("feature %s/%s enabled=%d hidden=%d status=%s\n", row.package_id, row.id, (int)row.enabled,
           (int)row.hidden, row.status);
    walk_feature(p, row.package_id, row.id);
  }
  /* "maybe" is set first and then "true", each followed by the provider's error text. The second
     message is printed in quotes so that an empty message still shows in the output. */
  int r = p->feature_set_option(p->user_data, "a.mod", "main", "fast", "maybe");
  printf("set fast=maybe: %d %s\n", r, p->error(p->user_data));
  r = p->feature_set_option(p->user_data, "a.mod", "main", "fast", "true");
  printf("set fast=true: %d '%s'\n", r, p->error(p->user_data));
  char value[8];
  /* The buffer size is passed along, so the runtime knows the value must fit in 8 bytes including
     its terminator. */
  r = snes_mod_runtime_feature_option_value_c("a.mod", "main", "fast", value, sizeof value);
  printf("value fast: %d %s\n", r, value);
  /* The headered and wrong images are committed through the provider and the plain one through the
     runtime's own C function. Only the wrong one's error text is printed. */
  printf("commit headered: %d\n", p->commit(p->user_data, argv[3]));
  printf("commit plain: %d\n", snes_mod_runtime_commit_c(argv[4]));
  r = p->commit(p->user_data, argv[5]);
  printf("commit wrong: %d %s\n", r, p->error(p->user_data));
  return 0;
}
