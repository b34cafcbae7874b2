/* A C host of kestrava built as users build one: against an installed prefix
 * (pkg-config or find_package) or a source tree (add_subdirectory), linked
 * at build time. Exits 0 when the library answers as documented. */
#include <kestrava.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  const double x[] = {0.0, 1.0, 2.0};
  const double y[] = {0.0, 10.0, 20.0};
  char message[64];
  double value = 0.0;
  int ok = 1;

  kestrava_linear *model = kestrava_linear_create();
  ok &= kestrava_linear_fit(model, x, 3, y, 3) == 0;
  ok &= kestrava_linear_eval(model, 0.5, &value) == 0 && value == 5.0;
  ok &= kestrava_linear_fit(NULL, x, 3, y, 3) == -1;
  ok &= kestrava_last_error(message, sizeof message) == sizeof "linear handle is null";
  ok &= strcmp(message, "linear handle is null") == 0;
  kestrava_linear_destroy(model);

  printf("%s: value %g, last error \"%s\"\n", ok ? "ok" : "FAILED", value, message);
  return ok ? 0 : 1;
}
